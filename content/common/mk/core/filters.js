/* Marlek Analytics report pages: the dimensions the pages filter on, and the filters in force.
 *
 * A filter is a constraint the bridge keeps (one undo step per change); the library reads its
 * values (MK.values) and puts them (one action of the filter history, mk/core/history.js).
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

  // Table: the constraint's identity; stmt: the column expression compared with the values.
  MK.dims = {
    // A closed range of days (see mk/period.js), not a list of values.
    period: { stmt: 'doc_dt_date', title: 'dimPeriod', range: true,
      labels: function (values) { return [MK.fmt.dateRange(values[0], values[1])]; } },
    store: { stmt: 'doc_id_strid', title: 'dimStore',
      labels: labelsBySql('select str_id_strid, str_s_name from Stores WHERE str_id_strid') },
    // Two cashiers may share a name; the code tells them apart. The label is named: a column
    // whose name holds the code column's would arrive as a number.
    cashier: { stmt: 'doc_id_chsid', title: 'dimCashier',
      labels: labelsBySql("select chs_id_chsid, coalesce(nullif(chs_s_name, '') || ' (' || chs_n_code || ')', chs_n_code) " +
        'as label from Cashiers WHERE chs_id_chsid') },
    workplace: { stmt: 'doc_s_wp', title: 'dimWorkplace', labels: workplaceLabels },
    item: { stmt: 'tas_id_itmid', title: 'dimItem',
      labels: labelsBySql('select itm_id_itmid, itm_s_name from Items WHERE itm_id_itmid') },
    day: { stmt: 'doc_dt_date', title: 'dimDay',
      labels: function (values) { return values.map(function (v) { return MK.fmt.date(v); }); } },
    weekday: { stmt: "strftime('%w', doc_dt_date)", title: 'dimWeekday',
      labels: function (values) { return values.map(function (v) { return MK.fmt.weekday(v, true); }); } },
    hour: { stmt: 'substr(doc_dt_time, 1, 2)', title: 'dimHour',
      labels: function (values) { return values.map(MK.fmt.hourRange); } },
    slot: { stmt: "strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2)", title: 'dimSlot',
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

  // The accepted values of a dimension (strings), empty when it is not filtered. A refresh and a
  // turn of drawing ask for them tens of times each while nothing changes them, so what the
  // bridge answers is held for as long as one of them runs (see MK.holdingValues).
  var held = { depth: 0, values: MK.cache({ until: ['values'] }) };
  MK.values = function (key) {
    if (!bridge) return [];
    var read = function () { return (bridge.GetConstraint(key, dim(key).stmt) || []).map(String); };
    return (held.depth ? held.values.get(key, read) : read()).slice();
  };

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

  // Puts the accepted values of a dimension in force (none: no filter on it) and answers the
  // number of undo steps the bridge took for it.
  MK.putValues = function (key, values) {
    var d = dim(key);
    if (sameList(MK.values(key), values)) return 0;
    MK.cache.invalidate('values');
    // The bridge switches a constraint off when it is set again with the same values, so an
    // unchanged list never reaches it.
    if (!values.length) bridge.ResetConstraint(key, d.stmt);
    else if (d.range) bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values, Range: true });
    else bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values });
    return 1;
  };

  // The filters in force as {key: values}, and as text that tells two states apart.
  MK.filterState = function () {
    var state = {};
    MK.dimOrder.forEach(function (key) {
      var values = MK.values(key);
      if (values.length) state[key] = values;
    });
    return state;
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
      var values = MK.values(key);
      if (values.length) {
        list.push({ key: key, title: MK.t(dim(key).title), values: values, labels: dim(key).labels(values) });
      }
    });
    return list;
  };
})(window);
