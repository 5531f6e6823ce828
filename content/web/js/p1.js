/* Overview: the key figures, revenue over time and by store, and the weekday × hour heat map. */
(function () {
  'use strict';

  MK.texts({
    kpiRevenue: ['Revenue', 'Выручка'],
    kpiReceipts: ['Receipts', 'Чеки'],
    kpiAverage: ['Average receipt', 'Средний чек'],
    kpiReturns: ['Share of returns', 'Доля возвратов'],
    salesNote: ['sales {0}', 'продажи {0}'],
    perDayNote: ['{0} per day with sales', '{0} в день с продажами'],
    leftOut: ['{0} receipt with a total of zero or less was left out at import ({1}).|' +
      '{0} receipts with a total of zero or less were left out at import ({1}).',
      '{0} чек с суммой ноль или меньше пропущен при загрузке ({1}).|' +
      '{0} чека с суммой ноль или меньше пропущены при загрузке ({1}).|' +
      '{0} чеков с суммой ноль или меньше пропущены при загрузке ({1}).'],
    leftOutSum: ['sum {0}', 'на сумму {0}'],
    leftOutPartSum: ['sum {0}; not recorded by older imports', 'на сумму {0}; старые загрузки сумму не записали'],
    leftOutNoSum: ['sum not recorded', 'сумма не записана'],
    leftOutLink: ['See the import history', 'См. историю загрузок'],
    returnsNote: ['{0} returned', 'возвращено на {0}'],
    byDay: ['Revenue by day', 'Выручка по дням'],
    byWeek: ['Revenue by week', 'Выручка по неделям'],
    byMonth: ['Revenue by month', 'Выручка по месяцам'],
    byYear: ['Revenue by year', 'Выручка по годам'],
    daysSub: ['{0} days, {1} without sales (grey)', '{0} дн., без продаж {1} (серые)'],
    daysSubAll: ['{0} days, sales on every day', '{0} дн., продажи каждый день'],
    groupedSub: ['{0} days, {1} without sales; one bar per {2}', '{0} дн., без продаж {1}; столбец — {2}'],
    groupedSubAll: ['{0} days, sales on every day; one bar per {1}', '{0} дн., продажи каждый день; столбец — {1}'],
    partialNote: ['{0} of its {1} days in the data', 'в данных {0} из {1} дн.'],
    unitWeek: ['week', 'неделя'],
    unitMonth: ['month', 'месяц'],
    unitYear: ['year', 'год'],
    unitYears: ['{0} years', '{0} г.'],
    outNote: ['{0} filtered out', 'отфильтровано {0}'],
    selectedNote: ['{0} selected', 'выбрано {0}'],
    noSales: ['no sales', 'нет продаж'],
    filteredOut: ['left out by the filters', 'исключено фильтрами'],
    byStore: ['Revenue by store', 'Выручка по магазинам'],
    heatTitle: ['Revenue by weekday and hour', 'Выручка по дням недели и часам'],
    heatTitleDocs: ['Receipts by weekday and hour', 'Чеки по дням недели и часам'],
    heatNote: ['Revenue in thousands; darker cells earn more.', 'Выручка в тысячах; чем темнее ячейка, тем она больше.'],
    heatNoteAvg: ['Revenue per day in thousands: each cell over the days of its weekday with sales; darker cells earn more.',
      'Выручка в день, в тысячах: ячейка делится на число таких дней недели с продажами; чем темнее, тем больше.'],
    heatNoteDocs: ['Receipts; darker cells have more.', 'Число чеков; чем темнее ячейка, тем их больше.'],
    heatHint: ['Click a cell for that time slot, a weekday or an hour for all of it.',
      'Щелчок по ячейке — этот час этого дня, по дню недели или часу — весь ряд.'],
    periodText: ['{0} – {1}', '{0} – {1}'],
    periodSpread: ['{0} days with sales, {1} – {2}', '{0} дн. с продажами, {1} – {2}'],
    receiptsWord: ['receipts', 'чеков'],
    csvFrom: ['From', 'С'],
    csvTo: ['To', 'По'],
    csvCompared: ['Comparison period', 'Период сравнения']
  });

  var FINER = { year: true, month: true, week: true };
  var STORES_SHOWN = 20;
  var DATE_DIMS = MK.time.dims.concat(['weekday', 'slot']);

  // The period the figures cover: a range when they cover every day of it, otherwise the days
  // themselves (a few chosen days) or how many days with sales lie in the range.
  function periodText(first, last, days) {
    var range = MK.t('periodText', MK.fmt.date(first), MK.fmt.date(last));
    var timeFiltered = DATE_DIMS.some(function (k) { return MK.values(k).length > 0; });
    if (!timeFiltered || days === MK.time.dayNumber(last) - MK.time.dayNumber(first) + 1) return range;
    var picked = MK.values('day').slice().sort();
    var onlyDays = DATE_DIMS.every(function (k) { return k === 'day' || !MK.values(k).length; });
    if (onlyDays && picked.length === days && days <= 4) return picked.map(function (d) { return MK.fmt.date(d); }).join(', ');
    return MK.t('periodSpread', MK.fmt.num(days), MK.fmt.date(first), MK.fmt.date(last));
  }

  // The figures of one answer: revenue, sales receipts (refunds of returns only are counted apart),
  // average receipt (revenue per sales receipt), lines per receipt, returns share.
  function figures(rows) {
    var r = (rows || [])[0] || [];
    var sales = r[0] || 0, ret = r[1] || 0, docs = r[2] || 0, lines = r[3] || 0, saleDocs = r[7] || 0;
    var revenue = sales - ret;
    return [revenue, saleDocs, saleDocs ? revenue / saleDocs : null, docs ? lines / docs : null, sales ? ret / sales : null,
      docs - saleDocs];
  }

  MK.widget({
    id: 'kpis', el: 'kpis',
    parts: MK.compare.parts,
    sql: function () {
      return 'select {m:sales} as v_n_sales, {m:ret} as v_n_ret, {m:docs} as v_n_docs, {m:lines} as v_n_lines, ' +
        'min(doc_dt_date) as first_day, max(doc_dt_date) as last_day, count(distinct doc_dt_date) as v_n_days, ' +
        '{m:saledocs} as v_n_saledocs from {from} where ({page})';
    },
    render: function (rows, w, answers) {
      var r = rows[0] || [];
      var sales = r[0] || 0, ret = r[1] || 0, docs = r[2] || 0, lines = r[3] || 0;
      var revenue = sales - ret;
      var f = figures(rows);
      MK.compare.show([
        { id: 'revenue', value: f[0], format: MK.fmt.money, better: 'up' },
        { id: 'receipts', value: f[1], format: MK.fmt.num, better: 'up' },
        { id: 'average', value: f[2], format: MK.fmt.money, better: 'up' },
        { id: 'lines', value: f[3], format: function (v) { return MK.fmt.num(v, 2); }, better: 'up' },
        { id: 'returns', value: f[4], points: true, better: 'down' }
      ], answers, figures);
      MK.setKpis([
        { id: 'revenue', value: MK.fmt.money(revenue), note: MK.t('salesNote', MK.fmt.money(sales)) },
        { id: 'receipts', value: MK.fmt.num(f[1]), note: [r[6] ? MK.t('perDayNote', MK.fmt.num(f[1] / r[6], 1)) : '']
          .concat(f[5] > 0 ? [MK.tn('refundsNote', f[5], MK.fmt.num(f[5]))] : []).filter(Boolean).join(' · ') },
        { id: 'average', value: f[2] === null ? '–' : MK.fmt.money(f[2]) },
        { id: 'lines', value: docs ? MK.fmt.num(lines / docs, 1) : '–', note: MK.t('linesNote', MK.fmt.num(lines)) },
        { id: 'returns', value: sales ? MK.fmt.pct(ret / sales) : '–', note: MK.t('returnsNote', MK.fmt.money(ret)) }
      ]);
      var chosen = MK.period.current(), note = chosen ? MK.period.note(chosen) : '';
      document.getElementById('period').textContent = (r[4] ? periodText(r[4], r[5], r[6]) : MK.t('noData')) +
        (note && r[4] ? ' ' + note : '');
    }
  });

  function dayGrain() {
    var r = MK.timeline.range();
    return r ? MK.timeline.grain(r) : null;
  }

  function daysCaption(grain, keys, buckets, out, chosen) {
    var parts = [];
    if (grain.unit === 'day') {
      // Days left out by the filters have no answer row, so they are not counted as without sales.
      var shown = keys.length - out;
      var zero = keys.filter(function (k) { return !buckets[k]; }).length - out;
      parts.push(zero ? MK.t('daysSub', MK.fmt.num(shown), MK.fmt.num(zero)) : MK.t('daysSubAll', MK.fmt.num(shown)));
      if (out) parts.push(MK.t('outNote', MK.fmt.num(out)));
    } else {
      var c = MK.timeline.range();
      var passing = MK.time.weekdayDays(c.from, c.to);
      var withSales = keys.reduce(function (n, k) { return n + (buckets[k] ? buckets[k].days : 0); }, 0);
      var unit = grain.step > 1 ? MK.t('unitYears', grain.step)
        : MK.t({ week: 'unitWeek', month: 'unitMonth', year: 'unitYear' }[grain.unit]);
      var zeroDays = Math.max(0, passing - withSales);
      parts.push(zeroDays ? MK.t('groupedSub', MK.fmt.num(passing), MK.fmt.num(zeroDays), unit)
        : MK.t('groupedSubAll', MK.fmt.num(passing), unit));
    }
    var picked = Object.keys(chosen).length;
    if (picked) parts.push(MK.t('selectedNote', MK.fmt.num(picked)));
    return parts.join(' · ');
  }

  // The answer's revenue, receipts and days with sales by key of the grain.
  function bucketsOf(grain, rows) {
    var buckets = {};
    rows.forEach(function (r) {
      var k = MK.time.keyOf(grain, r[0]);
      var b = buckets[k] || (buckets[k] = { rev: 0, docs: 0, days: 0 });
      b.rev += r[1];
      b.docs += r[2];
      b.days += r[3];
    });
    return buckets;
  }

  // What each bar is besides its revenue: left out by the weekday or time-slot filters (days
  // only: no bar), chosen by the time filters, and how many of its days the range covers (the
  // first and last buckets may reach beyond it; they are drawn lighter, so a short week at the end
  // does not read as a fall in sales).
  function barsOf(grain, range, keys) {
    var passes = MK.time.dayPasses(MK.time.dims);
    var first = MK.time.dayNumber(range.from), last = MK.time.dayNumber(range.to);
    var chosen = MK.time.chosenKeys(grain);
    return {
      left: keys.map(function (k) { return grain.unit === 'day' && !passes(k); }),
      chosen: chosen,
      anyChosen: Object.keys(chosen).length > 0,
      coverage: keys.map(function (k) {
        var r = MK.time.range(grain, k), a = MK.time.dayNumber(r[0]), b = MK.time.dayNumber(r[1]);
        return [Math.min(b, last) - Math.max(a, first) + 1, b - a + 1];
      })
    };
  }

  function writeCaptions(grain, keys, buckets, bars) {
    document.getElementById('days-title').textContent =
      MK.t({ day: 'byDay', week: 'byWeek', month: 'byMonth', year: 'byYear' }[grain.unit]);
    document.getElementById('days-sub').textContent =
      daysCaption(grain, keys, buckets, bars.left.filter(Boolean).length, bars.chosen);
    // A bar of days filters on its day; a coarser bar opens (the note under the chart says so).
    document.getElementById('days-hint').textContent = grain.unit === 'day' ? MK.t('clickHint') : '';
  }

  // The chart of the buckets: days without sales a short grey stub, so gaps in trading stay
  // visible; a plain click on a week, month or year opens its days (or months), Ctrl+click filters.
  function daysChart(grain, keys, buckets, bars, overlay, rows) {
    var stub = rows.reduce(function (m, r) { return Math.max(m, r[1]); }, 0) * 0.015;
    var left = bars.left, coverage = bars.coverage;
    return {
      labels: keys.map(function (k) { return MK.time.label(grain, k, false); }),
      values: keys.map(function (k, i) { return buckets[k] ? buckets[k].rev : left[i] ? 0 : stub; }),
      keys: keys,
      dim: grain.unit,
      selected: function (i) { return !!bars.chosen[keys[i]]; },
      select: function (i, add) {
        var span = MK.time.range(grain, keys[i]);
        if (!add && FINER[grain.unit] && grain.step === 1) MK.timeline.drill(span[0], span[1], grain.unit);
        else MK.select(grain.unit, grain.step > 1 ? MK.time.years(grain, keys[i]) : keys[i], add);
      },
      overlay: overlay && { values: overlay.values, tooltip: function (i) {
        var o = overlay.ranges[i];
        return o ? MK.fmt.dateRange(o[0], o[1]) + ': ' + MK.fmt.money(overlay.values[i]) : '';
      } },
      exportColumns: [MK.t('csvFrom'), MK.t('csvTo'), MK.t('kpiRevenue'), MK.t('kpiReceipts')]
        .concat(overlay ? [MK.t('csvCompared')] : []),
      exportRows: function () {
        return keys.map(function (k, i) {
          var b = buckets[k] || { rev: 0, docs: 0 }, span = MK.time.range(grain, k);
          return [span[0], span[1], b.rev, b.docs].concat(overlay ? [overlay.values[i]] : []);
        });
      },
      colorOf: function (i) {
        if (!buckets[keys[i]] && !left[i]) return MK.palette.muted;
        return coverage[i][0] < coverage[i][1] && !bars.anyChosen ? MK.palette.partial : null;
      },
      tooltip: function (i) {
        var b = buckets[keys[i]];
        var title = grain.unit === 'day' ? [] : [MK.time.label(grain, keys[i], true)];
        if (coverage[i][0] < coverage[i][1]) title.push(MK.t('partialNote', coverage[i][0], coverage[i][1]));
        if (left[i]) return title.concat([MK.t('filteredOut')]);
        return title.concat(b ? [MK.fmt.money(b.rev), MK.fmt.num(b.docs) + ' ' + MK.t('receiptsWord')] : [MK.t('noSales')]);
      }
    };
  }

  MK.widget({
    id: 'days', el: 'card-days', own: MK.time.dims,
    parts: MK.timeline.parts,
    sql: function () {
      var grain = dayGrain();
      return grain ? MK.time.sqlByBucket(grain.unit) : null;
    },
    idle: function () { MK.showEmpty(document.getElementById('chart-days')); },
    render: function (rows, w, answers) {
      var grain = dayGrain(), range = MK.timeline.range();
      var keys = MK.time.keys(grain, range.from, range.to);
      var buckets = bucketsOf(grain, rows), bars = barsOf(grain, range, keys);
      writeCaptions(grain, keys, buckets, bars);
      var chart = document.getElementById('chart-days');
      var overlay = MK.timeline.overlay(range, grain, keys, answers.overlay);
      MK.timeline.toolbar(chart, range);
      MK.timeline.note(chart, range, grain, !!overlay);
      MK.barChart(chart, daysChart(grain, keys, buckets, bars, overlay, rows));
    }
  });

  MK.widget({
    id: 'stores', el: 'card-stores', own: ['store'],
    sql: function () {
      return 'select doc_id_strid, min(str_s_name) as str_s_name, {m:rev} as v_n_rev, {m:docs} as v_n_docs ' +
        'from {from} join Stores on str_id_strid = doc_id_strid where ({page}) ' +
        'group by doc_id_strid order by v_n_rev desc, doc_id_strid';
    },
    render: function (rows) {
      var bars = MK.topBars(rows, STORES_SHOWN, function (r) { return r[2]; });
      var top = bars.top;
      MK.topTitle(document.getElementById('stores-title'), 'byStore', top.length, rows.length);
      MK.barChart(document.getElementById('chart-stores'), {
        horizontal: true,
        labels: top.map(function (r) { return r[1]; }),
        values: top.map(function (r) { return r[2]; }),
        keys: top.map(function (r) { return r[0]; }),
        total: bars.total,
        other: bars.other,
        dim: 'store',
        color: MK.palette.accentSoft,
        tooltip: function (i) { return [MK.fmt.money(top[i][2]), MK.fmt.num(top[i][3]) + ' ' + MK.t('receiptsWord')]; }
      });
    }
  });

  // The map's cells, and how many days of each weekday have sales (for the revenue per day).
  MK.widget({
    id: 'heat', el: 'card-heat', own: ['slot', 'weekday', 'hour'],
    parts: function () { return [{ part: 'main', overrides: [] }, { part: 'days', overrides: [] }]; },
    sql: function (p) {
      if (p.part === 'days') {
        return 'select ' + MK.sql.weekday('doc_dt_date') + ' as wd, count(distinct doc_dt_date) as v_n_days from {from} ' +
          'where ({page}) group by wd';
      }
      return 'select ' + MK.sql.weekday('doc_dt_date') + ' as wd, substr(doc_dt_time, 1, 2) as hh, {m:rev} as v_n_rev, ' +
        '{m:docs} as v_n_docs from {from} where ({page}) group by wd, hh order by wd, hh';
    },
    render: function (rows, w, answers) {
      var measure = MK.heatMeasure();
      document.getElementById('heat-title').textContent = MK.t(measure === 'docs' ? 'heatTitleDocs' : 'heatTitle');
      document.getElementById('heat-note').textContent = MK.t({ avg: 'heatNoteAvg', rev: 'heatNote', docs: 'heatNoteDocs' }[measure]);
      MK.heatMap(document.getElementById('heat'), rows, answers.days, w.id);
    }
  });

  // The receipts the import leaves out for their total (the session's revenue does not hold them,
  // the till's total does), whatever the filters: a shop owner comparing both sees why they differ.
  MK.widget({
    id: 'leftout', el: 'leftout', filtered: false, highlights: false,
    sql: function () {
      var kept = MK.leftOutKept();
      if (!kept.counts) return null;
      return 'select ' + MK.sql.sumOrZero('slo_n_count') + ' as v_n_count, ' + (kept.sums ? MK.sql.sumOrZero('slo_n_sum') : '0') +
        ' as v_n_sum, sum(' + (kept.sums ? 'case when slo_n_sum is null then 1 else 0 end' : '1') + ') as v_n_unrecorded, ' +
        'count(*) as v_n_files ' +
        "from SrvLeftOut where slo_s_reason = 'sum'";
    },
    idle: function (w) { w.el.innerHTML = ''; },
    render: function (rows, w) {
      var r = rows[0] || [], count = r[0] || 0, unrecorded = r[2] || 0;
      if (!count) {
        w.el.innerHTML = '';
        return;
      }
      var sum = !unrecorded ? MK.t('leftOutSum', MK.fmt.money(r[1])) :
        unrecorded < r[3] ? MK.t('leftOutPartSum', MK.fmt.money(r[1])) : MK.t('leftOutNoSum');
      w.el.innerHTML = MK.html(MK.tn('leftOut', count, MK.fmt.num(count), sum)) + ' <span class="mk-link mk-noprint" ' +
        'id="leftout-link">' + MK.html(MK.t('leftOutLink')) + '</span>';
      document.getElementById('leftout-link').addEventListener('click', function () { MK.go(5); });
    }
  });

  MK.start(1, 'navOverview');
})();
