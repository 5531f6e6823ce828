/* Marlek Analytics report pages: the period, its comparison periods and like-for-like stores.
 *
 * The period is a filter like the others (a chip, undoable, kept with the session): a range
 * constraint on the day. Presets count back from the session's last day with data, not from the
 * computer's clock. A period is cut to the days with data. A period that fills a calendar unit
 * (week, month, quarter, year; to date where the data ends inside it) is compared with the unit
 * before and the same unit a year earlier, day for day; any other run of days with as many days
 * just before and the same weekdays a year earlier. Each comparison counts only where the data
 * covers it.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;
  var DIM = MK.dims.period;

  MK.texts({
    period: ['Period', 'Период'],
    periodAll: ['All data', 'Все данные'],
    periodHint: ['Choose the days the pages show', 'Выбрать дни, которые показывают страницы'],
    presetToday: ['Today', 'Сегодня'],
    presetYesterday: ['Yesterday', 'Вчера'],
    presetThisWeek: ['This week', 'Эта неделя'],
    presetLastWeek: ['Last week', 'Прошлая неделя'],
    presetThisMonth: ['This month', 'Этот месяц'],
    presetLastMonth: ['Last month', 'Прошлый месяц'],
    presetThisQuarter: ['This quarter', 'Этот квартал'],
    presetThisYear: ['This year', 'Этот год'],
    presetLast7: ['Last 7 days', 'Последние 7 дней'],
    presetLast30: ['Last 30 days', 'Последние 30 дней'],
    presetLast365: ['Last 365 days', 'Последние 365 дней'],
    presetNote: ['Counted back from the last day with data, {0}.', 'Отсчёт от последнего дня с данными, {0}.'],
    customRange: ['Custom range', 'Свой период'],
    customFrom: ['From', 'С'],
    customTo: ['to', 'по'],
    customApply: ['Apply', 'Применить'],
    datePlaceholder: ['YYYY-MM-DD', 'ДД.ММ.ГГГГ'],
    dateInvalid: ['Enter both days as YYYY-MM-DD or DD.MM.YYYY.', 'Введите оба дня как ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.'],
    dateOrder: ['The first day is after the last one.', 'Первый день позже последнего.'],
    periodDataEnds: ['(data ends {0})', '(данные по {0})'],
    periodDataStarts: ['(data starts {0})', '(данные с {0})'],
    periodNoData: ['(no data)', '(нет данных)'],
    noDataYet: ['The session holds no sales yet.', 'В сессии пока нет продаж.'],
    lfl: ['Like-for-like', 'Сопоставимые магазины'],
    lflHint: ['Only stores with sales in the period and in each comparison period',
      'Только магазины с продажами и в периоде, и в каждом периоде сравнения'],
    lflCount: ['{0} of {1} stores', '{0} из {1} маг.'],
    lflNone: ['no store has sales in every compared period', 'ни у одного магазина нет продаж во всех периодах'],
    lflPrint: ['Like-for-like stores: {0}', 'Сопоставимые магазины: {0}']
  });

  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function iso(d) { return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()); }
  function date(s) { return MK.parseDate(s); }
  function addDays(s, n) {
    var d = date(s);
    d.setDate(d.getDate() + n);
    return iso(d);
  }
  // Whole days from a to b (local midnights; rounding absorbs a daylight-saving hour).
  function daysBetween(a, b) { return Math.round((date(b) - date(a)) / 864e5); }
  function shiftMonths(s, n) {
    var d = date(s);
    var first = new Date(d.getFullYear(), d.getMonth() + n, 1);
    var last = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
    return iso(new Date(first.getFullYear(), first.getMonth(), Math.min(d.getDate(), last)));
  }
  function monthStart(s) { return s.slice(0, 8) + '01'; }
  function monthEnd(s) { return addDays(shiftMonths(monthStart(s), 1), -1); }
  function weekStart(s) { return addDays(s, -((date(s).getDay() + 6) % 7)); }

  // The calendar units a period can fill, the smallest first: a run of days that starts a unit
  // and reaches the data's last day within it is that unit to date (the stored period does not
  // say which preset picked it; the smallest unit keeps both comparisons).
  var UNITS = [
    { unit: 'week', days: 7, start: weekStart },
    { unit: 'month', months: 1, start: monthStart },
    { unit: 'quarter', months: 3, start: function (s) {
      return s.slice(0, 5) + pad(Math.floor((Number(s.slice(5, 7)) - 1) / 3) * 3 + 1) + '-01';
    } },
    { unit: 'year', months: 12, start: function (s) { return s.slice(0, 5) + '01-01'; } }
  ];
  // A year earlier, by weekday: Mondays meet Mondays.
  var WEEKS_A_YEAR = 364;

  function unitEnd(u, start) { return u.days ? addDays(start, u.days - 1) : addDays(shiftMonths(start, u.months), -1); }

  // The calendar unit of the chosen range r, cut to c: the unit r is exactly, else the smallest
  // that holds c and whose first day (or the data's) and last day (or the data's) r reaches.
  function unitOf(r, c, d) {
    var i, u, s, e;
    for (i = 0; i < UNITS.length; i++) {
      u = UNITS[i];
      s = u.start(r.from);
      if (r.from === s && r.to === unitEnd(u, s)) return { u: u, start: s, end: r.to };
    }
    for (i = 0; i < UNITS.length; i++) {
      u = UNITS[i];
      s = u.start(c.from);
      e = unitEnd(u, s);
      var reachesStart = r.from <= s || (!!d && r.from <= d.from);
      var reachesEnd = r.to >= e || (!!d && r.to >= d.to);
      if (c.to <= e && reachesStart && reachesEnd) return { u: u, start: s, end: e };
    }
    return null;
  }

  // c moved back by n of a unit's months (or days): the same day numbers, capped at a shorter
  // month's end; a unit's last day goes to the last day of the unit it meets.
  function back(found, c, months, days) {
    if (days) return { from: addDays(c.from, -days), to: addDays(c.to, -days) };
    var start = shiftMonths(found.start, -months);
    var to = c.to === found.end ? unitEnd(found.u, start) : shiftMonths(c.to, -months);
    return { from: shiftMonths(c.from, -months), to: to, key: start };
  }

  function shapeOf(r, d) {
    var c = MK.period.cut(r, d);
    if (!c) return null;
    var found = unitOf(r, c, d);
    var n = daysBetween(c.from, c.to) + 1;
    var list;
    if (!found) {
      list = [
        { part: 'prev', range: { from: addDays(c.from, -n), to: addDays(c.from, -1) }, unit: null },
        { part: 'year', range: { from: addDays(c.from, -WEEKS_A_YEAR), to: addDays(c.to, -WEEKS_A_YEAR) }, unit: null }
      ];
    } else {
      var u = found.u;
      var prev = back(found, c, u.months, u.days), year = back(found, c, 12, u.days && WEEKS_A_YEAR);
      list = [{ part: 'prev', range: prev, unit: u.unit }];
      // A year's previous unit is the year before: compared once.
      if (u.unit !== 'year') list.push({ part: 'year', range: year, unit: u.unit });
    }
    var whole = !!found && c.from === found.start && c.to === found.end;
    list.forEach(function (x) {
      x.key = x.range.key || x.range.from;
      x.range = { from: x.range.from, to: x.range.to };
      x.whole = whole;
      x.days = n;
    });
    return { range: c, unit: found ? found.u.unit : null, whole: whole, list: list };
  }

  function compared(r, part) {
    var s = shapeOf(r, MK.period.data());
    if (!s) return null;
    var hit = s.list.filter(function (x) { return x.part === part; })[0] || s.list[0];
    return hit.range;
  }

  // What the session's data answers, until an import adds to it.
  var kept = { data: MK.cache({ until: ['import'] }), lfl: MK.cache({ until: ['import'] }),
    stores: MK.cache({ until: ['import'] }) };

  // A text typed by the user as a day: yyyy-mm-dd or dd.mm.yyyy, and a real date.
  function parseDay(text) {
    var t = String(text || '').replace(/^\s+|\s+$/g, '');
    var m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t) || null;
    var y, mo, d;
    if (m) { y = +m[1]; mo = +m[2]; d = +m[3]; } else {
      m = /^(\d{1,2})\.(\d{1,2})\.(\d{4})$/.exec(t);
      if (!m) return null;
      y = +m[3]; mo = +m[2]; d = +m[1];
    }
    var dt = new Date(y, mo - 1, d);
    return dt.getFullYear() === y && dt.getMonth() === mo - 1 && dt.getDate() === d ? iso(dt) : null;
  }

  MK.period = {
    iso: iso,
    addDays: addDays,
    daysBetween: daysBetween,
    shiftMonths: shiftMonths,
    weekStart: weekStart,
    parseDay: parseDay,

    // First and last day with data, or null for a session without documents.
    data: function () {
      return kept.data.get('data', function () {
        // Each bound on its own is read from the index; both in one select would scan every document
        // on the window's thread.
        var r = MK.runSync('select (select min(doc_dt_date) from Documents), (select max(doc_dt_date) from Documents)')[0] || [];
        return r[0] ? { from: String(r[0]).slice(0, 10), to: String(r[1]).slice(0, 10) } : null;
      });
    },

    // The period in force as {from, to}, or null.
    current: function () {
      var v = MK.values('period');
      return v.length === 2 ? { from: v[0], to: v[1] } : null;
    },

    constraint: function (r) {
      return { Table: 'period', Stmt: DIM.stmt, Data: [r.from, r.to], Range: true };
    },

    // Puts a period in force as one action of the filter history (one undoable step); the same
    // period again changes nothing.
    set: function (from, to) {
      if (bridge) MK.setFilter('period', [from, to]);
    },

    clear: function () {
      if (MK.period.current()) MK.removeFilter('period');
    },

    days: function (r) { return daysBetween(r.from, r.to) + 1; },

    // The period cut to the days with data, or null when it holds none of them.
    cut: function (r, d) {
      var data = d === undefined ? MK.period.data() : d;
      if (!data) return { from: r.from, to: r.to };
      var c = { from: r.from < data.from ? data.from : r.from, to: r.to > data.to ? data.to : r.to };
      return c.from <= c.to ? c : null;
    },

    // Where the data cuts the period, as the header says it ('' where it does not).
    note: function (r) {
      var c = MK.period.cut(r);
      if (!c) return MK.t('periodNoData');
      return c.to < r.to ? MK.t('periodDataEnds', MK.fmt.date(c.to, false)) :
        c.from > r.from ? MK.t('periodDataStarts', MK.fmt.date(c.from, false)) : '';
    },
    // The period by the days with data, and where the data cuts it.
    name: function (r) {
      var c = MK.period.cut(r) || r, note = MK.period.note(r);
      return MK.fmt.dateRange(c.from, c.to) + (note ? ' ' + note : '');
    },

    // What the period is compared with: {range (the period cut to the data), unit (a calendar
    // unit it fills, or null for a run of days), whole (it fills all of that unit), list: [{part,
    // range, unit, key (the compared unit's first day), whole, days}]}.
    shape: function (r, d) {
      return shapeOf(r, d === undefined ? MK.period.data() : d);
    },
    previous: function (r) { return compared(r, 'prev'); },
    yearAgo: function (r) { return compared(r, 'year'); },
    // Whether the data reaches over the whole range.
    covered: function (r) {
      var d = MK.period.data();
      return !!d && r.from >= d.from && r.to <= d.to;
    },

    // The presets as [{key, from, to}], counted back from the last day with data.
    presets: function () {
      var d = MK.period.data();
      if (!d) return [];
      var L = d.to;
      var q = Math.floor((date(L).getMonth()) / 3) * 3;
      var lastMonth = shiftMonths(monthStart(L), -1);
      return [
        { key: 'presetToday', from: L, to: L },
        { key: 'presetYesterday', from: addDays(L, -1), to: addDays(L, -1) },
        { key: 'presetThisWeek', from: weekStart(L), to: L },
        { key: 'presetLastWeek', from: addDays(weekStart(L), -7), to: addDays(weekStart(L), -1) },
        { key: 'presetThisMonth', from: monthStart(L), to: L },
        { key: 'presetLastMonth', from: lastMonth, to: monthEnd(lastMonth) },
        { key: 'presetThisQuarter', from: L.slice(0, 5) + pad(q + 1) + '-01', to: L },
        { key: 'presetThisYear', from: L.slice(0, 5) + '01-01', to: L },
        { key: 'presetLast7', from: addDays(L, -6), to: L },
        { key: 'presetLast30', from: addDays(L, -29), to: L },
        { key: 'presetLast365', from: addDays(L, -364), to: L }
      ];
    }
  };

  // ---- like-for-like stores ------------------------------------------------------------------

  // Walked as day numbers: the text of the day after 9999-12-31 would sort before it.
  function daysOf(r) {
    var out = [];
    for (var n = MK.time.dayNumber(r.from), end = MK.time.dayNumber(r.to); n <= end; n++) out.push(MK.time.fromDayNumber(n));
    return out;
  }

  // The ranges compared with the period: those the data covers.
  MK.period.comparisons = function (r) {
    var s = MK.period.shape(r);
    return s ? s.list.map(function (x) { return x.range; }).filter(MK.period.covered) : [];
  };

  // Stores with sales in the period and in every covered comparison period; null when the
  // switch is off or there is nothing to compare.
  MK.period.lflStores = function () {
    var r = MK.period.current();
    if (!r || !MK.options.get('compare.lfl', false)) return null;
    var cut = MK.period.cut(r);
    if (!cut) return null;
    var ranges = [cut].concat(MK.period.comparisons(r));
    if (ranges.length < 2) return null;
    var key = ranges.map(function (x) { return x.from + x.to; }).join('|');
    return kept.lfl.get(key, function () {
      // Store by store, day by day through the index of day and store (days are stored as
      // yyyy-mm-dd): the first receipt of a range answers, where reading every receipt of the
      // ranges held the window for tens of milliseconds.
      return MK.runSync('select str_id_strid from Stores where ' + ranges.map(function (x) {
        return 'exists (select 1 from Documents where doc_id_strid = str_id_strid and doc_dt_date in (' +
          MK.sql.list(daysOf(x)) + '))';
      }).join(' and ') + ' order by str_id_strid').map(function (row) { return row[0]; });
    });
  };

  // The number of stores of the session.
  MK.period.allStores = function () {
    return kept.stores.get('count', function () { return Number((MK.runSync('select count(*) from Stores')[0] || [0])[0]); });
  };

  // Every filtered statement under the switch: one more constraint on the store. No store id is
  // the empty text, so an empty set matches nothing, as it should.
  MK.options.throughStatements('compare.lfl');
  MK.addOverrides(function () {
    var stores = MK.period.lflStores();
    // Every store comparable: nothing to leave out, and statements stay as fast as without.
    if (!stores || stores.length >= MK.period.allStores()) return [];
    return [{ Table: 'lfl', Stmt: MK.dims.store.stmt, Data: stores.length ? stores : [''] }];
  });
})(window);
