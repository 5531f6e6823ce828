/* Items: search by name, code or bar code, top items by revenue and by quantity, ABC analysis. */
(function () {
  'use strict';

  MK.texts({
    searchTitle: ['Find an item', 'Поиск товара'],
    searchNote: ['By name, code, article or bar code.', 'По названию, коду, артикулу или штрихкоду.'],
    searchHint: ['Click a row to filter every page on that item.', 'Щелчок по строке фильтрует все страницы по товару.'],
    searchFor: ['Items matching “{0}”', 'Товары по запросу «{0}»'],
    searchPlaceholder: ['Name, code or bar code…', 'Название, код или штрихкод…'],
    searchPrompt: ['Type at least two characters to search.', 'Введите не меньше двух символов.'],
    searchNone: ['No item matches “{0}”.', 'Нет товаров по запросу «{0}».'],
    topRevenue: ['Items by revenue', 'Товары по выручке'],
    topQuantity: ['Items by quantity', 'Товары по количеству'],
    abcTitle: ['ABC analysis', 'ABC-анализ'],
    abcHint: ['A: items that make the first 80% of revenue, B: the next 15%, C: the last 5%; ' +
      'items with no revenue or less (returns and fees above sales) apart.',
      'A — товары, дающие первые 80% выручки, B — следующие 15%, C — последние 5%; ' +
      'товары с нулевой или отрицательной выручкой (возвраты и сборы больше продаж) отдельно.'],
    abcClass: ['Class {0}', 'Класс {0}'],
    abcItems: ['{0} item · {1} of revenue|{0} items · {1} of revenue', '{0} тов. · {1} выручки'],
    abcNone: ['No revenue or less', 'Выручка ноль или меньше'],
    abcNoneItems: ['{0} item · {1}|{0} items · {1}', '{0} тов. · {1}'],
    colItem: ['Item', 'Товар'],
    colCode: ['Code', 'Код'],
    colBarcode: ['Bar code', 'Штрихкод'],
    colRevenue: ['Revenue', 'Выручка'],
    colQty: ['Quantity', 'Количество'],
    colSold: ['Sold', 'Продано'],
    colReturned: ['Returned', 'Возвращено'],
    colReceipts: ['Receipts', 'Чеки'],
    colShare: ['Share', 'Доля'],
    colCumulative: ['Cumulative', 'Накопл.'],
    colClass: ['Class', 'Класс'],
    qtyNote: ['quantity {0}', 'количество {0}'],
    qtyReturnedNote: ['quantity {0} (sold {1}, returned {2})', 'количество {0} (продано {1}, возвращено {2})']
  });

  var STORE_KEY = 'marlek.items.search';
  var search = document.getElementById('search');
  search.value = (window.localStorage && localStorage.getItem(STORE_KEY)) || '';

  // The typed text as it is and in the usual letter cases: the database compares only ASCII
  // letters without regard to case.
  function caseVariants(text) {
    var lower = text.toLowerCase();
    var variants = [text, lower, text.toUpperCase(), lower.charAt(0).toUpperCase() + lower.slice(1)];
    return variants.filter(function (v, i) { return variants.indexOf(v) === i; });
  }

  function searchCondition(text) {
    var parts = caseVariants(text).map(function (v) { return MK.sql.contains('itm_s_name', v); });
    ['itm_s_mqcode', 'itm_s_article', 'itm_s_barcode'].forEach(function (col) {
      parts.push(MK.sql.contains(col, text));
    });
    // Parenthesised: the filters are joined to this condition with "and".
    return '(' + parts.join(' or ') + ')';
  }

  function searchText() { return search.value.replace(/^\s+|\s+$/g, ''); }

  // Without a search the card is only an input box: it is left off the printout.
  function showSearch(text) {
    document.getElementById('card-search').classList.toggle('mk-noprint', text.length < 2);
    document.getElementById('search-for').textContent = text.length < 2 ? '' : MK.t('searchFor', text);
  }

  MK.widget({
    id: 'search', el: 'card-search',
    own: ['item'],
    sql: function (p) {
      var text = searchText();
      if (text.length < 2) return null;
      // Matching items with their figures under the filters; the search itself is part of the
      // page's own condition after the marker, as escaped literals.
      return 'select tas_id_itmid, min(itm_s_name) as itm_s_name, min(itm_s_mqcode) as itm_s_mqcode, ' +
        'min(itm_s_barcode) as itm_s_barcode, {m:rev} as v_n_rev, ' +
        '{m:netqty} as v_n_qty, {m:docs} as v_n_docs, {m:qty} as v_n_sold, {m:retqty} as v_n_returned from {from}' +
        ' join Items on itm_id_itmid = tas_id_itmid where ({page} and ' + searchCondition(text) + ') ' +
        'group by tas_id_itmid order by v_n_rev desc, tas_id_itmid' + (p.whole ? '' : ' limit 100');
    },
    idle: function () {
      showSearch(searchText());
      MK.showEmpty(document.getElementById('search-result'), MK.t('searchPrompt'));
    },
    render: function (rows) {
      showSearch(searchText());
      MK.table(document.getElementById('search-result'), [
        { title: MK.t('colItem'), get: function (r) { return r[1]; }, wrap: true },
        { title: MK.t('colCode'), get: function (r) { return r[2]; }, cls: 'mk-code' },
        { title: MK.t('colBarcode'), get: function (r) { return r[3]; }, cls: 'mk-code' },
        { title: MK.t('colRevenue'), get: function (r) { return r[4]; }, format: MK.fmt.money, num: true, total: 'sum' },
        { title: MK.t('colQty'), get: function (r) { return r[5]; }, format: quantity, num: true, total: 'sum' }
      ].concat(returnColumns(rows, 7, 8), [
        { title: MK.t('colReceipts'), get: function (r) { return r[6]; }, format: MK.fmt.num, num: true }
      ]), rows, { dim: 'item', key: function (r) { return r[0]; }, empty: MK.t('searchNone', searchText()),
        whole: function () { return MK.wholeRows('search'); } });
    }
  });

  function quantity(v) { return MK.fmt.num(v, 2); }

  // Net quantities (sold less returned) come with what was sold and returned, where any item of
  // the rows had returns.
  function returnColumns(rows, sold, returned) {
    if (!rows.some(function (r) { return r[returned] > 0; })) return [];
    return [
      { title: MK.t('colSold'), get: function (r) { return r[sold]; }, format: quantity, num: true, total: 'sum' },
      { title: MK.t('colReturned'), get: function (r) { return r[returned]; }, format: quantity, num: true, total: 'sum' }
    ];
  }

  var timer = null;
  search.addEventListener('input', function () {
    if (window.localStorage) localStorage.setItem(STORE_KEY, search.value);
    clearTimeout(timer);
    timer = setTimeout(function () { MK.reload('search'); }, 250);
  });

  var TOP = 15, ABC_ROWS = 100;

  function topChart(id, titleKey, rows, valueIndex, format, color, label) {
    var sorted = rows.slice().sort(function (a, b) { return b[valueIndex] - a[valueIndex]; });
    var bars = MK.topBars(sorted, TOP, function (r) { return r[valueIndex]; });
    var top = bars.top;
    MK.topTitle(document.getElementById(id + '-title'), titleKey, top.length, rows.length);
    MK.barChart(document.getElementById(id), {
      horizontal: true,
      labels: top.map(label),
      values: top.map(function (r) { return r[valueIndex]; }),
      keys: top.map(function (r) { return r[0]; }),
      total: bars.total,
      other: bars.other,
      dim: 'item',
      color: color,
      format: format,
      tooltip: function (i) {
        var r = top[i];
        return [MK.fmt.money(r[3]) + ' · ' + (r[6] > 0 ? MK.t('qtyReturnedNote', quantity(r[4]), quantity(r[5]), quantity(r[6]))
          : MK.t('qtyNote', quantity(r[4])))];
      }
    });
  }

  // Classes by cumulative share of the revenue of the items that brought any, items in descending
  // revenue; the items of no revenue or less (more returned than sold, fees) follow as a group of
  // their own, so every item is listed and the revenue adds up to the page's.
  var NONE = 'N';

  function abcClasses(rows) {
    var sorted = rows.slice().sort(function (a, b) { return b[3] - a[3]; });
    var total = sorted.reduce(function (s, r) { return r[3] > 0 ? s + r[3] : s; }, 0);
    var running = 0;
    return sorted.map(function (r) {
      if (!(r[3] > 0)) return { row: r, share: null, cumulative: null, cls: NONE };
      var before = running;
      running += r[3];
      var cls = before < total * 0.8 ? 'A' : before < total * 0.95 ? 'B' : 'C';
      return { row: r, share: r[3] / total, cumulative: running / total, cls: cls };
    });
  }

  function badge(c) {
    return '<span class="mk-badge mk-badge-' + c + '">' + (c === NONE ? '\u2264 0' : c) + '</span>';
  }

  function share(v) { return v === null ? '' : MK.fmt.pct(v); }

  function abcSummary(items) {
    return ['A', 'B', 'C', NONE].map(function (c) {
      var of = items.filter(function (x) { return x.cls === c; });
      if (c === NONE && !of.length) return '';
      var detail = c === NONE ?
        MK.tn('abcNoneItems', of.length, MK.fmt.num(of.length), MK.fmt.money(of.reduce(function (s, x) { return s + x.row[3]; }, 0))) :
        MK.tn('abcItems', of.length, MK.fmt.num(of.length), MK.fmt.pct(of.reduce(function (s, x) { return s + x.share; }, 0)));
      return '<div data-abc="' + c + '">' + badge(c) + ' <b>' + MK.html(c === NONE ? MK.t('abcNone') : MK.t('abcClass', c)) +
        '</b><span>' + MK.html(detail) + '</span></div>';
    }).join('');
  }

  function renderAbc(rows, label) {
    var items = abcClasses(rows);
    var summary = document.getElementById('abc-summary');
    if (!items.length) {
      summary.innerHTML = '';
      MK.barChart(document.getElementById('chart-abc'), { values: [] });
      MK.showEmpty(document.getElementById('abc-table'));
      return;
    }
    summary.innerHTML = abcSummary(items);
    // The curve is that of the items with revenue; the others are in the table.
    var curve = items.filter(function (x) { return x.cls !== NONE; });
    var colors = { A: MK.palette.primarySoft, B: MK.palette.accentSoft, C: MK.palette.muted };
    var chosen = MK.values('item');
    MK.paretoChart(document.getElementById('chart-abc'), {
      labels: curve.map(function (x) { return label(x.row); }),
      values: curve.map(function (x) { return x.row[3]; }),
      cumulative: curve.map(function (x) { return x.cumulative; }),
      colors: curve.map(function (x) {
        return chosen.length && chosen.indexOf(String(x.row[0])) < 0 ? MK.palette.dimmed : colors[x.cls];
      }),
      keys: curve.map(function (x) { return x.row[0]; })
    });
    var top = curve.length ? curve[0].share : 0;
    MK.table(document.getElementById('abc-table'), [
      { title: MK.t('colItem'), get: function (x) { return x.row[1]; }, wrap: true },
      { title: MK.t('colCode'), get: function (x) { return x.row[2]; }, cls: 'mk-code' },
      { title: MK.t('colClass'), get: function (x) { return x.cls; }, html: true, format: badge },
      { title: MK.t('colRevenue'), get: function (x) { return x.row[3]; }, format: MK.fmt.money, num: true, total: 'sum' },
      { title: MK.t('colQty'), get: function (x) { return x.row[4]; }, format: quantity, num: true }
    ].concat(returnColumns(items.map(function (x) { return x.row; }), 5, 6).map(function (c) {
      return { title: c.title, get: function (x) { return c.get(x.row); }, format: c.format, num: true };
    }), [
      { title: MK.t('colShare'), get: function (x) { return x.share; }, format: share, num: true, total: 'sum' },
      { title: MK.t('colCumulative'), get: function (x) { return x.cumulative; }, format: share, num: true }
    ]), items, { dim: 'item', key: function (x) { return x.row[0]; },
      bar: function (x) { return x.share && top ? x.share / top : 0; }, limit: ABC_ROWS });
  }

  MK.widget({
    id: 'items', el: 'card-abc', own: ['item'],
    sql: function () {
      return 'select tas_id_itmid, min(itm_s_name) as itm_s_name, min(itm_s_mqcode) as itm_s_mqcode, ' +
        '{m:rev} as v_n_rev, {m:netqty} as v_n_qty, ' +
        '{m:qty} as v_n_sold, {m:retqty} as v_n_returned ' +
        'from {from} join Items on itm_id_itmid = tas_id_itmid where ({page}) group by tas_id_itmid';
    },
    render: function (rows) {
      var label = MK.namesWithCodes(rows, function (r) { return r[1]; }, function (r) { return r[2]; });
      topChart('chart-top-rev', 'topRevenue', rows, 3, MK.fmt.compact, MK.palette.primarySoft, label);
      topChart('chart-top-qty', 'topQuantity', rows, 4, function (v) { return MK.fmt.num(v); }, MK.palette.accentSoft, label);
      renderAbc(rows, label);
    }
  });

  MK.start(2, 'navItems');
})();
