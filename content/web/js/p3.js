/* Staff and tills: cashiers and workplaces by revenue, receipts, average receipt and returns. */
(function () {
  'use strict';

  MK.texts({
    cashiersByRevenue: ['Revenue by cashier', 'Выручка по кассирам'],
    tillsByRevenue: ['Revenue by till', 'Выручка по кассам'],
    cashiersTitle: ['Cashiers', 'Кассиры'],
    tillsTitle: ['Tills', 'Кассы'],
    staffNote: ['Returns: the sum of returned lines and the receipts that hold them.',
      'Возвраты — сумма возвращённых позиций и число чеков с ними.'],
    storesMore: ['{0} +{1} more', '{0} и ещё {1}'],
    colCashier: ['Cashier', 'Кассир'],
    colCode: ['Code', 'Код'],
    colTill: ['Till', 'Касса'],
    colStore: ['Store', 'Магазин'],
    colRevenue: ['Revenue', 'Выручка'],
    colReceipts: ['Receipts', 'Чеки'],
    colAverage: ['Average receipt', 'Средний чек'],
    colReturns: ['Returns', 'Возвраты'],
    colReturnReceipts: ['Receipts with returns', 'Чеки с возвратами'],
    colReturnShare: ['Share of returns', 'Доля возвратов'],
    receiptsWord: ['receipts', 'чеков']
  });

  // The figures that follow the key columns: revenue, receipts, returns, receipts with returns, sales.
  var FIGURES = '{m:rev} as v_n_rev, {m:docs} as v_n_docs, {m:ret} as v_n_ret, {m:retdocs} as v_n_retdocs, ' +
    '{m:sales} as v_n_sales';

  function sumOf(rows, i) { return rows.reduce(function (s, r) { return s + (r[i] || 0); }, 0); }

  // Every receipt has one cashier and one till, so the figures add up; ratios are of the sums.
  function figureColumns(first, at) {
    return first.concat([
      { title: MK.t('colRevenue'), get: function (r) { return r[at]; }, format: MK.fmt.money, num: true, total: 'sum' },
      { title: MK.t('colReceipts'), get: function (r) { return r[at + 1]; }, format: MK.fmt.num, num: true, total: 'sum' },
      { title: MK.t('colAverage'), get: function (r) { return r[at + 1] ? r[at] / r[at + 1] : 0; }, format: MK.fmt.money, num: true,
        total: function (rows) { var d = sumOf(rows, at + 1); return d ? sumOf(rows, at) / d : 0; } },
      { title: MK.t('colReturns'), get: function (r) { return r[at + 2]; }, format: MK.fmt.money, num: true, total: 'sum' },
      { title: MK.t('colReturnReceipts'), get: function (r) { return r[at + 3]; }, format: MK.fmt.num, num: true, total: 'sum' },
      { title: MK.t('colReturnShare'), get: function (r) { return r[at + 4] ? r[at + 2] / r[at + 4] : 0; },
        format: function (v) { return MK.fmt.pct(v); }, num: true,
        total: function (rows) { var s = sumOf(rows, at + 4); return s ? sumOf(rows, at + 2) / s : 0; } }
    ]);
  }

  var CHART_BARS = 12, TABLE_ROWS = 50;

  function render(def) {
    return function (rows) {
      var at = def.keys;
      var bars = MK.topBars(rows, CHART_BARS, function (r) { return r[at]; });
      var top = bars.top;
      MK.topTitle(document.getElementById(def.chart + '-title'), def.chartTitle, top.length, rows.length);
      MK.barChart(document.getElementById(def.chart), {
        horizontal: true,
        labels: top.map(def.label),
        values: top.map(function (r) { return r[at]; }),
        keys: top.map(function (r) { return r[0]; }),
        total: bars.total,
        other: bars.other,
        dim: def.dim,
        color: def.color,
        tooltip: function (i) { return [MK.fmt.money(top[i][at]), MK.fmt.num(top[i][at + 1]) + ' ' + MK.t('receiptsWord')]; }
      });
      var max = rows.length ? rows[0][at] : 0;
      MK.table(document.getElementById(def.table), figureColumns(def.columns, at), rows,
        { dim: def.dim, key: function (r) { return r[0]; }, bar: function (r) { return max > 0 ? r[at] / max : 0; },
          limit: TABLE_ROWS });
    };
  }

  // Cashiers are told apart by code and by the stores they worked in (the first by name, and
  // how many more).
  MK.widget({
    id: 'cashiers', el: 'card-cashiers', own: ['cashier'],
    sql: function () {
      return "select doc_id_chsid, min(coalesce(nullif(chs_s_name, ''), cast(chs_n_code as text))) as name, " +
        'min(chs_n_code) as code, ' +
        'min(str_s_name) as store, count(distinct doc_id_strid) as v_n_stores, ' + FIGURES +
        ' from {from} join Cashiers on chs_id_chsid = doc_id_chsid join Stores on str_id_strid = doc_id_strid ' +
        'where ({page}) group by doc_id_chsid order by v_n_rev desc, doc_id_chsid';
    },
    render: render({
      keys: 5, chart: 'chart-cashiers', chartTitle: 'cashiersByRevenue', table: 'table-cashiers', dim: 'cashier',
      color: MK.palette.primarySoft,
      label: function (r) { return r[1] + ' · ' + r[2]; },
      columns: [
        { title: MK.t('colCashier'), get: function (r) { return r[1]; }, wrap: true },
        { title: MK.t('colCode'), get: function (r) { return r[2]; }, cls: 'mk-code' },
        { title: MK.t('colStore'), get: function (r) { return r; }, wrap: true,
          format: function (r) { return r[4] > 1 ? MK.t('storesMore', r[3], MK.fmt.num(r[4] - 1)) : r[3]; } }
      ]
    })
  });

  MK.widget({
    id: 'tills', el: 'card-tills', own: ['workplace'],
    sql: function () {
      return 'select doc_s_wp, min(str_s_name) as str_s_name, min(doc_n_wpid) as till, ' + FIGURES +
        ' from {from} join Stores on str_id_strid = doc_id_strid where ({page}) group by doc_s_wp order by v_n_rev desc, doc_s_wp nulls first';
    },
    render: render({
      keys: 3, chart: 'chart-tills', chartTitle: 'tillsByRevenue', table: 'table-tills', dim: 'workplace',
      color: MK.palette.accentSoft,
      label: function (r) { return r[1] + ' · ' + r[2]; },
      columns: [
        { title: MK.t('colTill'), get: function (r) { return r[2]; } },
        { title: MK.t('colStore'), get: function (r) { return r[1]; }, wrap: true }
      ]
    })
  });

  MK.start(3, 'navStaff');
})();
