/* Imports: the history of imported files and how the calendar is covered by sales. */
(function () {
  'use strict';

  MK.texts({
    kpiFiles: ['Files imported', 'Загружено файлов'],
    kpiDocs: ['Documents in the session', 'Документов в сессии'],
    kpiSpan: ['Calendar', 'Календарь'],
    kpiGaps: ['Days without sales', 'Дней без продаж'],
    lastImport: ['last {0}', 'последний {0}'],
    daysWord: ['{0} days', '{0} дн.'],
    gapsNote: ['of {0} days', 'из {0} дн.'],
    gapsFilteredNote: ['of {0} days the filters let through', 'из {0} дн., отобранных фильтрами'],
    coverageTitle: ['Calendar coverage', 'Покрытие календаря'],
    coverageNote: ['Every day of the imported period.', 'Все дни загруженного периода.'],
    coverageHint: ['Click a day to filter on it.', 'Щелчок по дню — фильтр по этому дню.'],
    coverageMonthsNote: ['Every month of the imported period: the share of its days with sales. Years without sales are folded.',
      'Все месяцы загруженного периода: доля дней с продажами. Годы без продаж свёрнуты.'],
    coverageMonthsHint: ['Click a month to filter on it.', 'Щелчок по месяцу — фильтр по этому месяцу.'],
    monthDays: ['sales on {0} of {1} days', 'продажи в {0} из {1} дн.'],
    yearsWithout: ['{0}: no sales', '{0}: нет продаж'],
    legendSales: ['days with sales', 'дни с продажами'],
    legendNoSales: ['days without sales', 'дни без продаж'],
    legendOut: ['days left out by the filters', 'дни, исключённые фильтрами'],
    dayFilteredOut: ['left out by the filters', 'исключён фильтрами'],
    historyTitle: ['Import history', 'История загрузок'],
    historyHint: ['One row per imported file, newest first. Not affected by the filters.',
      'Одна строка на загруженный файл, сначала новые. Фильтры на неё не действуют.'],
    colFile: ['File', 'Файл'],
    colStarted: ['Started', 'Начало'],
    colDuration: ['Duration', 'Длительность'],
    colDocs: ['Documents', 'Документы'],
    colLeftOut: ['Left out', 'Пропущено'],
    colLeftOutSum: ['Left-out receipts total', 'Сумма пропущенных чеков'],
    sumNotRecorded: ['sum not recorded', 'сумма не записана'],
    colWhy: ['Why', 'Причины'],
    why_type: ['{0} of an unknown type', '{0} неизвестного типа'],
    why_fields: ['{0} with too few fields', '{0} со слишком малым числом полей'],
    why_figure: ['{0} with a figure that is not a finite number', '{0} с числом, не являющимся конечным'],
    why_sum: ['{0} receipt whose sum is not a positive number|{0} receipts whose sum is not a positive number',
      '{0} чек с суммой не больше нуля|{0} чека с суммой не больше нуля|{0} чеков с суммой не больше нуля'],
    why_datetime: ['{0} with a date or time that is not valid', '{0} с недопустимой датой или временем'],
    why_opening: ['{0} receipt without its opening record|{0} receipts without their opening record',
      '{0} чек без записи об открытии|{0} чека без записи об открытии|{0} чеков без записи об открытии'],
    why_document: ['{0} item line without its receipt|{0} item lines without their receipt',
      '{0} строка товара без чека|{0} строки товаров без чека|{0} строк товаров без чека'],
    why_early: ['{0} item line timed before its receipt was opened|{0} item lines timed before their receipt was opened',
      '{0} строка товара раньше открытия чека|{0} строки товаров раньше открытия чека|{0} строк товаров раньше открытия чека'],
    why_already: ['{0} already in the session', '{0} уже в сессии'],
    why_long: ['{0} record on a line too long to read (over 5000 characters)|' +
      '{0} records on a line too long to read (over 5000 characters)',
    '{0} запись в строке, слишком длинной для чтения (более 5000 символов)|' +
      '{0} записи в строке, слишком длинной для чтения (более 5000 символов)|' +
      '{0} записей в строке, слишком длинной для чтения (более 5000 символов)'],
    seconds: ['{0} s', '{0} с'],
    noImports: ['Nothing has been imported into this session yet.', 'В эту сессию ещё ничего не загружено.']
  });

  function isoDateTime(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})/.exec(text || '');
    return m ? new Date(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]) : null;
  }

  function dateTime(text) {
    var d = isoDateTime(text);
    return d ? MK.dateText(d, { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }) : text;
  }

  // A chain imports thousands of files: the history is read a page at a time.
  var HISTORY_PAGE = 100;
  var historyLimit = HISTORY_PAGE;

  // Sessions imported before the left-out records were counted have no table for them, those
  // imported before their sums were recorded no sums (a file's receipts left out for their total
  // then have a sum of NULL).
  var kept = MK.leftOutKept();
  var ofFile = ' from SrvLeftOut where slo_id_impid = srvimp_id_impid';
  var ofSums = ofFile + " and slo_s_reason = 'sum'";
  // Written when asked, in the dialect of the session then open.
  function leftOutColumns() {
    return kept.counts ?
      ', (select ' + MK.sql.sumOrZero('slo_n_count') + ofFile + ') as left_n_out, ' +
      '(select ' + MK.sql.joined("slo_s_reason || ':' || slo_n_count", 'slo_s_reason') + ofFile + ') as why, ' +
      (kept.sums ? '(select ' + MK.sql.sumOrZero('slo_n_sum') + ofSums + ') as left_n_sum, ' : '0 as left_n_sum, ') +
      '(select count(*)' + ofSums + ') as left_n_sumrows, ' +
      '(select count(*)' + ofSums + (kept.sums ? ' and slo_n_sum is null' : '') + ') as left_n_unrecorded' :
      ", 0 as left_n_out, '' as why, 0 as left_n_sum, 0 as left_n_sumrows, 0 as left_n_unrecorded";
  }
  // The Total row's figures are those of every file, not only of the rows shown.
  var sumsOf = " from SrvLeftOut where slo_s_reason = 'sum'";
  function totalColumns() {
    return kept.counts ? ', (select ' + MK.sql.sumOrZero('slo_n_count') + ' from SrvLeftOut) as all_n_out, ' +
      (kept.sums ? '(select ' + MK.sql.sumOrZero('slo_n_sum') + sumsOf + ')' : '0') + ' as all_n_sum, ' +
      '(select count(*)' + sumsOf + (kept.sums ? ' and slo_n_sum is null' : '') + ') as all_n_unrecorded, ' +
      '(select count(*)' + sumsOf + ') as all_n_sumrows' :
      ', 0 as all_n_out, 0 as all_n_sum, 0 as all_n_unrecorded, 0 as all_n_sumrows';
  }

  // The receipts a file lost for their total: their sum, or that it was not recorded.
  function leftOutSum(sum, rows, unrecorded) {
    if (!rows) return null;
    return unrecorded >= rows ? MK.t('sumNotRecorded') : sum;
  }

  function moneyOrText(v) { return typeof v === 'number' ? MK.fmt.money(v) : v || ''; }

  function why(text) {
    return (text || '').split(',').filter(Boolean).map(function (part) {
      var pair = part.split(':');
      return MK.tn('why_' + pair[0], +pair[1], MK.fmt.num(+pair[1]));
    }).join('; ');
  }

  // The rows in view come in the order of the index on the start time; the count and the totals
  // are read apart, over every file, so neither sorts the whole history on each draw.
  var HISTORY_PARTS = [{ part: 'main', overrides: [] }, { part: 'summary', overrides: [] }];

  function historySql(p) {
    if (p.part === 'summary') {
      return 'select count(*) as v_n_files, (select count(*) from Documents) as all_n_docs, ' +
        MK.sql.sumOrZero(MK.sql.seconds('srvimp_dt_stop') + ' - ' + MK.sql.seconds('srvimp_dt_start')) + ' as v_n_seconds, ' +
        MK.sql.sumOrZero('srvimp_n_succ_docs') + ' as all_n_succ' + totalColumns() + ' from SrvImport';
    }
    return 'select srvimp_s_filename, srvimp_dt_start, srvimp_dt_stop, srvimp_n_succ_docs' + leftOutColumns() +
      ' from SrvImport order by srvimp_dt_start desc, srvimp_id_impid desc' + (p.whole ? '' : ' limit ' + historyLimit);
  }

  MK.widget({
    id: 'history', el: 'card-history', filtered: false, highlights: false,
    parts: function () { return HISTORY_PARTS; },
    sql: historySql,
    render: function (rows, w, byPart) {
      var summary = byPart.summary[0] || [0, 0, 0, 0, 0, 0, 0, 0];
      var files = summary[0], docs = summary[1];
      MK.table(document.getElementById('history'), [
        { title: MK.t('colFile'), get: function (r) { return r[0]; }, cls: 'mk-code' },
        { title: MK.t('colStarted'), get: function (r) { return r[1]; }, format: dateTime },
        { title: MK.t('colDuration'), get: function (r) {
          var a = isoDateTime(r[1]), b = isoDateTime(r[2]);
          return a && b ? (b - a) / 1000 : 0;
        }, format: function (v) { return MK.t('seconds', MK.fmt.num(v)); }, num: true,
        total: function () { return summary[2]; } },
        { title: MK.t('colDocs'), get: function (r) { return r[3]; }, format: MK.fmt.num, num: true,
          total: function () { return summary[3]; } },
        { title: MK.t('colLeftOut'), get: function (r) { return r[4]; }, format: MK.fmt.num, num: true,
          total: function () { return summary[4]; } },
        { title: MK.t('colLeftOutSum'), get: function (r) { return leftOutSum(r[6], r[7], r[8]); }, format: moneyOrText,
          num: true, total: function () { return leftOutSum(summary[5], summary[7], summary[6]); } },
        { title: MK.t('colWhy'), get: function (r) { return why(r[5]); }, wrap: true }
      ], rows, { empty: MK.t('noImports'), total: files, whole: function () { return MK.wholeRows('history'); },
        more: files > rows.length ? function () { historyLimit += HISTORY_PAGE; MK.reload('history'); } : null });
      MK.setKpis([
        { id: 'files', value: MK.fmt.num(files), note: files && rows.length ? MK.t('lastImport', dateTime(rows[0][1])) : '' },
        { id: 'docs', value: MK.fmt.num(docs) }
      ]);
    }
  });

  // Up to this many days the calendar shows every day; a longer one shows months per year, with
  // runs of years without sales folded into one line, so its size follows the data, not the span.
  var DAY_GRID_DAYS = 400;

  function pad(n) { return (n < 10 ? '0' : '') + n; }

  function daysInMonth(year, month) { return new Date(year, month + 1, 0).getDate(); }

  function dayClass(iso, sales, passes) {
    if (!passes(iso)) return 'mk-day-out';
    return sales ? 'mk-day-sales' : 'mk-day-zero';
  }

  function monthGrid(year, month, c, days, chosen, passes) {
    var first = new Date(year, month, 1);
    var count = daysInMonth(year, month);
    var lead = (first.getDay() + 6) % 7;
    var html = '<div class="mk-month"><div class="mk-month-name">' +
      MK.html(MK.dateText(first, { month: 'long', year: 'numeric' })) + '</div><table><tr>';
    for (var w = 1; w <= 7; w++) html += '<th>' + MK.html(MK.fmt.weekday(w % 7).slice(0, 2)) + '</th>';
    html += '</tr><tr>';
    for (var i = 0; i < lead; i++) html += '<td></td>';
    for (var d = 1; d <= count; d++) {
      var iso = year + '-' + pad(month + 1) + '-' + pad(d);
      var inside = iso >= c.first && iso <= c.last;
      var info = days[iso];
      var cls = !inside ? 'mk-day-none' : dayClass(iso, info, passes);
      var tip = !inside ? '' : MK.fmt.date(iso) + ': ' + (cls === 'mk-day-out' ? MK.t('dayFilteredOut')
        : info ? MK.fmt.money(info[1]) : MK.t('legendNoSales'));
      html += '<td class="mk-day ' + cls + (chosen[iso] ? ' mk-sel' : '') + '"' +
        (inside ? ' data-day="' + iso + '" title="' + MK.html(tip) + '"' : '') + '>' + d + '</td>';
      if ((lead + d) % 7 === 0 && d < count) html += '</tr><tr>';
    }
    return html + '</tr></table></div>';
  }

  function dayCalendar(rows, c) {
    var days = {};
    rows.forEach(function (r) { days[r[0]] = r; });
    var chosen = MK.time.chosenKeys({ unit: 'day', step: 1 });
    var passes = MK.time.dayPasses(MK.time.dims);
    var start = MK.parseDate(c.first), end = MK.parseDate(c.last);
    var html = '<div class="mk-months">';
    for (var y = start.getFullYear(), m = start.getMonth(); y < end.getFullYear() || (y === end.getFullYear() && m <= end.getMonth());) {
      html += monthGrid(y, m, c, days, chosen, passes);
      if (++m > 11) { m = 0; y++; }
    }
    return html + '</div>';
  }

  // One line per year with sales, a cell per month shaded by its share of days with sales.
  function monthCalendar(rows, c) {
    var months = {}, years = {};
    rows.forEach(function (r) {
      months[r[0]] = r;
      years[r[0].slice(0, 4)] = true;
    });
    var chosen = MK.time.chosenKeys({ unit: 'month', step: 1 });
    var list = Object.keys(years).sort();
    var html = '<table class="mk-years"><tr><th></th>';
    for (var m = 0; m < 12; m++) {
      html += '<th>' + MK.html(MK.dateText(new Date(2017, m, 1), { month: 'short' })) + '</th>';
    }
    html += '</tr>';
    var previous = Number(c.first.slice(0, 4)) - 1;
    list.concat([String(Number(c.last.slice(0, 4)) + 1)]).forEach(function (year) {
      var y = Number(year);
      if (y - previous > 1) {
        html += '<tr class="mk-years-gap"><th></th><td colspan="12">' + MK.html(MK.t('yearsWithout',
          previous + 1 === y - 1 ? String(y - 1) : (previous + 1) + '–' + (y - 1))) + '</td></tr>';
      }
      previous = y;
      if (!years[year]) return;
      html += '<tr><th>' + MK.html(year) + '</th>';
      for (var mm = 0; mm < 12; mm++) html += monthCell(year, mm, months, chosen, c);
      html += '</tr>';
    });
    return html + '</table>';
  }

  function monthCell(year, month, months, chosen, c) {
    var key = year + '-' + pad(month + 1);
    var a = key + '-01', b = key + '-' + pad(daysInMonth(Number(year), month));
    if (b < c.first || a > c.last) return '<td class="mk-mon mk-day-none"></td>';
    var r = months[key];
    var inside = MK.time.dayNumber(b < c.last ? b : c.last) - MK.time.dayNumber(a > c.first ? a : c.first) + 1;
    var share = r ? r[3] / inside : 0;
    var label = MK.time.label({ unit: 'month', step: 1 }, key, true);
    var tip = label + ': ' + MK.t('monthDays', MK.fmt.num(r ? r[3] : 0), MK.fmt.num(inside)) +
      (r ? ', ' + MK.fmt.money(r[1]) : '');
    var style = r ? ' style="background: rgba(47, 158, 68, ' + (0.25 + 0.6 * share).toFixed(2) + ')"' : '';
    return '<td class="mk-mon ' + (r ? 'mk-day-sales' : 'mk-day-zero') + (chosen[key] ? ' mk-sel' : '') +
      '" data-month="' + key + '" title="' + MK.html(tip) + '"' + style + '>' + (r ? MK.fmt.pct(share, 0) : '') + '</td>';
  }

  function byDays() {
    var c = MK.calendar();
    return c && c.days <= DAY_GRID_DAYS;
  }

  function coverageNotes() {
    document.getElementById('coverage-note').textContent = MK.t(byDays() ? 'coverageNote' : 'coverageMonthsNote');
    document.getElementById('coverage-hint').textContent = MK.t(byDays() ? 'coverageHint' : 'coverageMonthsHint');
  }

  MK.widget({
    id: 'coverage', el: 'card-coverage', own: MK.time.dims,
    sql: function () {
      return MK.calendar() ? MK.time.sqlByBucket(byDays() ? 'day' : 'month') : null;
    },
    idle: function () {
      coverageNotes();
      MK.showEmpty(document.getElementById('coverage'), MK.t('noImports'));
      MK.setKpis([{ id: 'span', value: '–' }]);
    },
    render: function (rows) {
      var c = MK.calendar();
      coverageNotes();
      MK.grid(document.getElementById('coverage'), byDays() ? dayCalendar(rows, c) : monthCalendar(rows, c), function (ev) {
        var t = ev.target, add = MK.addKey(ev);
        if (t.hasAttribute('data-day')) MK.select('day', t.getAttribute('data-day'), add);
        else if (t.hasAttribute('data-month')) MK.select('month', t.getAttribute('data-month'), add);
      });
      MK.setKpis([{ id: 'span', value: MK.t('daysWord', MK.fmt.num(c.days)),
        note: MK.fmt.date(c.first) + ' – ' + MK.fmt.date(c.last) }]);
    }
  });

  // Days without sales among the days the filters let through (days they leave out do not count).
  MK.widget({
    id: 'gaps', el: 'kpi-gaps',
    sql: function () {
      return 'select count(distinct doc_dt_date) as v_n_days from {from} where (true)';
    },
    render: function (rows) {
      var c = MK.calendar();
      if (!c) {
        MK.setKpis([{ id: 'gaps', value: '–' }]);
        return;
      }
      var passing = MK.time.passingDays(c.first, c.last);
      MK.setKpis([{ id: 'gaps', value: MK.fmt.num(Math.max(0, passing - (rows[0] ? rows[0][0] : 0))),
        note: MK.t(passing < c.days ? 'gapsFilteredNote' : 'gapsNote', MK.fmt.num(passing)) }]);
    }
  });

  MK.start(5, 'navImports');
})();
