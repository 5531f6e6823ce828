/* Marlek Analytics report pages: tables users can work with. A click on a column header sorts
 * by that column (again: the other way round); the sort is kept with the page. Where its columns
 * say how, a table ends with a totals row (the row count is the table's foot, mk/widgets/table.js).
 *
 * Columns take `total`: 'sum', or a function (all rows) -> value; `sort`: row -> value to sort by
 * where the shown value is not (default: the column's value, numbers as numbers).
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  MK.texts({
    total: ['Total', 'Итого'],
    sortHint: ['Click to sort; click again for the other direction', 'Щелчок — сортировка; ещё щелчок — в обратную сторону']
  });

  var last = {};

  function sortKey(container) { return 'sort.p' + MK.page + '.' + container.id; }

  function sortValue(c, row) {
    var v = c.sort ? c.sort(row) : c.get(row);
    if (v !== null && typeof v === 'object') v = c.format ? String(c.format(v, row)).replace(/<[^>]*>/g, '') : '';
    return v;
  }

  function compare(a, b) {
    if (typeof a === 'number' && typeof b === 'number') return a - b;
    return String(a === null || a === undefined ? '' : a).localeCompare(String(b === null || b === undefined ? '' : b), MK.locale);
  }

  MK.tables = {
    // The sort of a table as {col, desc}, or null for the order of the statement.
    sortOf: function (container) {
      var s = MK.options.get(sortKey(container), null);
      return s && typeof s.col === 'number' ? s : null;
    },

    // The rows in the table's sort (a copy); a stable sort, so equal values keep their order.
    sorted: function (container, columns, rows, options) {
      // A table that holds part of its rows is sorted by its statement.
      if (options && options.sorted) return rows;
      var s = MK.tables.sortOf(container);
      var c = s && columns[s.col];
      if (!c || c.sortable === false) return rows;
      var keyed = rows.map(function (row, i) { return { row: row, v: sortValue(c, row), i: i }; });
      keyed.sort(function (a, b) {
        var d = compare(a.v, b.v);
        return (s.desc ? -d : d) || a.i - b.i;
      });
      return keyed.map(function (k) { return k.row; });
    },

    headAttributes: function (container, c, ci) {
      if (c.sortable === false) return '';
      var s = MK.tables.sortOf(container);
      var mark = s && s.col === ci ? (s.desc ? ' mk-sort-desc' : ' mk-sort-asc') : '';
      return ' data-col="' + ci + '" data-sortable="1" title="' + MK.html(MK.t('sortHint')) + '"' +
        (mark ? ' data-sorted="' + mark.slice(9) + '"' : '');
    },

    // After the table is drawn: what its header clicks sort, and the totals row.
    decorate: function (container, columns, rows, options) {
      last[container.id] = { columns: columns, rows: rows, options: options };
      addTotals(container.querySelector('table'), columns, rows);
    },

    // Header clicks of a new table sort the rows the table was drawn with last.
    listen: function (container, table) {
      table.tHead.addEventListener('click', function (ev) {
        var th = ev.target.closest ? ev.target.closest('th[data-sortable]') : null;
        var drawn = last[container.id];
        if (!th || !drawn) return;
        var col = Number(th.getAttribute('data-col'));
        var s = MK.tables.sortOf(container);
        var numeric = typeof sortValue(drawn.columns[col], drawn.rows[0]) === 'number';
        var desc = s && s.col === col ? !s.desc : numeric;
        MK.options.set(sortKey(container), { col: col, desc: desc });
        if (drawn.options.onSort) drawn.options.onSort();
        else MK.table(container, drawn.columns, drawn.rows, drawn.options);
      });
    }
  };

  function addTotals(table, columns, rows) {
    if (!columns.some(function (c) { return c.total; })) return;
    var cells = columns.map(function (c, ci) {
      var text = '';
      if (c.total) {
        var v = typeof c.total === 'function' ? c.total(rows) :
          rows.reduce(function (s, r) { return s + (Number(c.get(r)) || 0); }, 0);
        text = c.format ? c.format(v) : v;
      } else if (ci === 0) {
        text = MK.t('total');
      }
      return '<td class="' + (c.num ? 'mk-num' : '') + '">' + MK.html(text) + '</td>';
    });
    var foot = document.createElement('tfoot');
    foot.innerHTML = '<tr class="mk-total">' + cells.join('') + '</tr>';
    table.appendChild(foot);
  }
})(window);
