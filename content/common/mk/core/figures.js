/* Marlek Analytics report pages: statement text, and which table a statement reads its figures
 * from (MK.figures). Nothing else lives here, so the choice can be replaced in one piece.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  // ---- SQL text ----------------------------------------------------------------------------

  // The bridge has no bound parameters. Values typed by the user or taken from answers go into
  // statement text only through these: a string literal with single quotes doubled, and a LIKE
  // pattern whose wildcards are escaped (used with ESCAPE '\').
  MK.sql = {
    str: function (v) {
      return "'" + String(v === null || v === undefined ? '' : v).replace(/'/g, "''") + "'";
    },
    likeContains: function (v) {
      var escaped = String(v).replace(/[\\%_]/g, function (c) { return '\\' + c; });
      return MK.sql.str('%' + escaped + '%') + " escape '\\'";
    },
    list: function (values) {
      return values.map(MK.sql.str).join(', ');
    }
  };

  var MARKER = /where \(/gi;

  // Statements that the filters apply to carry exactly one "where (" marker; others none, so a
  // stray marker never pulls the filters into the wrong place.
  MK.sql.checkMarker = function (stmt, filtered) {
    var count = (stmt.match(MARKER) || []).length;
    if (filtered ? count !== 1 || stmt.indexOf('where (') < 0 : count !== 0) {
      throw new Error('statement has ' + count + ' filter markers: ' + stmt);
    }
  };

  // ---- fact statements -----------------------------------------------------------------------

  // Every filtered statement reads item lines joined to their receipts, so each dimension's
  // column expression is valid in every one of them. Type 12 lines are returns; the real sums are what the customer paid (the receipt total adds them up).
  MK.facts = 'Transactions join Documents on doc_id_docid = tas_id_docid';
  MK.revenueExpr = 'case when tas_n_type = 12 then -abs(tas_n_sum_real) else tas_n_sum_real end';
  MK.salesExpr = 'case when tas_n_type = 12 then 0 else tas_n_sum_real end';
  MK.returnsExpr = 'case when tas_n_type = 12 then abs(tas_n_sum_real) else 0 end';
  MK.qtyExpr = 'case when tas_n_type = 12 then 0 else tas_n_quan end';
  // Item lines, returned lines included: the measure behind "lines per receipt" on every page and
  // the Lines column of the receipt list. Quantities are not summed across items: they mix pieces
  // and kilograms.
  MK.linesExpr = 'count(*)';

  // ---- figure sources ----------------------------------------------------------------------

  // The figures of the pages can always be summed from the item lines, and most of the time from
  // the tables the import keeps beside them: per receipt (FigDocs), per day, store, till, cashier
  // and hour (FigReceipts), per day, store and item (FigItems), and the same over fewer keys (per
  // day and hour, per day and item, per day and store, per day, store, till and cashier, per day,
  // store and hour; over the whole period per store, till and cashier and per store and item).
  // Their key columns carry the item lines' names, so the filters apply to each as they are. A
  // statement reads the first (the smallest) source that has every column the filters in force
  // and its own keys read, and every measure it needs; the result is the same whichever it reads,
  // only faster. Measures: docs (receipts), retdocs (receipts with returns), lines, retlines
  // (return lines), sales, ret (returns), rev, qty. FigReceipts, FigStoreHours and FigHours keep
  // only the hour of the closing time, which stands for itself here.
  var HOUR = 'substr(doc_dt_time, 1, 2)';

  function columnsOf(exprs) {
    return exprs.join(' ').split(HOUR).join(' hour ').match(/\b(?:doc|tas)_[a-z]+_[a-z]+\b|\bhour\b/g) || [];
  }

  function summed(prefix, names) {
    var m = {};
    names.forEach(function (k) { m[k] = 'sum(' + prefix + '_n_' + k + ')'; });
    return m;
  }

  var FIGURES = ['docs', 'retdocs', 'lines', 'sales', 'ret', 'rev', 'qty'];

  // version: the mark in FigStatus that says the table is complete (see haveFigures).
  function summary(from, prefix, columns, perItem, version) {
    return { from: from, perItem: perItem, m: summed(prefix, FIGURES),
      dayStore: columns[0] === 'doc_dt_date' && columns[1] === 'doc_id_strid',
      version: version || (columns.indexOf('doc_dt_date') < 0 ? 2 : 1),
      has: function (c) { return columns.indexOf(c) >= 0; } };
  }

  var SOURCES = [
    // One row per receipt, read without grouping: only for statements of one row per receipt.
    { from: 'Documents join FigDocs on fdc_id_docid = doc_id_docid', perReceipt: true, dayStore: true,
      has: function (c) { return /^doc_/.test(c) || c === 'hour'; },
      m: { lines: 'fdc_n_lines', retlines: 'fdc_n_retlines', sales: 'fdc_n_sales', ret: 'fdc_n_ret',
        rev: 'fdc_n_rev', qty: 'fdc_n_qty' } },
    summary('FigHours', 'fhr', ['doc_dt_date', 'hour']),
    // A receipt holding two of the items counts once for each, so its receipt counts add up only
    // per item, or when a single item is filtered.
    summary('FigItemDays', 'fid', ['doc_dt_date', 'tas_id_itmid'], true),
    summary('FigStoreDays', 'fsd', ['doc_dt_date', 'doc_id_strid']),
    // Over the whole period, so for no statement that reads the day. After the smaller sources
    // per day: these serve what would read a year of rows per store, till or cashier, and the
    // statements of a page's first drawing still read (so decode once) the pages its filtered
    // redraws read next.
    summary('FigStoreItems', 'fsi', ['doc_id_strid', 'tas_id_itmid'], true),
    summary('FigStaff', 'fst', ['doc_id_strid', 'doc_s_wp', 'doc_n_wpid', 'doc_id_chsid']),
    summary('FigStaffDays', 'fsf', ['doc_dt_date', 'doc_id_strid', 'doc_s_wp', 'doc_n_wpid', 'doc_id_chsid']),
    // What reads the store and the hour (the heat map under a store filter): a fraction of the
    // rows of FigReceipts, a store's rows read day by day as there.
    summary('FigStoreHours', 'fsh', ['doc_dt_date', 'doc_id_strid', 'hour'], false, 3),
    summary('FigReceipts', 'frc', ['doc_dt_date', 'doc_id_strid', 'doc_s_wp', 'doc_n_wpid', 'doc_id_chsid', 'hour']),
    summary('FigItems', 'fit', ['doc_dt_date', 'doc_id_strid', 'tas_id_itmid'], true),
    { from: MK.facts, has: function () { return true; },
      m: { docs: 'count(distinct tas_id_docid)',
        retdocs: 'count(distinct case when tas_n_type = 12 then tas_id_docid end)',
        lines: MK.linesExpr, retlines: 'sum(case when tas_n_type = 12 then 1 else 0 end)',
        sales: 'sum(' + MK.salesExpr + ')', ret: 'sum(' + MK.returnsExpr + ')',
        rev: 'sum(' + MK.revenueExpr + ')', qty: 'sum(' + MK.qtyExpr + ')' } }
  ];

  // The import marks the figures complete (version 1), those over the whole period (2) and
  // FigStoreHours (3); a session imported before a table existed has no mark for it until its
  // next import, and its pages read the item lines (or the figures per day, or FigReceipts).
  var state = {
    marked: null,           // the versions marked, asked once per page (none before the first question)
    calendarCovers: false,  // see CALENDAR_COVERS
    linesOnly: false,       // every statement reads the item lines (see MK.figures.linesOnly)
    woven: []               // the overrides of the statement being written (see MK.figures.weaving)
  };

  // Whether the calendar holds every day from the first to the last day of the figures (it runs
  // over the days of the closing records, which may leave out a day with receipts).
  var CALENDAR_COVERS = '(select count(*) from Calendar) = julianday((select max(cld_dt_date) from Calendar)) - ' +
    'julianday((select min(cld_dt_date) from Calendar)) + 1 and ' +
    '(select min(doc_dt_date) from FigHours) >= (select min(cld_dt_date) from Calendar) and ' +
    '(select max(doc_dt_date) from FigHours) <= (select max(cld_dt_date) from Calendar)';

  function haveFigures() {
    if (state.marked === null) {
      // Asked of the schema first, so that an older session logs no failed statement.
      var rows = MK.runSync("select sum(name = 'FigStatus') as v_n_status, sum(name = 'FigHours') as v_n_hours " +
        "from sqlite_master where type = 'table'");
      var tables = rows[0] || [];
      if (tables[0] > 0)
        rows = MK.runSync('select sum(fgs_n_version = 1) as v_n_lines, sum(fgs_n_version = 2) as v_n_whole, ' +
          'sum(fgs_n_version = 3) as v_n_storehours' + (tables[1] > 0 ? ', ' + CALENDAR_COVERS + ' as v_n_calendar' : '') +
          ' from FigStatus');
      // The later marks count only with the first.
      var counts = tables[0] > 0 && rows.length > 0 && rows[0][0] > 0 ? rows[0] : [];
      state.marked = [1, 2, 3].filter(function (version, i) { return counts[i] > 0; });
      state.calendarCovers = counts[3] > 0;
    }
    return state.marked.indexOf(1) >= 0 && !state.linesOnly;
  }

  function usable(source, keys, measures, columns) {
    if (source.version && state.marked.indexOf(source.version) < 0) return false;
    if (!columns.every(source.has) || !measures.every(function (k) { return source.m[k]; })) return false;
    if (source.perReceipt && keys.indexOf('doc_id_docid') < 0) return false;
    var countsReceipts = measures.indexOf('docs') >= 0 || measures.indexOf('retdocs') >= 0;
    return !(source.perItem && countsReceipts && keys.indexOf('tas_id_itmid') < 0 &&
      (MK.excluded('item').length > 0 || MK.values('item').length > 1));
  }

  // The column expressions the statement being written is filtered on.
  function filteredOn() {
    return MK.inForce(state.woven).map(function (c) { return c[1]; });
  }

  // The sources with an index on the day and the store read the rows of a store day by day when
  // the statement says which days there are; otherwise a store filter alone reads every row of
  // the table. Every day with figures has its hours in FigHours, so the days listed from there
  // leave out no row; the calendar lists them faster (a row per day, not per hour), where it
  // holds them all.
  var EVERY_DAY = 'doc_dt_date in (select doc_dt_date from FigHours)';
  var EVERY_CALENDAR_DAY = 'doc_dt_date in (select cld_dt_date from Calendar)';

  function pageCondition(source) {
    if (!source.dayStore) return '1';
    var on = filteredOn();
    if (on.indexOf('doc_id_strid') < 0 || on.indexOf('doc_dt_date') >= 0) return '1';
    return state.calendarCovers ? EVERY_CALENDAR_DAY : EVERY_DAY;
  }

  // The source for a statement that groups by or shows the column expressions keys (any column
  // it reads besides the measures, the day included) and selects measures: {from, m: measure -> its SQL, groupBy(expr) -> the group by clause of the keys,
  // where: the statement's own condition after the marker (it may add conditions of its own)}.
  MK.figures = function (keys, measures) {
    var filters = MK.dimOrder.filter(MK.filtered)
      .map(function (key) { return MK.dims[key].stmt; })
      .concat(state.woven.map(function (c) { return String(c.Stmt); }));
    var columns = columnsOf(keys.concat(filters));
    var pool = bridge && haveFigures() ? SOURCES : SOURCES.slice(-1);
    var source = pool.filter(function (s) { return usable(s, keys, measures || [], columns); })[0];
    return {
      from: source.from,
      m: source.m,
      where: pageCondition(source),
      groupBy: function (expr) { return source.perReceipt ? '' : ' group by ' + expr; }
    };
  };

  // Runs write() (which writes a statement) knowing the constraints the bridge weaves in beside
  // the filters (a part's and a widget's overrides), so that the statement reads a source that
  // has their columns too.
  MK.figures.weaving = function (overrides, write) {
    state.woven = overrides;
    try {
      return write();
    } finally {
      state.woven = [];
    }
  };

  // Runs write() with every statement reading the item lines, for comparing both paths.
  MK.figures.linesOnly = function (write) {
    state.linesOnly = true;
    try {
      return write();
    } finally {
      state.linesOnly = false;
    }
  };
})(window);
