/* Receipts: the receipts under the current filters, newest first, and the lines of one receipt. */
(function () {
  'use strict';

  MK.texts({
    kpiReceipts: ['Receipts', 'Чеки'],
    kpiRevenue: ['Revenue', 'Выручка'],
    kpiAverage: ['Average receipt', 'Средний чек'],
    kpiReturnReceipts: ['Receipts with returns', 'Чеки с возвратами'],
    listTitle: ['Receipts', 'Чеки'],
    listNote: ['Newest first.', 'Сначала новые.'],
    listHint: ['Click a receipt to see its lines; click a store, till, cashier or date to filter.',
      'Щелчок по чеку показывает его позиции; по магазину, кассе, кассиру или дате — фильтр.'],
    receiptTitle: ['Receipt', 'Чек'],
    receiptPick: ['Select a receipt in the list to see its lines.', 'Выберите чек в списке, чтобы увидеть его позиции.'],
    receiptSub: ['No. {0} · {1} {2}', '№ {0} · {1} {2}'],
    colNo: ['No.', '№'],
    colDate: ['Date', 'Дата'],
    colStore: ['Store', 'Магазин'],
    colTill: ['Till', 'Касса'],
    colCashier: ['Cashier', 'Кассир'],
    colLines: ['Lines', 'Поз.'],
    colSum: ['Sum', 'Сумма'],
    colItem: ['Item', 'Товар'],
    colLineQty: ['Qty', 'Кол.'],
    colPrice: ['Price', 'Цена'],
    opened: ['Opened', 'Открыт'],
    closed: ['Closed', 'Закрыт'],
    receiptTotal: ['Receipt total', 'Итог чека'],
    returnBadge: ['return', 'возврат'],
    linesTotal: ['Total of the lines', 'Итого по позициям']
  });

  var PAGE = 100;
  var SELECTED_KEY = 'marlek.receipts.selected';
  var limit = PAGE;
  var total = 0;
  var store = window.localStorage || null;
  var selected = store ? store.getItem(SELECTED_KEY) : null;
  var listRows = [];

  // Sales receipts (refunds of returns only are counted apart), revenue, the revenue per sales
  // receipt, receipts with returns, refund receipts.
  function figures(rows) {
    var r = (rows || [])[0] || [];
    var docs = r[0] || 0, saleDocs = r[4] || 0;
    return [saleDocs, r[1] || 0, saleDocs ? (r[1] || 0) / saleDocs : null, r[3] || 0, docs - saleDocs];
  }

  function link(dim, key, text) {
    return '<span class="mk-link" data-dim="' + dim + '" data-key="' + MK.html(key) + '">' + MK.html(text) + '</span>';
  }

  // The list holds the newest receipts only; the note says how many of all (also on paper).
  // Written again only when it says something else (the list and the key figures both ask).
  function renderMore(shown) {
    var more = document.getElementById('more');
    if (!MK.dom.changed(more, 'foot', [shown, total, shown >= limit].join('|'))) return;
    more.innerHTML = '';
    if (!shown || total <= shown) return;
    MK.tableFoot(more, shown, total, shown >= limit ? function () { limit += PAGE; MK.reload('list'); } : null);
  }

  MK.onFiltersChanged(function () { limit = PAGE; });

  // The list holds a part of the receipts, so the statement sorts it: column -> expression.
  var LIST_ORDER = ['doc_id_chkid', 'doc_dt_date', 'str_s_name', 'doc_s_wp', 'cashier', 'v_n_lines', 'v_n_rev'];

  function listOrder() {
    var s = MK.tables.sortOf(document.getElementById('list'));
    var by = s && LIST_ORDER[s.col];
    if (!by) return 'doc_dt_date desc, doc_dt_time desc, doc_id_docid desc';
    var dir = s.desc ? ' desc' : ' asc';
    // Receipts without a till name where SQLite puts them, which the server does not by itself.
    return by + dir + (s.desc ? ' nulls last' : ' nulls first') + (by === 'doc_dt_date' ? ', doc_dt_time' + dir : '') +
      ', doc_id_docid' + dir;
  }

  // The list before the key figures: its statement is the page's slowest, so it starts first. A
  // part of its own asks whether the chosen receipt still passes the filters.
  MK.widget({
    id: 'list', el: 'card-list',
    parts: function () {
      var list = [{ part: 'main', overrides: [] }];
      if (/^\d+$/.test(selected || '')) list.push({ part: 'chosen', overrides: [] });
      return list;
    },
    sql: function (p) {
      if (p.part === 'chosen') {
        // With its day and closing time the receipt is sought, not searched for among all the
        // rows of an item filtered alone.
        var own = ' from Documents where doc_id_docid = ' + selected + ')';
        return 'select doc_id_docid from {from} where ({page} and doc_id_docid = ' + selected +
          ' and doc_dt_date = (select doc_dt_date' + own + ' and doc_dt_time = (select doc_dt_time' + own + ')' +
          '{group by doc_id_docid} limit 1';
      }
      return "select doc_id_docid, doc_dt_date, doc_dt_time, doc_id_strid, str_s_name, doc_s_wp, doc_n_wpid as till, " +
        "doc_id_chsid, coalesce(nullif(chs_s_name, ''), cast(chs_n_code as text)) as cashier, doc_id_chkid as num, " +
        '{m:lines} as v_n_lines, {m:rev} as v_n_rev, {m:retlines} as v_n_ret from {from}' +
        ' join Stores on str_id_strid = doc_id_strid join Cashiers on chs_id_chsid = doc_id_chsid where ({page})' +
        // Grouped by the names as well: the server takes only the receipt's own columns as given by it.
        '{group by doc_id_docid, str_s_name, chs_s_name, chs_n_code} order by ' + listOrder() + (p.whole ? '' : ' limit ' + limit);
    },
    render: function (rows, w, answers) {
      if (answers.chosen && !answers.chosen.length) choose(null);
      var list = document.getElementById('list');
      MK.table(list, [
        { title: MK.t('colNo'), get: function (r) { return r[9]; }, cls: 'mk-code' },
        { title: MK.t('colDate'), get: function (r) { return r; }, html: true, sort: function (r) { return r[1]; },
          csv: function (r) { return r[1] + ' ' + r[2]; },
          format: function (r) {
            return link('day', r[1], MK.fmt.date(r[1])) + '<div class="mk-code mk-muted">' + MK.html(r[2]) + '</div>';
          } },
        { title: MK.t('colStore'), get: function (r) { return r; }, html: true, wrap: true,
          format: function (r) { return link('store', r[3], r[4]); }, sort: function (r) { return r[4]; } },
        { title: MK.t('colTill'), get: function (r) { return r; }, html: true,
          format: function (r) { return link('workplace', r[5], r[6]); }, sort: function (r) { return r[6]; } },
        { title: MK.t('colCashier'), get: function (r) { return r; }, html: true, wrap: true,
          format: function (r) { return link('cashier', r[7], r[8]); }, sort: function (r) { return r[8]; } },
        { title: MK.t('colLines'), get: function (r) { return r[10]; }, format: MK.fmt.num, num: true },
        { title: MK.t('colSum'), get: function (r) { return r; }, num: true, html: true, sort: function (r) { return r[11]; },
          csv: function (r) { return r[11]; },
          format: function (r) {
            return MK.html(MK.fmt.money(r[11])) +
              (r[12] ? '<div><span class="mk-badge mk-badge-ret">' + MK.html(MK.t('returnBadge')) + '</span></div>' : '');
          } }
      ], rows, {
        foot: false,
        sorted: true,
        whole: function () { return MK.wholeRows('list'); },
        onSort: function () { limit = PAGE; MK.reload('list'); },
        marked: function (r) { return r[0] === selected; },
        onRow: function (r, ev) {
          var t = ev.target;
          if (t.hasAttribute('data-dim')) {
            MK.pick(t.getAttribute('data-dim'), t.getAttribute('data-key'), ev);
            return;
          }
          choose(r[0]);
        }
      });
      listRows = rows;
      renderMore(rows.length);
    }
  });

  MK.widget({
    id: 'kpis', el: 'kpis',
    parts: MK.compare.parts,
    sql: function () {
      return 'select {m:docs} as v_n_docs, {m:rev} as v_n_rev, {m:lines} as v_n_lines, {m:retdocs} as v_n_retdocs, ' +
        '{m:saledocs} as v_n_saledocs from {from} where ({page})';
    },
    render: function (rows, w, answers) {
      var r = rows[0] || [];
      var docs = r[0] || 0, rev = r[1] || 0;
      total = docs;
      var f = figures(rows);
      MK.compare.show([
        { id: 'receipts', value: f[0], format: MK.fmt.num, better: 'up' },
        { id: 'revenue', value: f[1], format: MK.fmt.money, better: 'up' },
        { id: 'average', value: f[2], format: MK.fmt.money, better: 'up' },
        { id: 'returns', value: f[3], format: MK.fmt.num, better: 'down' }
      ], answers, figures);
      MK.setKpis([
        { id: 'receipts', value: MK.fmt.num(f[0]), note: f[4] > 0 ? MK.tn('refundsNote', f[4], MK.fmt.num(f[4])) : '' },
        { id: 'revenue', value: MK.fmt.money(rev) },
        { id: 'average', value: f[2] === null ? '–' : MK.fmt.money(f[2]),
          note: docs ? MK.t('linesPerReceiptNote', MK.fmt.num(r[2] / docs, 1)) : '' },
        { id: 'returns', value: MK.fmt.num(r[3] || 0), note: docs ? MK.fmt.pct((r[3] || 0) / docs) : '' }
      ]);
      renderMore(listRows.length);
    }
  });

  function markSelected() {
    Array.prototype.forEach.call(document.querySelectorAll('#list tbody tr[data-i]'), function (tr) {
      tr.classList.toggle('mk-row-selected', listRows[Number(tr.getAttribute('data-i'))][0] === selected);
    });
  }

  // id null: no receipt chosen.
  function choose(id) {
    selected = id;
    if (store && id) store.setItem(SELECTED_KEY, id);
    else if (store) store.removeItem(SELECTED_KEY);
    markSelected();
    MK.reload('receipt');
  }

  function noReceipt() {
    document.getElementById('receipt-sub').textContent = '';
    MK.showEmpty(document.getElementById('receipt'), MK.t('receiptPick'));
  }

  // The receipt's own lines are shown whole, whatever the filters.
  MK.widget({
    id: 'receipt', el: 'card-receipt', filtered: false,
    sql: function () {
      if (!selected) return null;
      return "select doc_id_chkid as num, doc_dt_date, doc_dt_opentime, doc_dt_time, str_s_name, doc_n_wpid as till, " +
        "coalesce(nullif(chs_s_name, ''), cast(chs_n_code as text)) as cashier, doc_n_sum, tas_id_itmid, itm_s_name, itm_s_mqcode, " +
        'tas_n_type, tas_n_quan, tas_n_price_real, tas_n_sum_real from Documents ' +
        'join Stores on str_id_strid = doc_id_strid join Cashiers on chs_id_chsid = doc_id_chsid ' +
        'join Transactions on tas_id_docid = doc_id_docid join Items on itm_id_itmid = tas_id_itmid ' +
        'WHERE doc_id_docid = ' + MK.sql.str(selected) + ' order by tas_id_expid';
    },
    idle: noReceipt,
    render: function (rows) {
      var box = document.getElementById('receipt');
      if (!rows.length) {
        noReceipt();
        return;
      }
      var h = rows[0];
      document.getElementById('receipt-sub').textContent = MK.t('receiptSub', h[0], MK.fmt.date(h[1]), h[3]);
      var head = [
        [MK.t('colStore'), h[4]], [MK.t('colTill'), h[5]], [MK.t('colCashier'), h[6]],
        [MK.t('opened'), h[2]], [MK.t('closed'), h[3]], [MK.t('receiptTotal'), MK.fmt.money(h[7])]
      ].map(function (p) { return '<div><span>' + MK.html(p[0]) + '</span><b>' + MK.html(p[1]) + '</b></div>'; }).join('');
      box.innerHTML = '<div class="mk-receipt-head">' + head + '</div><div id="receipt-lines"></div>';
      var sum = rows.reduce(function (s, r) { return s + (r[11] === 12 ? -Math.abs(r[14]) : r[14]); }, 0);
      MK.table(document.getElementById('receipt-lines'), [
        { title: MK.t('colItem'), get: function (r) { return r; }, html: true, wrap: true,
          format: function (r) {
            return MK.html(r[9]) + ' <span class="mk-code mk-muted">' + MK.html(r[10]) + '</span>' +
              (r[11] === 12 ? ' <span class="mk-badge mk-badge-ret">' + MK.html(MK.t('returnBadge')) + '</span>' : '');
          } },
        { title: MK.t('colLineQty'), get: function (r) { return r[12]; }, format: function (v) { return MK.fmt.num(v, 3).replace(/[.,]?0+$/, ''); }, num: true },
        { title: MK.t('colPrice'), get: function (r) { return r[13]; }, format: MK.fmt.money, num: true },
        { title: MK.t('colSum'), get: function (r) { return r[11] === 12 ? -Math.abs(r[14]) : r[14]; }, format: MK.fmt.money, num: true }
      ], rows, { dim: 'item', key: function (r) { return r[8]; } });
      var tfoot = document.createElement('tfoot');
      tfoot.innerHTML = '<tr class="mk-total"><td colspan="3">' + MK.html(MK.t('linesTotal')) + '</td><td class="mk-num">' +
        MK.html(MK.fmt.money(sum)) + '</td></tr>';
      box.querySelector('table').appendChild(tfoot);
    }
  });

  MK.start(4, 'navReceipts');
})();
