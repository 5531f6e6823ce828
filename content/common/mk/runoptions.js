/* Marlek Analytics report pages: filters and a period given for one run (marlek-cli report and
 * export). Values are what a user knows: a store's name or code, a cashier's name or code, an
 * item's name, code or bar code, a day; each is looked up, never spliced into statements.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  function lookup(sql, value) {
    var v = MK.sql.str(value);
    return MK.runSync(sql.replace(/\?/g, function () { return v; })).map(function (r) { return String(r[0]); });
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
    store: function (v) {
      return lookup("select str_id_strid from Stores WHERE cast(str_id_strid as text) = ? or str_s_short = ? " +
        'or lower(str_s_name) = lower(?)', v);
    },
    cashier: function (v) {
      return lookup("select chs_id_chsid from Cashiers WHERE cast(chs_n_code as text) = ? " +
        'or lower(chs_s_name) = lower(?)', v);
    },
    workplace: function (v) {
      return lookup('select distinct doc_s_wp from Documents WHERE doc_s_wp = ?', v);
    },
    item: function (v) {
      return lookup('select itm_id_itmid from Items WHERE itm_s_mqcode = ? or itm_s_barcode = ? or ' +
        'itm_s_article = ? or lower(itm_s_name) = lower(?)', v);
    },
    day: function (v) { var d = MK.period.parseDay(v); return d ? [d] : []; },
    weekday: function (v) { var d = weekday(v); return d ? [d] : []; },
    hour: function (v) { var h = hour(v); return h ? [h] : []; },
    slot: function (v) {
      var p = String(v).split('-');
      var d = weekday(p[0]), h = hour(p[1] || '');
      return p.length === 2 && d && h ? [d + '-' + h] : [];
    }
  };

  MK.runOptions = {
    keys: Object.keys(resolvers),

    // opts: {period: 'FROM..TO' (optional), filters: [[key, value, excludes], ...]}. Puts them
    // in force on top of the session's filters and answers '' or what was wrong.
    apply: function (opts) {
      if (!bridge) return 'no session';
      var values = {}, not = {}, order = [];
      var filters = opts.filters || [];
      for (var i = 0; i < filters.length; i++) {
        var key = filters[i][0], text = filters[i][1], out = !!filters[i][2];
        if (!resolvers[key]) return 'unknown filter ' + key + ' (use one of ' + MK.runOptions.keys.join(', ') + ')';
        if (out && !MK.dims[key].excludable) return 'filter ' + key + ' cannot leave values out (use ' + key + '=VALUE)';
        if (values[key] && not[key] !== out) return 'filter ' + key + ' is given both with = and with !=';
        var found = resolvers[key](text);
        if (!found.length) return 'no ' + key + ' matches "' + text + '"';
        if (!values[key]) { values[key] = []; not[key] = out; order.push(key); }
        found.forEach(function (f) { if (values[key].indexOf(f) < 0) values[key].push(f); });
      }
      var range = null;
      if (opts.period) {
        var m = /^(.+)\.\.(.+)$/.exec(opts.period);
        var from = m && MK.period.parseDay(m[1]), to = m && MK.period.parseDay(m[2]);
        if (!from || !to) return '--period takes FROM..TO, days as YYYY-MM-DD';
        if (from > to) return '--period: ' + from + ' is after ' + to;
        range = { from: from, to: to };
      }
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
      if (order.length || range) MK.filtersChanged();
      return '';
    }
  };
})(window);
