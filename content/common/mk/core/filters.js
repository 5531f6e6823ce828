/* Marlek Analytics report pages: the dimensions the pages filter on, and the filters in force.
 *
 * A filter is a constraint the bridge keeps (one undo step per change); the library reads its
 * values (MK.values) and puts them (one action of the filter history, mk/core/history.js). A
 * filter on a dimension that is not about time may exclude its values instead ("Not" in the
 * constraint: postage and fees left out of the top items); the days of time filters are counted
 * as the days they choose.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  function labelsBySql(sql) {
    return function (values) {
      var out = {};
      MK.runSync(sql + ' in (' + MK.sql.list(values) + ')').forEach(function (r) {
        out[r[0]] = r[1];
      });
      return values.map(function (v) { return out[v] === undefined ? v : out[v]; });
    };
  }

  // A till value is the store code, an underscore and the till number: shown as store · till.
  function workplaceLabels(values) {
    var codes = values.map(function (v) { return String(v).replace(/_[^_]*$/, ''); });
    var names = labelsBySql('select str_s_short, str_s_name from Stores WHERE str_s_short')(codes);
    return values.map(function (v, i) {
      return names[i] + ' · ' + String(v).slice(codes[i].length + 1);
    });
  }

  // Table: the constraint's identity; stmt: the column expression compared with the values, in
  // SQLite's form whatever the session's engine (see mk/core/sql.js).
  var SQLITE = MK.sql.dialects.sqlite;
  MK.dims = {
    // A closed range of days (see mk/period.js), not a list of values.
    period: { stmt: 'doc_dt_date', title: 'dimPeriod', range: true,
      labels: function (values) { return [MK.fmt.dateRange(values[0], values[1])]; } },
    store: { stmt: 'doc_id_strid', title: 'dimStore', excludable: true,
      labels: labelsBySql('select str_id_strid, str_s_name from Stores WHERE str_id_strid') },
    // Two cashiers may share a name; the code tells them apart. The label is named: a column
    // whose name holds the code column's would arrive as a number.
    cashier: { stmt: 'doc_id_chsid', title: 'dimCashier', excludable: true,
      labels: labelsBySql("select chs_id_chsid, coalesce(nullif(chs_s_name, '') || ' (' || chs_n_code || ')', cast(chs_n_code as text)) " +
        'as label from Cashiers WHERE chs_id_chsid') },
    workplace: { stmt: 'doc_s_wp', title: 'dimWorkplace', excludable: true, labels: workplaceLabels },
    item: { stmt: 'tas_id_itmid', title: 'dimItem', excludable: true,
      // Items may share a name (under different codes): the code tells them apart.
      labels: labelsBySql('select i.itm_id_itmid, i.itm_s_name || case when exists (select 1 from Items j ' +
        "where j.itm_s_name = i.itm_s_name and j.itm_id_itmid <> i.itm_id_itmid) then ' (' || i.itm_s_mqcode || ')' " +
        "else '' end as label from Items i WHERE i.itm_id_itmid") },
    day: { stmt: 'doc_dt_date', title: 'dimDay',
      labels: function (values) { return values.map(function (v) { return MK.fmt.date(v); }); } },
    weekday: { stmt: SQLITE.weekday('doc_dt_date'), title: 'dimWeekday',
      labels: function (values) { return values.map(function (v) { return MK.fmt.weekday(v, true); }); } },
    hour: { stmt: 'substr(doc_dt_time, 1, 2)', title: 'dimHour',
      labels: function (values) { return values.map(MK.fmt.hourRange); } },
    slot: { stmt: SQLITE.weekday('doc_dt_date') + " || '-' || substr(doc_dt_time, 1, 2)", title: 'dimSlot',
      labels: function (values) {
        return values.map(function (v) {
          var p = String(v).split('-');
          return MK.fmt.weekday(p[0]) + ' ' + MK.fmt.hourRange(p[1]);
        });
      } }
  };
  MK.dimOrder = ['period', 'store', 'workplace', 'cashier', 'item', 'day', 'weekday', 'hour', 'slot'];

  function dim(key) {
    var d = MK.dims[key];
    if (!d) throw new Error('unknown dimension ' + key);
    return d;
  }

  // The filter of a dimension: {values (strings), not: true when it excludes them}; no values
  // when it is not filtered. A refresh and a turn of drawing ask for them tens of times each
  // while nothing changes them, so what the bridge answers is held for as long as one of them
  // runs (see MK.holdingValues).
  var held = { depth: 0, values: MK.cache({ until: ['values'] }) };
  function filterOf(key) {
    if (!bridge) return { values: [], not: false };
    var read = function () {
      var c = bridge.ConstraintOf(key, dim(key).stmt) || {};
      return { values: (c.Data || []).map(String), not: !!c.Not };
    };
    var f = held.depth ? held.values.get(key, read) : read();
    return { values: f.values.slice(), not: f.not };
  }

  // The values a dimension's filter accepts alone, empty when it is not filtered or excludes.
  MK.values = function (key) {
    var f = filterOf(key);
    return f.not ? [] : f.values;
  };

  // The values a dimension's filter leaves out, empty unless it excludes.
  MK.excluded = function (key) {
    var f = filterOf(key);
    return f.not ? f.values : [];
  };

  // True when the dimension is filtered either way.
  MK.filtered = function (key) { return filterOf(key).values.length > 0; };

  // Runs fn with the values of the dimensions held (a change of a constraint lets them go).
  MK.holdingValues = function (fn) {
    if (held.depth) return fn();
    held.depth = 1;
    try {
      return fn();
    } finally {
      held.depth = 0;
      MK.cache.invalidate('values');
    }
  };

  function sameList(a, b) {
    return a.length === b.length && a.every(function (v, i) { return v === b[i]; });
  }

  // Puts the values of a dimension in force (none: no filter on it), accepted or, with not set,
  // excluded, and answers the number of undo steps the bridge took for it.
  MK.putValues = function (key, values, not) {
    var d = dim(key), now = filterOf(key);
    not = !!not && values.length > 0;
    if (sameList(now.values, values) && now.not === not) return 0;
    MK.cache.invalidate('values');
    // The bridge switches a constraint off when it is set again as it is, so an unchanged
    // filter never reaches it.
    if (!values.length) bridge.ResetConstraint(key, d.stmt);
    else if (d.range) bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values, Range: true });
    else if (not) bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values, Not: true });
    else bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values });
    return 1;
  };

  // The filters in force as {key: values, or {not: values} for one that excludes}, and as text
  // that tells two states apart.
  MK.filterState = function () {
    var state = {};
    MK.dimOrder.forEach(function (key) {
      var f = filterOf(key);
      if (f.values.length) state[key] = f.not ? { not: f.values } : f.values;
    });
    return state;
  };

  // Puts one entry of a filter state in force (undefined: no filter); the bridge steps it took.
  MK.putState = function (key, entry) {
    if (entry && entry.not) return MK.putValues(key, entry.not.map(String), true);
    return MK.putValues(key, (entry || []).map(String));
  };

  MK.stateText = function (state) {
    return JSON.stringify(Object.keys(state).sort().map(function (k) { return [k, state[k]]; }));
  };

  // Sets the accepted values of a dimension as one action (an empty list removes its filter).
  MK.setFilter = function (key, values) {
    MK.act(function () { return MK.putValues(key, values.map(String)); });
  };

  // Click on a value: a plain click filters on that value alone (or, when it is already the
  // only value, switches the filter off); with add set it toggles the value in the filter.
  // value may be a list of values (a bar that stands for several).
  MK.select = function (key, value, add) {
    if (!bridge || value === null || value === undefined) return;
    var picked = (Array.isArray(value) ? value : [value]).map(String);
    var current = MK.values(key);
    var next;
    if (add) {
      var all = picked.every(function (v) { return current.indexOf(v) >= 0; });
      next = all ? current.filter(function (x) { return picked.indexOf(x) < 0; })
        : current.concat(picked.filter(function (v) { return current.indexOf(v) < 0; }));
    } else {
      next = sameList(current, picked) ? [] : picked;
    }
    MK.setFilter(key, next);
  };

  // Alt + click on a value leaves it out: it joins the values the dimension's filter excludes (an
  // accepting filter gives way), or, when it is among them, comes back. Dimensions of time take
  // it as a plain click.
  MK.exclude = function (key, value) {
    if (!bridge || value === null || value === undefined) return;
    if (!dim(key).excludable) {
      MK.select(key, value, false);
      return;
    }
    var picked = (Array.isArray(value) ? value : [value]).map(String);
    var current = MK.excluded(key);
    var all = picked.every(function (v) { return current.indexOf(v) >= 0; });
    var next = all ? current.filter(function (x) { return picked.indexOf(x) < 0; })
      : current.concat(picked.filter(function (v) { return current.indexOf(v) < 0; }));
    MK.act(function () { return MK.putValues(key, next, true); });
  };

  // A click on a value as the keys held say: Alt excludes it, Ctrl or Cmd adds it.
  MK.pick = function (key, value, ev) {
    if (ev && ev.altKey) MK.exclude(key, value);
    else MK.select(key, value, MK.addKey(ev));
  };

  // The chip's menu turns a filter round: the values it accepts are left out, or the other way.
  MK.invertFilter = function (key) {
    var f = filterOf(key);
    if (!f.values.length || !dim(key).excludable) return;
    MK.act(function () { return MK.putValues(key, f.values, !f.not); });
  };

  MK.removeFilter = function (key) {
    MK.setFilter(key, []);
  };

  MK.clearFilters = function () {
    MK.act(function () {
      return MK.dimOrder.reduce(function (steps, key) { return steps + MK.putValues(key, []); }, 0);
    });
  };

  // The active filters with their labels, in a fixed order.
  MK.activeFilters = function () {
    var list = [];
    MK.dimOrder.forEach(function (key) {
      var f = filterOf(key);
      if (f.values.length) {
        list.push({ key: key, title: MK.t(dim(key).title), values: f.values, not: f.not, labels: dim(key).labels(f.values),
          excludable: !!dim(key).excludable });
      }
    });
    return list;
  };
})(window);
