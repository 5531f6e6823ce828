/* Marlek Analytics report pages: tables. Every row that stands for a dimension value filters on
 * it when clicked (Ctrl or Cmd + click adds the value to the filter, Alt + click leaves it out). Sorting and totals:
 * mk/widgets/tablesort.js; long tables: mk/widgets/tablerows.js; the data as CSV: mk/export.js.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var SHOW_STEP = 100;

  MK.texts({
    rowsCount: ['{0} rows', 'Строк: {0}'],
    firstRows: ['Showing the first {0} of {1}', 'Показаны первые {0} из {1}'],
    showMore: ['Show {0} more', 'Показать ещё {0}']
  });

  // The note under a table: how many rows it holds, or that it holds only the first of them
  // with the button that shows more.
  MK.tableFoot = function (container, shown, total, more) {
    var foot = MK.el('div', 'mk-table-foot');
    if (shown >= total) foot.appendChild(MK.el('span', 'mk-table-note', MK.t('rowsCount', MK.fmt.num(total))));
    else {
      foot.appendChild(MK.el('span', 'mk-table-note', MK.t('firstRows', MK.fmt.num(shown), MK.fmt.num(total))));
      if (more) {
        var b = MK.el('button', 'mk-btn mk-show-more', MK.t('showMore', MK.fmt.num(Math.min(SHOW_STEP, total - shown))));
        b.addEventListener('click', more);
        foot.appendChild(b);
      }
    }
    container.appendChild(foot);
  };

  // A table's rows as text: {cells: row -> the cells, rowClass: row -> the row's class,
  // html: (row, index) -> the row, whose cells it notes as built at that index (in .built)}.
  function rowMaker(columns, options, clickable) {
    var selected = options.dim ? MK.values(options.dim) : [];
    var make = { built: [] };
    make.cells = function (row) {
      return columns.map(function (c, ci) {
        var v = c.get(row);
        var text = c.format ? c.format(v, row) : v;
        var inner = c.html ? text : MK.html(text);
        if (ci === 0 && options.bar) {
          var share = Math.max(0, Math.min(1, options.bar(row) || 0));
          inner = '<span class="mk-cellbar" style="width:' + (share * 100).toFixed(1) + '%"></span>' +
            '<span class="mk-celltext">' + inner + '</span>';
        }
        return '<td class="' + (c.num ? 'mk-num ' : '') + (c.wrap ? 'mk-wrap ' : '') + (c.cls || '') + '">' + inner + '</td>';
      }).join('');
    };
    make.rowClass = function (row) {
      var key = options.key ? String(options.key(row)) : '';
      var chosen = selected.indexOf(key) >= 0 || !!(options.marked && options.marked(row));
      return (clickable ? 'mk-row-click' : '') + (chosen ? ' mk-row-selected' : '');
    };
    make.html = function (row, i) {
      var cells = make.built[i] = make.cells(row);
      return '<tr class="' + make.rowClass(row) + '" data-i="' + i + '">' + cells + '</tr>';
    };
    return make;
  }

  // The first rows to draw (view.first of view.shown). The leading rows of the table that show
  // what they show (a period that ends on the same day shows the same newest receipts) stay as
  // they are, but for their class; the others go: building and laying out rows anew costs more
  // than writing their text.
  function fillRows(table, view) {
    var body = table.tBodies[0], make = view.make, shown = view.shown;
    var kept = MK.dom.keep(body, make.built, view.first, function (k) { return make.cells(shown[k]); });
    for (var k = 0; k < kept; k++) MK.dom.write(body.rows[k], 'className', make.rowClass(shown[k]));
    var html = shown.slice(kept, view.first).map(function (row, j) { return make.html(row, kept + j); }).join('');
    if (kept) body.insertAdjacentHTML('beforeend', html);
    else body.innerHTML = html;
  }

  // A table keeps its header and its listeners while the header is the same; its listeners act on
  // what it was drawn with last (table.mkDrawn).
  var TABLE = {
    shape: function (view) { return view.head; },
    create: function (container, view) {
      container.innerHTML = '<table class="mk-table"><thead><tr>' + view.head + '</tr></thead><tbody></tbody></table>';
      var table = container.firstChild;
      table.tBodies[0].addEventListener('click', function (ev) {
        var drawn = table.mkDrawn;
        var tr = ev.target.closest ? ev.target.closest('tr[data-i]') : null;
        if (!tr || !drawn.clickable) return;
        var row = drawn.rows[Number(tr.getAttribute('data-i'))];
        if (drawn.options.onRow) drawn.options.onRow(row, ev);
        else MK.pick(drawn.options.dim, drawn.options.key(row), ev);
      });
      MK.tables.listen(container, table);
      fillRows(table, view);
      return table;
    },
    update: function (table, view) {
      var container = table.parentNode;
      while (table.nextSibling) container.removeChild(table.nextSibling);
      if (table.tFoot) table.deleteTFoot();
      fillRows(table, view);
    }
  };

  // columns: [{title, get: row -> value, format: value -> text, num: bool, cls, wrap: bool, total,
  // sort, csv}]; options: {dim, key: row -> dimension value, onRow: (row, ev), empty, bar: row ->
  // share 0..1, limit: rows shown at first (more on request), total: the number of rows when rows
  // are only the first of them, more: () -> void, shows more of such rows, foot: false when the
  // page says itself how many rows there are, sorted: true when the statement sorts, onSort: () ->
  // void, marked: row -> bool, rows shown as chosen besides those of the filter's values, whole:
  // () -> every row, when rows are only the first of them}.
  MK.table = function (container, columns, rows, options) {
    options = options || {};
    MK.exports.table(container, columns, rows, options.whole);
    var given = rows;
    rows = MK.tables.sorted(container, columns, rows, options);
    if (!rows.length) {
      MK.showEmpty(container, options.empty);
      return;
    }
    var shown = options.limit && rows.length > options.limit ? rows.slice(0, options.limit) : rows;
    var total = Math.max(options.total || 0, rows.length);
    var clickable = !!(options.dim || options.onRow);
    var head = columns.map(function (c) {
      return '<th class="' + (c.num ? 'mk-num ' : '') + (c.cls || '') + '"' +
        MK.tables.headAttributes(container, c, columns.indexOf(c)) + '>' + MK.html(c.title) + '</th>';
    }).join('');
    var make = rowMaker(columns, options, clickable);
    var first = MK.tableRows.first(container, shown.length);
    var table = MK.draw(container, TABLE, { head: head, shown: shown, first: first, make: make });
    table.mkDrawn = { rows: rows, options: options, clickable: clickable };
    MK.tables.decorate(container, columns, given, options);
    MK.tableRows.later(container, shown, first, make.html);
    var more = options.more;
    if (!more && shown.length < rows.length) {
      more = function () {
        var next = {};
        Object.keys(options).forEach(function (k) { next[k] = options[k]; });
        next.limit = shown.length + SHOW_STEP;
        MK.table(container, columns, rows, next);
      };
    }
    if (options.foot !== false) MK.tableFoot(container, shown.length, total, more);
  };
})(window);
