/* Marlek Analytics report pages: filters, a period and the comparison switches given for one run
 * (marlek-cli report and export). Values are what a user knows: a store's name or code, a
 * cashier's name or code, an item's name, code or bar code, a day; each is looked up, never
 * spliced into statements, and must name one value.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  // The ids a value names and a label for each, 'name (code)', to list when it names several.
  function lookup(sql, value) {
    var v = MK.sql.str(value);
    return MK.runSync(sql.replace(/\?/g, function () { return v; })).map(function (r) {
      return { id: String(r[0]), label: String(r[1]) };
    });
  }

  function pad2(n) { return (n < 10 ? '0' : '') + n; }
  var WEEKDAYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];

  function weekday(v) {
    var t = String(v).toLowerCase();
    if (/^[0-6]$/.test(t)) return t;
    var i = WEEKDAYS.indexOf(t.slice(0, 3));
    return i >= 0 ? String(i) : null;
  }
  function hour(v) {
    return /^\d{1,2}$/.test(v) && Number(v) < 24 ? pad2(Number(v)) : null;
  }

  // Dimension key -> value text -> the dimension's values (an empty list: nothing matches).
  var resolvers = {
    // Codes and names only: a store's row id is no one's to know, and matching it too made a
    // code of one store pick another store as well.
    store: function (v) {
      return lookup("select str_id_strid, str_s_name || ' (' || str_s_short || ')' from Stores " +
        'WHERE str_s_short = ? or lower(str_s_name) = lower(?) order by str_s_short', v);
    },
    cashier: function (v) {
      return lookup("select chs_id_chsid, coalesce(chs_s_name, '') || ' (' || chs_n_code || ')' from Cashiers " +
        'WHERE cast(chs_n_code as text) = ? or lower(chs_s_name) = lower(?) order by chs_n_code', v);
    },
    workplace: function (v) {
      return lookup('select distinct doc_s_wp, doc_s_wp from Documents WHERE doc_s_wp = ?', v);
    },
    item: function (v) {
      return lookup("select itm_id_itmid, itm_s_name || ' (' || itm_s_mqcode || ')' from Items WHERE " +
        'itm_s_mqcode = ? or itm_s_barcode = ? or itm_s_article = ? or lower(itm_s_name) = lower(?) ' +
        'order by itm_s_mqcode', v);
    },
    day: function (v) { return one(MK.period.parseDay(v)); },
    weekday: function (v) { return one(weekday(v)); },
    hour: function (v) { return one(hour(v)); },
    slot: function (v) {
      var p = String(v).split('-');
      var d = weekday(p[0]), h = hour(p[1] || '');
      return one(p.length === 2 && d && h ? d + '-' + h : null);
    }
  };

  function one(id) { return id ? [{ id: id, label: id }] : []; }

  // The comparison the time chart overlays, by the name the command line gives it.
  var COMPARISONS = { previous: 'prev', year: 'year' };

  function resolve(key, text) {
    if (!resolvers[key]) return { error: 'unknown filter ' + key + ' (use one of ' + MK.runOptions.keys.join(', ') + ')' };
    var found = resolvers[key](text);
    if (!found.length) return { error: 'no ' + key + ' matches "' + text + '"' };
    if (found.length > 1) {
      return { error: key + '=' + text + ' matches ' + found.length + ' of them: ' +
        found.map(function (f) { return f.label; }).join(', ') + '; give one of their codes' };
    }
    return { id: found[0].id };
  }

  MK.runOptions = {
    keys: Object.keys(resolvers),

    // opts: {period: 'FROM..TO' (optional), filters: [[key, value, excludes], ...], compare:
    // 'previous' | 'year' (optional), lfl: bool}. Puts them in force on top of the session's filters
    // and options and answers '' or what was wrong.
    apply: function (opts) {
      if (!bridge) return 'no session';
      var values = {}, not = {}, order = [];
      var filters = opts.filters || [];
      for (var i = 0; i < filters.length; i++) {
        var key = filters[i][0], out = !!filters[i][2];
        if (out && resolvers[key] && !MK.dims[key].excludable) return 'filter ' + key + ' cannot leave values out (use ' + key + '=VALUE)';
        if (values[key] && not[key] !== out) return 'filter ' + key + ' is given both with = and with !=';
        var found = resolve(key, filters[i][1]);
        if (found.error) return found.error;
        if (!values[key]) { values[key] = []; not[key] = out; order.push(key); }
        if (values[key].indexOf(found.id) < 0) values[key].push(found.id);
      }
      if (opts.compare && !COMPARISONS[opts.compare]) {
        return '--compare takes ' + Object.keys(COMPARISONS).join(' or ') + ', not ' + opts.compare;
      }
      var range = null;
      if (opts.period) {
        var m = /^(.+)\.\.(.+)$/.exec(opts.period);
        var from = m && MK.period.parseDay(m[1]), to = m && MK.period.parseDay(m[2]);
        if (!from || !to) return '--period takes FROM..TO, days as YYYY-MM-DD';
        if (from > to) return '--period: ' + from + ' is after ' + to;
        range = { from: from, to: to };
      }
      if (opts.lfl && !range && !MK.period.current()) return '--like-for-like compares stores over a period: give --period';
      order.forEach(function (key) {
        var d = MK.dims[key];
        bridge.ResetConstraint(key, d.stmt);
        if (not[key]) bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values[key], Not: true });
        else bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values[key] });
      });
      if (range) {
        bridge.ResetConstraint('period', MK.dims.period.stmt);
        bridge.SetConstraint(MK.period.constraint(range));
      }
      if (opts.compare) MK.options.set('timeline.overlay', COMPARISONS[opts.compare]);
      if (opts.lfl) MK.options.set('compare.lfl', true);
      if (order.length || range || opts.compare || opts.lfl) MK.filtersChanged();
      return '';
    }
  };
})(window);
