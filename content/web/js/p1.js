/* Overview: the key figures, revenue by day and by store, and the weekday × hour heat map. */
(function () {
  'use strict';

  MK.texts({
    kpiRevenue: ['Revenue', 'Выручка'],
    kpiReceipts: ['Receipts', 'Чеки'],
    kpiAverage: ['Average receipt', 'Средний чек'],
    kpiItemsPerReceipt: ['Items per receipt', 'Товаров в чеке'],
    kpiReturns: ['Share of returns', 'Доля возвратов'],
    salesNote: ['sales {0}', 'продажи {0}'],
    perDayNote: ['{0} per day with sales', '{0} в день с продажами'],
    linesNote: ['{0} item lines', '{0} позиций'],
    returnsNote: ['{0} returned', 'возвращено на {0}'],
    byDay: ['Revenue by day', 'Выручка по дням'],
    daysSub: ['{0} days, {1} without sales (grey)', '{0} дн., без продаж {1} (серые)'],
    daysSubAll: ['{0} days, sales on every day', '{0} дн., продажи каждый день'],
    noSales: ['no sales', 'нет продаж'],
    byStore: ['Revenue by store', 'Выручка по магазинам'],
    heatTitle: ['Revenue by weekday and hour', 'Выручка по дням недели и часам'],
    heatHint: ['Revenue in thousands; darker cells earn more. Click a cell for that time slot, a weekday or an hour for all of it.',
      'Выручка в тысячах; чем темнее ячейка, тем она больше. Щелчок по ячейке — этот час этого дня, по дню недели или часу — весь ряд.'],
    periodText: ['{0} – {1}', '{0} – {1}'],
    receiptsWord: ['receipts', 'чеков']
  });

  var R = MK.revenueExpr;

  MK.widget({
    id: 'kpis', el: 'kpis',
    sql: function () {
      return 'select sum(' + MK.salesExpr + ') as v_n_sales, sum(' + MK.returnsExpr + ') as v_n_ret, ' +
        'count(distinct tas_id_docid) as v_n_docs, sum(' + MK.qtyExpr + ') as v_n_qty, count(*) as v_n_lines, ' +
        'min(doc_dt_date) as first_day, max(doc_dt_date) as last_day, count(distinct doc_dt_date) as v_n_days ' +
        'from ' + MK.facts + ' where (1)';
    },
    render: function (rows) {
      var r = rows[0] || [];
      var sales = r[0] || 0, ret = r[1] || 0, docs = r[2] || 0, qty = r[3] || 0, lines = r[4] || 0;
      var revenue = sales - ret;
      MK.setKpis([
        { id: 'revenue', value: MK.fmt.money(revenue), note: MK.t('salesNote', MK.fmt.money(sales)) },
        { id: 'receipts', value: MK.fmt.num(docs), note: r[7] ? MK.t('perDayNote', MK.fmt.num(docs / r[7], 1)) : '' },
        { id: 'average', value: docs ? MK.fmt.money(revenue / docs) : '–' },
        { id: 'items', value: docs ? MK.fmt.num(qty / docs, 2) : '–', note: MK.t('linesNote', MK.fmt.num(lines)) },
        { id: 'returns', value: sales ? MK.fmt.pct(ret / sales) : '–', note: MK.t('returnsNote', MK.fmt.money(ret)) }
      ]);
      document.getElementById('period').textContent = r[5] ? MK.t('periodText', MK.fmt.date(r[5]), MK.fmt.date(r[6])) : MK.t('noData');
    }
  });

  MK.widget({
    id: 'days', el: 'card-days',
    sql: MK.sqlByDay,
    render: function (rows) {
      var max = 0, zero = 0;
      rows.forEach(function (r) { max = Math.max(max, r[1]); if (!r[2]) zero++; });
      // Days without sales get a short grey stub, so gaps in trading stay visible.
      var stub = max * 0.015;
      document.getElementById('days-sub').textContent = rows.length ?
        (zero ? MK.t('daysSub', rows.length, zero) : MK.t('daysSubAll', rows.length)) : '';
      MK.barChart(document.getElementById('chart-days'), {
        labels: rows.map(function (r) { return MK.fmt.date(r[0], false); }),
        values: rows.map(function (r) { return r[2] ? r[1] : stub; }),
        keys: rows.map(function (r) { return r[0]; }),
        dim: 'day',
        colorOf: function (i) { return rows[i][2] ? null : MK.palette.muted; },
        tooltip: function (i) {
          var r = rows[i];
          return r[2] ? [MK.fmt.money(r[1]), MK.fmt.num(r[2]) + ' ' + MK.t('receiptsWord')] : MK.t('noSales');
        }
      });
    }
  });

  MK.widget({
    id: 'stores', el: 'card-stores',
    sql: function () {
      return 'select doc_id_strid, str_s_name, sum(' + R + ') as v_n_rev, count(distinct tas_id_docid) as v_n_docs ' +
        'from ' + MK.facts + ' join Stores on str_id_strid = doc_id_strid where (1) ' +
        'group by doc_id_strid order by v_n_rev desc';
    },
    render: function (rows) {
      MK.barChart(document.getElementById('chart-stores'), {
        horizontal: true,
        labels: rows.map(function (r) { return r[1]; }),
        values: rows.map(function (r) { return r[2]; }),
        keys: rows.map(function (r) { return r[0]; }),
        dim: 'store',
        color: MK.palette.accentSoft,
        tooltip: function (i) { return [MK.fmt.money(rows[i][2]), MK.fmt.num(rows[i][3]) + ' ' + MK.t('receiptsWord')]; }
      });
    }
  });

  MK.widget({
    id: 'heat', el: 'card-heat',
    sql: function () {
      return "select strftime('%w', doc_dt_date) as wd, substr(doc_dt_time, 1, 2) as hh, sum(" + R + ') as v_n_rev, ' +
        'count(distinct tas_id_docid) as v_n_docs from ' + MK.facts + ' where (1) group by wd, hh';
    },
    render: function (rows) { MK.heatMap(document.getElementById('heat'), rows); }
  });

  MK.start(1, 'navOverview');
})();
