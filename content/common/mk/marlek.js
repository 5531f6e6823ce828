/* Marlek Analytics report pages: the shared script library over the yvDataBridge object.
 *
 * Pages register widgets (a statement and a renderer each) and call MK.start(). The library
 * runs every widget's statement asynchronously, hands each widget only the answer to its latest
 * request, keeps the filter bar (constraint chips, undo, clear) in step with the bridge and marks
 * the page ready (window.marlekReady) once every widget has drawn its current answer.
 *
 * Written for the embedded engine (about Safari 10): no async/await, no object spread, no
 * Object.entries, no fetch.
 */
(function (global) {
  'use strict';

  var bridge = global.yvDataBridge || null;
  var MK = {};
  global.MK = MK;

  // ---- texts -------------------------------------------------------------------------------

  var lang = /^ru\b/i.test(global.navigator.language || '') ? 'ru' : 'en';
  var dict = { en: {}, ru: {} };

  MK.lang = lang;
  MK.locale = lang === 'ru' ? 'ru-RU' : 'en-US';

  // Adds texts: MK.texts({key: ['English', 'Русский'], ...}).
  MK.texts = function (table) {
    Object.keys(table).forEach(function (key) {
      dict.en[key] = table[key][0];
      dict.ru[key] = table[key][1];
    });
  };

  function lookup(key) {
    var text = dict[lang][key];
    if (text === undefined) text = dict.en[key];
    return text === undefined ? key : text;
  }

  function fill(text, args) {
    return text.replace(/\{(\d+)\}/g, function (m, i) {
      var v = args[Number(i)];
      return v === undefined ? m : String(v);
    });
  }

  // The text of key in the page's language; {0}, {1} ... are replaced by the arguments.
  MK.t = function (key) {
    return fill(lookup(key), Array.prototype.slice.call(arguments, 1));
  };

  // Which of a language's plural forms a count takes: English one|other, Russian one|few|many.
  function pluralForm(n) {
    n = Math.abs(Math.floor(n));
    if (lang !== 'ru') return n === 1 ? 0 : 1;
    if (n % 10 === 1 && n % 100 !== 11) return 0;
    return n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? 1 : 2;
  }

  // A text whose forms for counts are separated by "|" ('{0} line|{0} lines'), in the form count
  // takes; the arguments after count fill {0}, {1} ... as with MK.t (the shown count first).
  MK.tn = function (key, count) {
    var forms = lookup(key).split('|');
    return fill(forms[Math.min(pluralForm(count), forms.length - 1)], Array.prototype.slice.call(arguments, 2));
  };

  MK.texts({
    appName: ['Marlek Analytics', 'Marlek Analytics'],
    navOverview: ['Overview', 'Обзор'],
    navItems: ['Items', 'Товары'],
    navStaff: ['Staff and tills', 'Кассиры и кассы'],
    navReceipts: ['Receipts', 'Чеки'],
    navImports: ['Imports', 'Загрузки'],
    navSessions: ['Sessions', 'Сессии'],
    navSessionsHint: ['Back to the list of sessions', 'Вернуться к списку сессий'],
    filters: ['Filters', 'Фильтры'],
    noFilters: ['No filters: all data is shown. Click a bar, a cell or a row to filter.',
      'Фильтров нет: показаны все данные. Щёлкните столбец, ячейку или строку, чтобы отфильтровать.'],
    undo: ['Undo', 'Отменить'],
    undoHint: ['Undo the last filter change (Ctrl+Z)', 'Отменить последнее изменение фильтров (Ctrl+Z)'],
    redo: ['Redo', 'Вернуть'],
    redoHint: ['Redo the filter change just undone (Ctrl+Shift+Z or Ctrl+Y)',
      'Вернуть отменённое изменение фильтров (Ctrl+Shift+Z или Ctrl+Y)'],
    clearAll: ['Clear all', 'Сбросить все'],
    clearAllHint: ['Remove every filter; Undo brings them back', 'Убрать все фильтры; «Отменить» вернёт их'],
    removeFilter: ['Remove this filter', 'Убрать этот фильтр'],
    loading: ['Loading…', 'Загрузка…'],
    noData: ['No data for the current filters', 'Нет данных для текущих фильтров'],
    partFailed: ['This part could not be computed: {0}. Open the session again; if it happens again, the session file may be damaged.',
      'Эту часть не удалось посчитать: {0}. Откройте сессию заново; если это повторится, файл сессии может быть повреждён.'],
    noBridge: ['This page shows session data only inside Marlek Analytics.',
      'Эта страница показывает данные сессии только внутри Marlek Analytics.'],
    session: ['Session', 'Сессия'],
    dataPeriod: ['Data period', 'Период данных'],
    printed: ['Printed', 'Напечатано'],
    activeFilters: ['Active filters', 'Действующие фильтры'],
    none: ['none', 'нет'],
    dimStore: ['Store', 'Магазин'],
    dimCashier: ['Cashier', 'Кассир'],
    dimWorkplace: ['Till', 'Касса'],
    dimItem: ['Item', 'Товар'],
    dimPeriod: ['Period', 'Период'],
    dimDay: ['Day', 'День'],
    dimWeekday: ['Weekday', 'День недели'],
    dimHour: ['Hour', 'Час'],
    dimSlot: ['Time slot', 'Время'],
    clickHint: ['Click to filter; Ctrl+click adds to the filter', 'Щелчок — фильтр; Ctrl+щелчок — добавить к фильтру'],
    rowHint: ['Click a row to filter; Ctrl+click adds to the filter.',
      'Щелчок по строке — фильтр; Ctrl+щелчок — добавить к фильтру.'],
    more: ['+{0} more', 'ещё {0}'],
    linesPerReceipt: ['Lines per receipt', 'Позиций в чеке'],
    linesPerReceiptNote: ['{0} lines per receipt', '{0} поз. на чек'],
    linesNote: ['{0} item lines', '{0} позиций'],
    topOf: ['{0}: top {1} of {2}', '{0}: топ-{1} из {2}']
  });

  // ---- formatting --------------------------------------------------------------------------

  // Grouping and decimals by hand: the engine's Intl ignores the digit options.
  var seps = lang === 'ru' ? { group: '\u00a0', decimal: ',' } : { group: ',', decimal: '.' };
  function formatNumber(v, digits) {
    var n = Number(v) || 0;
    var parts = Math.abs(n).toFixed(digits).split('.');
    var text = parts[0].replace(/\B(?=(\d{3})+(?!\d))/g, seps.group) + (digits ? seps.decimal + parts[1] : '');
    return (n < 0 && Number(parts.join('')) !== 0 ? '\u2212' : '') + text;
  }

  // A date as the locale writes it with the options of toLocaleString. Building a formatter costs
  // the engine about a millisecond and using one a few microseconds, so pages that write hundreds
  // of dates keep one formatter per set of options.
  var dateFormats = {};
  MK.dateText = function (date, opts) {
    var key = JSON.stringify(opts);
    var format = dateFormats[key] || (dateFormats[key] = new Intl.DateTimeFormat(MK.locale, opts));
    return format.format(date);
  };

  // The texts of days: a redraw writes the same days again (labels, tooltips, table cells), so
  // each day's text is made once per form.
  var DATE = { day: 'numeric', month: 'short' };
  var DATE_YEAR = { day: 'numeric', month: 'short', year: 'numeric' };
  var DATE_NUMERIC = { day: '2-digit', month: '2-digit', year: 'numeric' };
  var DAY_FORMS = [DATE, DATE_YEAR, DATE_NUMERIC];
  var dayTexts = [{}, {}, {}];
  function dayText(iso, opts) {
    var made = dayTexts[DAY_FORMS.indexOf(opts)];
    var key = String(iso);
    if (!Object.prototype.hasOwnProperty.call(made, key)) {
      var d = MK.parseDate(iso);
      made[key] = d ? MK.dateText(d, opts) : iso || '';
    }
    return made[key];
  }

  MK.fmt = {
    // Also used as a table formatter, which passes the row as a second argument.
    num: function (v, digits) { return formatNumber(v, typeof digits === 'number' ? digits : 0); },
    money: function (v) { return formatNumber(v, 2); },
    // Large sums on axes and small cells: 1.2M / 1,2 млн.
    compact: function (v) {
      var n = Number(v) || 0, a = Math.abs(n);
      var units = lang === 'ru' ? ['\u00a0млрд', '\u00a0млн', '\u00a0тыс.'] : ['B', 'M', 'K'];
      if (a >= 1e9) return formatNumber(n / 1e9, 1) + units[0];
      if (a >= 1e6) return formatNumber(n / 1e6, 1) + units[1];
      if (a >= 1e4) return formatNumber(n / 1e3, 0) + units[2];
      return formatNumber(n, a < 100 && n % 1 ? 2 : 0);
    },
    // Thousands without a unit, for dense grids that say so in their caption.
    thousands: function (v) {
      var k = (Number(v) || 0) / 1000;
      return formatNumber(k, Math.abs(k) < 10 ? 1 : 0);
    },
    pct: function (v, digits) {
      return formatNumber((Number(v) || 0) * 100, digits === undefined ? 1 : digits) + '%';
    },
    // 'yyyy-MM-dd' → short local date.
    date: function (iso, withYear) {
      return dayText(iso, withYear !== false ? DATE_YEAR : DATE);
    },
    // 'yyyy-MM-dd' → the locale's numeric date (16.03.2024, 03/16/2024), for narrow columns.
    dateNumeric: function (iso) {
      return dayText(iso, DATE_NUMERIC);
    },
    weekday: function (n, long) {
      // 2017-01-01 was a Sunday: weekday numbers follow strftime('%w').
      var d = new Date(2017, 0, 1 + Number(n));
      return MK.dateText(d, { weekday: long ? 'long' : 'short' });
    },
    hour: function (h) {
      var n = Number(h);
      return (n < 10 ? '0' : '') + n + ':00';
    },
    hourRange: function (h) {
      var n = Number(h);
      return MK.fmt.hour(n) + '–' + MK.fmt.hour((n + 1) % 24);
    }
  };

  // 'yyyy-MM-dd' twice → "Mar 2 – Apr 5, 2026" (the year once when both share it).
  MK.fmt.dateRange = function (from, to) {
    if (from === to) return MK.fmt.date(from);
    var sameYear = String(from).slice(0, 4) === String(to).slice(0, 4);
    return MK.fmt.date(from, !sameYear) + ' – ' + MK.fmt.date(to);
  };

  MK.parseDate = function (iso) {
    var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso || '');
    return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
  };

  // The bridge hands text columns over as strings whose characters are the bytes of UTF-8.
  // Answers repeat their texts (a store's or a cashier's name on every row): each is decoded once
  // (a few tens of thousands at most, then they start again).
  var HIGH_BYTES = /[\x80-\xff]/;
  var decoded = Object.create(null), decodedCount = 0;
  MK.utf8 = function (s) {
    if (typeof s !== 'string' || !HIGH_BYTES.test(s)) return s;
    var text = decoded[s];
    if (text === undefined) {
      try {
        text = decodeURIComponent(escape(s));
      } catch (e) {
        text = s;
      }
      if (++decodedCount > 20000) {
        decoded = Object.create(null);
        decodedCount = 1;
      }
      decoded[s] = text;
    }
    return text;
  };

  // Rows with every text column decoded; one-column results become one-element rows, so
  // renderers always index columns.
  MK.decodeRows = function (rows) {
    var out = [];
    for (var i = 0; rows && i < rows.length; i++) {
      var row = rows[i];
      if (!Array.isArray(row)) {
        out.push([MK.utf8(row)]);
        continue;
      }
      var values = new Array(row.length);
      for (var j = 0; j < row.length; j++) values[j] = MK.utf8(row[j]);
      out.push(values);
    }
    return out;
  };

  MK.html = function (s) {
    return String(s === null || s === undefined ? '' : s).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  };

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
  function checkMarker(stmt, filtered) {
    var count = (stmt.match(MARKER) || []).length;
    if (filtered ? count !== 1 || stmt.indexOf('where (') < 0 : count !== 0) {
      throw new Error('statement has ' + count + ' filter markers: ' + stmt);
    }
  }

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
  // Asked once per page: the versions marked, none before the first question.
  var marked = null;
  var linesOnly = false;
  var woven = []; // the overrides of the statement being written (see sqlFor)

  // Whether the calendar holds every day from the first to the last day of the figures (it runs
  // over the days of the closing records, which may leave out a day with receipts).
  var CALENDAR_COVERS = '(select count(*) from Calendar) = julianday((select max(cld_dt_date) from Calendar)) - ' +
    'julianday((select min(cld_dt_date) from Calendar)) + 1 and ' +
    '(select min(doc_dt_date) from FigHours) >= (select min(cld_dt_date) from Calendar) and ' +
    '(select max(doc_dt_date) from FigHours) <= (select max(cld_dt_date) from Calendar)';
  var calendarCovers = false;

  function haveFigures() {
    if (marked === null) {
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
      marked = [1, 2, 3].filter(function (version, i) { return counts[i] > 0; });
      calendarCovers = counts[3] > 0;
    }
    return marked.indexOf(1) >= 0 && !linesOnly;
  }

  function usable(source, keys, measures, columns) {
    if (source.version && marked.indexOf(source.version) < 0) return false;
    if (!columns.every(source.has) || !measures.every(function (k) { return source.m[k]; })) return false;
    if (source.perReceipt && keys.indexOf('doc_id_docid') < 0) return false;
    var countsReceipts = measures.indexOf('docs') >= 0 || measures.indexOf('retdocs') >= 0;
    return !(source.perItem && countsReceipts && keys.indexOf('tas_id_itmid') < 0 && MK.values('item').length > 1);
  }

  // The constraints a statement runs under, as the bridge weaves them in: the filters in force
  // with the overrides put in (one with no values takes its filter out), sorted by identity as
  // [identity, column expression, values, range].
  function inForce(overrides) {
    var byId = {};
    MK.dimOrder.forEach(function (key) {
      var values = MK.values(key);
      if (values.length) byId[key + '|' + MK.dims[key].stmt] = [MK.dims[key].stmt, values, !!MK.dims[key].range];
    });
    overrides.forEach(function (c) {
      var id = c.Table + '|' + c.Stmt;
      if ((c.Data || []).length) byId[id] = [String(c.Stmt), c.Data.map(String), !!c.Range];
      else delete byId[id];
    });
    return Object.keys(byId).sort().map(function (id) { return [id].concat(byId[id]); });
  }

  // The column expressions the statement being written is filtered on.
  function filteredOn() {
    return inForce(woven).map(function (c) { return c[1]; });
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
    return calendarCovers ? EVERY_CALENDAR_DAY : EVERY_DAY;
  }

  // The source for a statement that groups by or shows the column expressions keys (any column
  // it reads besides the measures, the day included) and selects measures: {from, m: measure -> its SQL, groupBy(expr) -> the group by clause of the keys,
  // where: the statement's own condition after the marker (it may add conditions of its own)}.
  MK.figures = function (keys, measures) {
    var filters = MK.dimOrder.filter(function (key) { return MK.values(key).length > 0; })
      .map(function (key) { return MK.dims[key].stmt; })
      .concat(woven.map(function (c) { return String(c.Stmt); }));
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

  // ---- dimensions and constraints ----------------------------------------------------------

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
  // bridge answers is held for as long as one of them runs (see holdingValues).
  var heldValues = null;
  MK.values = function (key) {
    if (!bridge) return [];
    var values = heldValues && heldValues[key];
    if (!values) {
      values = (bridge.GetConstraint(key, dim(key).stmt) || []).map(String);
      if (heldValues) heldValues[key] = values;
    }
    return values.slice();
  };

  // Runs fn with the values of the dimensions held (a change of a constraint lets them go).
  function holdingValues(fn) {
    if (heldValues) return fn();
    heldValues = {};
    try {
      return fn();
    } finally {
      heldValues = null;
    }
  }

  MK.isSelected = function (key, value) {
    return MK.values(key).indexOf(String(value)) >= 0;
  };

  function sameList(a, b) {
    return a.length === b.length && a.every(function (v, i) { return v === b[i]; });
  }

  // Puts the accepted values of a dimension in force (none: no filter on it) and returns the
  // number of undo steps the bridge took for it.
  function putValues(key, values) {
    var d = dim(key);
    if (sameList(MK.values(key), values)) return 0;
    if (heldValues) heldValues = {};
    // The bridge switches a constraint off when it is set again with the same values, so an
    // unchanged list never reaches it.
    if (!values.length) bridge.ResetConstraint(key, d.stmt);
    else if (d.range) bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values, Range: true });
    else bridge.SetConstraint({ Table: key, Stmt: d.stmt, Data: values });
    return 1;
  }

  // ---- filter history: one undo step per user action, and redo --------------------------

  // The bridge keeps one undo step per constraint change and forgets its history on a full reset.
  // A user action (a click, removing a chip, clearing all) may change several constraints, so the
  // library records how many bridge steps each action took, and keeps the states it undid for
  // redo. The record lives in the session's local storage beside the bridge's own history (kept
  // with the session), together with the filters it ends at: when a page finds other filters in
  // force, the record is stale and is dropped, and each bridge step undoes on its own again.
  var storage = null;
  try {
    storage = global.localStorage || null;
  } catch (e) {
    storage = null;
  }
  var history = { undo: [], redo: [], state: '' };

  function filterState() {
    var state = {};
    MK.dimOrder.forEach(function (key) {
      var values = MK.values(key);
      if (values.length) state[key] = values;
    });
    return state;
  }

  function stateText(state) {
    return JSON.stringify(Object.keys(state).sort().map(function (k) { return [k, state[k]]; }));
  }

  function historyKey() {
    return 'marlek.filterHistory.' + MK.sessionName();
  }

  function loadHistory() {
    var saved = null;
    try {
      saved = storage ? JSON.parse(storage.getItem(historyKey()) || 'null') : null;
    } catch (e) {
      saved = null;
    }
    var now = stateText(filterState());
    if (!saved || saved.state !== now || !Array.isArray(saved.undo) || !Array.isArray(saved.redo)) {
      saved = { undo: [], redo: [] };
    }
    if (!bridge.CanUndoConstraint()) saved.undo = [];
    saved.state = now;
    history = saved;
  }

  function saveHistory() {
    history.state = stateText(filterState());
    if (!storage) return;
    try {
      storage.setItem(historyKey(), JSON.stringify(history));
    } catch (e) {
      reportError(e);
    }
  }

  // Runs change() (which returns the bridge steps it took) as one undoable action.
  function act(change) {
    if (!bridge) return;
    var steps = change();
    if (!steps) return;
    history.undo.push(steps);
    history.redo = [];
    saveHistory();
    filtersChanged();
  }

  // Sets the accepted values of a dimension as one action (an empty list removes its filter).
  MK.setFilter = function (key, values) {
    act(function () { return putValues(key, values.map(String)); });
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
    act(function () {
      return MK.dimOrder.reduce(function (steps, key) { return steps + putValues(key, []); }, 0);
    });
  };

  MK.canUndo = function () { return !!(bridge && bridge.CanUndoConstraint()); };
  MK.canRedo = function () { return !!bridge && history.redo.length > 0; };

  MK.undo = function () {
    if (!MK.canUndo()) return;
    var before = filterState();
    // Steps older than the record (a session filtered before it was kept) undo one by one.
    var steps = history.undo.length ? history.undo.pop() : 1;
    for (var i = 0; i < steps; i++) bridge.UndoLastConstraint();
    history.redo.push(before);
    saveHistory();
    filtersChanged();
  };

  MK.redo = function () {
    if (!MK.canRedo()) return;
    var target = history.redo.pop();
    var steps = MK.dimOrder.reduce(function (n, key) { return n + putValues(key, target[key] || []); }, 0);
    if (steps) history.undo.push(steps);
    saveHistory();
    filtersChanged();
  };

  // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, except while typing (the text box has its own).
  function onKey(ev) {
    var t = ev.target;
    if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
    var key = ev.keyCode;
    if (key === 90 && !ev.shiftKey) MK.undo();
    else if ((key === 90 && ev.shiftKey) || (key === 89 && !ev.shiftKey)) MK.redo();
    else return;
    ev.preventDefault();
  }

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

  // ---- statements --------------------------------------------------------------------------

  MK.runSync = function (stmt) {
    checkMarker(stmt, false);
    return bridge ? MK.decodeRows(bridge.RunSqlStmtSync(stmt)) : [];
  };

  // Each page load gets its own token, so answers to statements of an earlier page (which can
  // still arrive after a page change) never match a request of this one.
  var token = Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  var sequence = 0;
  var latest = {};   // widget id -> its latest request: {seq, waiting, rows: {part: rows}}
  var widgets = {};  // widget id -> widget
  var widgetOrder = [];
  var started = false;
  var errors = [];

  // token|sequence|widget id|part
  function parseSignature(signature) {
    var parts = String(signature).split('|');
    return parts.length === 4 && parts[0] === token ? { seq: Number(parts[1]), id: parts[2], part: parts[3] } : null;
  }

  function onSolved(signature, rows) {
    var s = parseSignature(signature);
    var req = s && latest[s.id];
    if (!req || req.seq !== s.seq || req.rows[s.part] !== undefined) return;
    req.rows[s.part] = MK.decodeRows(rows);
    if (--req.waiting) return;
    MK.later(function () { draw(s.id, req); }, s.id);
    // Outside a drawing turn the answer is drawn now: a turn a timer later would let the engine
    // paint what is already drawn first, and the answer would wait for that paint.
    if (!pumping) {
      cancelTurn();
      pump();
    }
  }

  // The widget stays pending until it is drawn; a request made meanwhile replaces the answer.
  function draw(id, req) {
    if (latest[id] !== req) return;
    delete latest[id];
    var w = widgets[id];
    showFailure(w, null);
    try {
      // The answers to the other parts (comparison periods) follow as a map by part name.
      w.render(req.rows.main, w, req.rows);
      kept[id] = { key: req.key, rows: req.rows, drawn: req.drawn };
    } catch (e) {
      delete kept[id];
      reportError(e);
    }
    setLoading(w, false);
  }

  // A statement that failed (a damaged session file, for one): its widget says so instead of
  // waiting for ever, the page still gets ready, and the message joins the page's errors, which
  // the report command prints.
  function onFailed(signature, message) {
    var s = parseSignature(signature);
    var req = s && latest[s.id];
    if (!req || req.seq !== s.seq) return;
    delete latest[s.id];
    delete kept[s.id];
    var w = widgets[s.id];
    setLoading(w, false);
    errors.push(s.id + ': ' + message);
    MK.later(function () { if (!latest[s.id]) showFailure(w, String(message)); }, s.id);
  }

  // The note of a widget whose statement failed (message), or none (null).
  function showFailure(w, message) {
    if (!w.el) return;
    if (w.failure && w.failure.parentNode) w.failure.parentNode.removeChild(w.failure);
    w.failure = null;
    if (message === null) return;
    w.failure = el('div', 'mk-failure', MK.t('partFailed', message));
    w.el.insertBefore(w.failure, w.el.firstChild);
  }

  // Drawing a widget or a chart holds the window for up to tens of milliseconds. Answers that
  // arrive together would add up to a long time in which the window answers nothing, so the
  // drawing is queued in pieces and a turn of the event loop draws pieces only until it has taken
  // TURN_MS (a frame); what is left waits for the next turn. Pieces that fit in one turn share its
  // layout and paint, so of the pieces waiting a turn draws the quickest first: a piece named by a
  // key (its widget or chart) is as quick as it was last time, one without as quick as can be.
  // The page is ready once all are done.
  var TURN_MS = 16;
  var tasks = [];   // {fn, key}
  var took = {};    // key -> milliseconds its piece took last time
  var turnTimer = null, turnDue = 0;
  MK.later = function (fn, key) {
    markBusy();
    tasks.push({ fn: fn, key: key });
    nextTurn(1);
  };

  // A turn in delay milliseconds, unless one is due sooner. A millisecond rather than none: the
  // engine runs all its timers that are due in one turn, and the layout that the drawing just
  // done has scheduled would share the next turn.
  function nextTurn(delay) {
    var due = Date.now() + delay;
    if (turnTimer !== null && turnDue <= due) return;
    cancelTurn();
    turnDue = due;
    turnTimer = global.setTimeout(function () {
      turnTimer = null;
      pump();
    }, delay);
  }

  function cancelTurn() {
    if (turnTimer === null) return;
    global.clearTimeout(turnTimer);
    turnTimer = null;
  }

  // Pieces that read the layout (where a table is, how tall its rows are, whether a figure fits
  // its card) run once the drawing queued before them is done, at the end of the turn that did it
  // or in a turn of their own: the layout they make the engine compute is then the one it would
  // compute for the next paint anyway, not one more between writes. While statements are still
  // out they wait for the drawing of their answers, up to SETTLE_WAIT_MS, so that the page is not
  // laid out and painted once more in between. A piece already waiting is not queued again: each
  // long table drawn in a redraw asks for the same fitting of all of them.
  var SETTLE_WAIT_MS = 100;
  var settling = [], settleAsked = 0;
  MK.afterDrawing = function (fn) {
    markBusy();
    if (!settling.length) settleAsked = Date.now();
    if (settling.indexOf(fn) < 0) settling.push(fn);
    nextTurn(settleDelay());
  };

  function answersOut() {
    return Object.keys(latest).some(function (id) { return latest[id].waiting > 0; });
  }

  // Milliseconds until the waiting pieces that read the layout should run.
  function settleDelay() {
    return answersOut() ? Math.max(1, settleAsked + SETTLE_WAIT_MS - Date.now()) : 1;
  }

  function run(fn) {
    try {
      fn();
    } catch (e) {
      reportError(e);
    }
  }

  function quickest() {
    var best = 0;
    var time = function (t) { return (t.key && took[t.key]) || 0; };
    for (var i = 1; i < tasks.length; i++) if (time(tasks[i]) < time(tasks[best])) best = i;
    return tasks.splice(best, 1)[0];
  }

  var pumping = false;
  function pump() {
    pumping = true;
    var start = Date.now();
    holdingValues(function () {
      while (tasks.length && Date.now() - start < TURN_MS) {
        var task = quickest(), began = Date.now();
        run(task.fn);
        if (task.key) took[task.key] = Date.now() - began;
      }
      // However long the turn took: they are quick, and in a turn of their own they would wait
      // for a paint of what they are about to change.
      if (!tasks.length && settling.length && settleDelay() <= 1) {
        var fns = settling;
        settling = [];
        fns.forEach(run);
      }
    });
    if (tasks.length) nextTurn(1);
    else if (settling.length) nextTurn(settleDelay());
    // A turn asked for by the drawing just done, which this one has done as well.
    else cancelTurn();
    pumping = false;
    updateReady();
  }

  // A widget is dimmed as loading only once its answer has taken a while: a quick redraw would
  // paint the dimmed state for a few milliseconds in between.
  var LOADING_MS = 150;
  function setLoading(w, on) {
    if (!w.el) return;
    if (w.loadingTimer) global.clearTimeout(w.loadingTimer);
    w.loadingTimer = null;
    if (!on) {
      if (w.el.classList.contains('mk-loading')) w.el.classList.remove('mk-loading');
      return;
    }
    w.loadingTimer = global.setTimeout(function () {
      w.loadingTimer = null;
      w.el.classList.add('mk-loading');
    }, LOADING_MS);
  }

  // Queues the widget's current statement; any earlier answer for it is ignored from now on.
  // Constraint overrides for every statement of a widget (like-for-like stores, for one); each
  // provider answers a list of constraint maps for the widget.
  var overrideProviders = [];
  MK.addOverrides = function (fn) { overrideProviders.push(fn); };

  // The bridge weaves in every constraint in force. A widget that shows the values of its own
  // dimensions keeps them all (the chosen ones highlighted), so its statements run with those
  // constraints left out.
  function overridesFor(w) {
    if (w.filtered === false) return [];
    var list = (w.own || []).filter(function (key) { return MK.values(key).length > 0; }).map(function (key) {
      return { Table: key, Stmt: dim(key).stmt, Data: [] };
    });
    overrideProviders.forEach(function (fn) { list = list.concat(fn(w) || []); });
    return list;
  }

  // The statements of one request: the widget's own parts (w.parts: () -> [{part, overrides}]),
  // or just the main one. Every part runs the widget's statement for that part.
  function partsOf(w) {
    var parts = w.parts ? w.parts() : null;
    return parts && parts.length ? parts : [{ part: 'main', overrides: [] }];
  }

  // The widget's statement for part p. The constraints the bridge weaves in beside the filters (the
  // part's and the widget's overrides) are known to MK.figures meanwhile, so that the statement
  // reads a source that has their columns too.
  function sqlFor(w, p, common) {
    woven = (p.overrides || []).concat(common);
    try {
      return w.sql(p);
    } finally {
      woven = [];
    }
  }

  // ---- answers kept for the page ------------------------------------------------------------

  // A widget's answers are kept with what they answered: its statements and the constraints each
  // ran under (so the same text under the same filters), and the state its drawing reads. When a
  // redraw would ask the same again, the kept answers serve: drawn again if the state changed (a
  // highlighted value, a sort), not even that if nothing did. An import in the meantime (a new row
  // in SrvImport) makes every kept answer old.
  var kept = {};     // widget id -> {key, rows (by part), drawn}
  var keptStamp = null;

  function importStamp() {
    var r = MK.runSync('select max(srvimp_id_impid) as v_n_last from SrvImport')[0] || [];
    return String(r[0]);
  }

  // The import is looked up once a request could be served from kept answers (a statement on the
  // window's thread otherwise run at every redraw), at most once per round of requests.
  var keptChecked = false;
  function checkKept() {
    keptChecked = true;
    var stamp = importStamp();
    if (stamp !== keptStamp) kept = {};
    keptStamp = stamp;
  }

  // What drawing reads besides the answers: the filters (highlights, unless the widget shows
  // none) and the page options.
  function drawingState(w) {
    return (w.highlights === false ? '' : stateText(filterState())) + MK.options.drawn();
  }

  // What a request asks: each part's statement and the constraints it runs under (none for a
  // statement the filters do not apply to).
  function requestKey(w, parts, stmts, common) {
    var filtered = w.filtered !== false;
    return JSON.stringify(parts.map(function (p, i) {
      checkMarker(stmts[i], filtered);
      return [p.part, stmts[i], filtered ? inForce((p.overrides || []).concat(common)) : []];
    }));
  }

  // Serves the request from the widget's kept answers when they answer the same; true if so.
  function fromKept(w, req) {
    var old = kept[w.id];
    if (!old || old.key !== req.key) return false;
    if (!keptChecked) {
      checkKept();
      old = kept[w.id];
      if (!old) return false;
    }
    if (old.drawn === req.drawn) {
      delete latest[w.id];
      setLoading(w, false);
      return true;
    }
    req.rows = old.rows;
    req.waiting = 0;
    latest[w.id] = req;
    MK.later(function () { draw(w.id, req); }, w.id);
    return true;
  }

  // Queues the widget's current statements (or draws its kept answers); any earlier answer for it
  // is ignored from now on.
  function request(w) {
    var parts = partsOf(w);
    var common = overridesFor(w);
    var stmts = parts.map(function (p) { return sqlFor(w, p, common); });
    if (!stmts[0]) {
      delete latest[w.id];
      delete kept[w.id];
      setLoading(w, false);
      return;
    }
    var seq = ++sequence;
    var req = { seq: seq, waiting: parts.length, rows: {}, key: requestKey(w, parts, stmts, common),
      drawn: drawingState(w) };
    if (fromKept(w, req)) return;
    latest[w.id] = req;
    setLoading(w, true);
    parts.forEach(function (p, i) {
      var signature = token + '|' + seq + '|' + w.id + '|' + p.part;
      var overrides = (p.overrides || []).concat(common);
      if (overrides.length) bridge.RunSqlStmtAsyncWith(signature, stmts[i], overrides);
      else bridge.RunSqlStmtAsync(signature, stmts[i]);
    });
  }

  // Registers a widget: {id, el (element or id), sql: (part) -> statement (with the marker unless
  // filtered is false), render: (rows, widget, rows by part), parts (optional, see partsOf),
  // own: dimension keys whose filters the widget's statement ignores (it highlights their values
  // instead), highlights: false when its drawing shows no filter values (a change of the filters
  // alone then leaves it as it is)}.
  MK.widget = function (def) {
    var w = def;
    if (typeof w.el === 'string') w.el = document.getElementById(w.el);
    widgets[w.id] = w;
    widgetOrder.push(w.id);
    if (started) MK.reload(w.id);
    return w;
  };

  // Runs the statement of one widget again (for example after a search text changed).
  MK.reload = function (id) {
    if (!bridge) return;
    markBusy();
    keptChecked = false;
    holdingValues(function () { request(widgets[id]); });
    updateReady();
  };

  // Drops every pending statement and runs all widgets again under the filters now in force.
  MK.refresh = function () {
    if (!bridge) return;
    markBusy();
    // Restarting the solver costs a few milliseconds: only when it still runs statements of ours.
    if (answersOut()) bridge.CancelAllStmts();
    latest = {};
    keptChecked = false;
    holdingValues(function () {
      widgetOrder.forEach(function (id) { request(widgets[id]); });
    });
    // The chips change with the drawing of the answers, in its layout and paint, rather than in
    // a paint of their own while the statements run.
    MK.afterDrawing(renderFilterBar);
    updateReady();
  };

  // Modules that add controls to the page shell (period picker, saved views) hook in here:
  // shell hooks run once the shell is built, filter-bar hooks each time the bar is redrawn.
  var shellHooks = [], barHooks = [];
  MK.onShell = function (fn) { shellHooks.push(fn); };
  MK.onFilterBar = function (fn) { barHooks.push(fn); };

  var filterListeners = [];
  MK.onFiltersChanged = function (fn) { filterListeners.push(fn); };

  MK.filtersChanged = filtersChanged;
  MK.act = act;
  function filtersChanged() {
    filterListeners.forEach(function (fn) { fn(); });
    MK.refresh();
  }

  // ---- readiness ---------------------------------------------------------------------------

  // Headless rendering waits for window.marlekReady; it is false while any widget waits for
  // its answer. window.marlekPending() names those widgets, window.marlekErrors collects
  // script errors, for the renderer's diagnostics.
  global.marlekReady = false;
  global.marlekErrors = errors;
  global.marlekPending = function () { return Object.keys(latest); };
  // The statements the widgets run now (before the filters are woven in), for measurements.
  // With lines set, the statements as they read the item lines, for comparing both paths.
  global.marlekStatements = function (lines) {
    linesOnly = !!lines;
    try {
      return widgetOrder.map(function (id) {
        var w = widgets[id];
        return sqlFor(w, partsOf(w)[0], overridesFor(w));
      }).filter(Boolean);
    } finally {
      linesOnly = false;
    }
  };

  function markBusy() {
    if (!global.marlekReady) return;
    global.marlekReady = false;
    document.documentElement.classList.remove('mk-ready');
  }

  function busy() {
    return Object.keys(latest).length > 0 || tasks.length > 0 || settling.length > 0;
  }

  function updateReady() {
    if (!started || busy()) return;
    global.marlekReady = true;
    document.documentElement.classList.add('mk-ready');
  }

  function reportError(e) {
    errors.push(String(e && e.stack ? e.message + ' ' + e.stack : e));
    if (global.console) global.console.error(String(e && e.message ? e.message : e));
  }

  global.addEventListener('error', function (ev) {
    errors.push(ev.message + ' (' + ev.filename + ':' + ev.lineno + ')');
  });

  // ---- page shell --------------------------------------------------------------------------

  MK.pages = [
    { n: 1, key: 'navOverview' },
    { n: 2, key: 'navItems' },
    { n: 3, key: 'navStaff' },
    { n: 4, key: 'navReceipts' },
    { n: 5, key: 'navImports' }
  ];

  MK.go = function (n) {
    if (bridge) bridge.ChangePage(n);
  };

  // The session's name: the host sets it on the bridge object (a property of the registered
  // object); the window title carries it too, but a page cannot read that.
  MK.sessionName = function () {
    var name = bridge && typeof bridge.sessionName === 'string' ? bridge.sessionName : '';
    return name;
  };

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  MK.el = el;

  function buildHeader(page) {
    var header = el('header', 'mk-header');
    var brand = el('div', 'mk-brand');
    var logo = el('img', 'mk-logo');
    logo.src = 'mk/logo.svg';
    logo.alt = '';
    brand.appendChild(logo);
    brand.appendChild(el('span', 'mk-brand-name', MK.t('appName')));
    header.appendChild(brand);

    var nav = el('nav', 'mk-nav');
    MK.pages.forEach(function (p) {
      var a = el('a', 'mk-tab' + (p.n === page ? ' mk-tab-active' : ''), MK.t(p.key));
      a.href = '#';
      a.setAttribute('data-page', String(p.n));
      a.addEventListener('click', function (ev) {
        ev.preventDefault();
        if (p.n !== page) MK.go(p.n);
      });
      nav.appendChild(a);
    });
    header.appendChild(nav);

    var back = el('a', 'mk-sessions', MK.t('navSessions'));
    back.href = '#';
    back.title = MK.t('navSessionsHint');
    back.addEventListener('click', function (ev) {
      ev.preventDefault();
      MK.go(0);
    });
    header.appendChild(back);
    return header;
  }

  function buildFilterBar() {
    var bar = el('div', 'mk-filterbar');
    bar.id = 'mk-filterbar';
    bar.appendChild(el('span', 'mk-filterbar-title', MK.t('filters')));
    var chips = el('div', 'mk-chips');
    chips.addEventListener('click', function (ev) {
      var x = ev.target.closest ? ev.target.closest('.mk-chip-x') : null;
      if (x) MK.removeFilter(x.parentNode.getAttribute('data-dim'));
    });
    bar.appendChild(chips);
    var actions = el('div', 'mk-filter-actions');
    [['undo', 'undoHint', MK.undo], ['redo', 'redoHint', MK.redo], ['clearAll', 'clearAllHint', MK.clearFilters]]
      .forEach(function (b) {
        var button = el('button', 'mk-btn mk-btn-' + b[0].replace('All', ''), MK.t(b[0]));
        button.title = MK.t(b[1]);
        button.addEventListener('click', b[2]);
        actions.appendChild(button);
      });
    bar.appendChild(actions);
    return bar;
  }

  function buildPrintHeader(title) {
    var box = el('div', 'mk-print-header');
    box.appendChild(el('div', 'mk-print-title', MK.t('appName') + ' · ' + title));
    box.appendChild(el('div', 'mk-print-session'));
    box.appendChild(el('div', 'mk-print-period'));
    box.appendChild(el('div', 'mk-print-filters'));
    return box;
  }

  // The navigation and the filter bar stay at the top while the page scrolls; table headers stick
  // right under them, so their offset follows the bar's height (chips may wrap to more lines).
  function placeStickyHeaders() {
    var top = document.querySelector('.mk-top');
    var style = document.getElementById('mk-sticky');
    if (!top || !style) return;
    var text = '.mk-table th { top: ' + top.offsetHeight + 'px; } .mk-side { top: ' + (top.offsetHeight + 16) + 'px; }';
    if (style.textContent !== text) style.textContent = text;
  }

  // Shrinks the text of el until it fits its box (down to minPx), so a large figure is never cut.
  MK.fitText = function (node, minPx) {
    if (node.style.fontSize) node.style.fontSize = '';
    var size = parseFloat(global.getComputedStyle(node).fontSize) || 24;
    var min = minPx || 12;
    while (node.scrollWidth > node.clientWidth + 1 && size > min) {
      size -= 1;
      node.style.fontSize = size + 'px';
    }
  };

  function refit() {
    placeStickyHeaders();
    Array.prototype.forEach.call(document.querySelectorAll('[data-fit]'), function (node) { MK.fitText(node); });
  }

  // Chips for the active filters, the state of the undo button and the print header.
  function renderFilterBar() {
    var bar = document.getElementById('mk-filterbar');
    if (!bar) return;
    var chips = bar.querySelector('.mk-chips');
    var active = MK.activeFilters();
    var html = active.length ? active.map(chipHtml).join('') :
      '<span class="mk-chips-empty">' + MK.html(MK.t('noFilters')) + '</span>';
    // Chips written again only when they changed: the bar is laid out anew for any change.
    if (chips.$mkShown !== html) chips.innerHTML = html;
    chips.$mkShown = html;
    barHooks.forEach(function (fn) { fn(bar, active); });
    bar.querySelector('.mk-btn-undo').disabled = !MK.canUndo();
    bar.querySelector('.mk-btn-redo').disabled = !MK.canRedo();
    bar.querySelector('.mk-btn-clear').disabled = !active.length;
    placeStickyHeaders();

    var printFilters = document.querySelector('.mk-print-filters');
    if (printFilters) {
      printFilters.textContent = MK.t('activeFilters') + ': ' + (active.length ? active.map(function (f) {
        return f.title + ' = ' + f.labels.join(', ');
      }).join('; ') : MK.t('none'));
    }
  }

  function chipHtml(f) {
    return '<span class="mk-chip" data-dim="' + MK.html(f.key) + '" title="' + MK.html(f.labels.join(', ')) + '">' +
      '<span class="mk-chip-dim">' + MK.html(f.title) + '</span><span class="mk-chip-values">' +
      MK.html(chipText(f.labels)) + '</span><button class="mk-chip-x" title="' + MK.html(MK.t('removeFilter')) +
      '">\u00d7</button></span>';
  }

  function chipText(labels) {
    if (labels.length <= 2) return labels.join(', ');
    return labels.slice(0, 2).join(', ') + ' ' + MK.t('more', labels.length - 2);
  }

  // Builds the shell of page n around the element #mk-main and starts the widgets.
  MK.start = function (page, titleKey) {
    var title = MK.t(titleKey);
    document.title = title;
    document.documentElement.lang = lang;
    var main = document.getElementById('mk-main');
    var body = document.body;
    var top = el('div', 'mk-top');
    top.appendChild(buildHeader(page));
    top.appendChild(buildFilterBar());
    body.insertBefore(top, main);
    body.insertBefore(buildPrintHeader(title), top);
    var sticky = el('style');
    sticky.id = 'mk-sticky';
    document.head.appendChild(sticky);
    Array.prototype.forEach.call(document.querySelectorAll('[data-t]'), function (node) {
      node.textContent = MK.t(node.getAttribute('data-t'));
    });
    Array.prototype.forEach.call(document.querySelectorAll('[data-t-placeholder]'), function (node) {
      node.placeholder = MK.t(node.getAttribute('data-t-placeholder'));
    });
    var name = MK.sessionName();
    document.querySelector('.mk-print-session').textContent = name ? MK.t('session') + ': ' + name : '';
    document.querySelector('.mk-print-title').setAttribute('data-printed',
      MK.t('printed') + ' ' + new Date().toLocaleString(MK.locale));
    global.addEventListener('resize', refit);
    // Paper has its own widths and figure sizes.
    document.addEventListener('marlekmedia', refit);
    started = true;
    MK.page = page;
    shellHooks.forEach(function (fn) { fn(page); });
    if (!bridge) {
      var note = el('div', 'mk-nobridge', MK.t('noBridge'));
      main.insertBefore(note, main.firstChild);
      global.marlekReady = true;
      return;
    }
    var period = MK.dataPeriod ? MK.dataPeriod() : '';
    document.querySelector('.mk-print-period').textContent = period ? MK.t('dataPeriod') + ': ' + period : '';
    loadHistory();
    document.addEventListener('keydown', onKey);
    bridge.StmtSolved.connect(onSolved);
    bridge.StmtFailed.connect(onFailed);
    // The statements go out in a turn after the one that read the page's scripts and built its
    // shell, which is long enough on its own.
    MK.later(MK.refresh);
  };

  MK.reportError = reportError;
})(window);
