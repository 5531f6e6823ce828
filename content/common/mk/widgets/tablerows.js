/* Marlek Analytics report pages: long tables.
 *
 * Building and laying out a row of a table costs the engine about a tenth of a millisecond, so
 * a long table is drawn with only the rows that can be in view; the rows of a margin below them
 * follow once the drawing is on the screen (a frame later), and the others as they scroll in.
 * A spacer at the foot keeps the table as tall as all its rows, so the scroll bar is right.
 * Printing and the whole-page picture of the report command build every row first
 * (window.marlekDrawAll, mk/widgets/print.js).
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var WHOLE_UP_TO = 40;
  var MARGIN_PX = 600;
  var FRAME_MS = 16;
  var state = {
    later: {},               // container id -> {rows, built, rowHtml, spacer}: the table's rows still to build
    placed: MK.cache(),      // container id -> {top (in the page), row (height)}: as its table was last seen
    marginTimer: null
  };

  function placed(id) {
    return state.placed.peek(id) || { top: 0, row: 30 };
  }

  function spacerHeight(t, row) {
    t.spacer.cells[0].style.height = Math.round((t.rows.length - t.built) * row) + 'px';
  }

  function buildRows(id, count) {
    var t = state.later[id];
    var html = '';
    for (var end = Math.min(t.rows.length, t.built + count); t.built < end; t.built++) html += t.rowHtml(t.rows[t.built], t.built);
    t.spacer.parentNode.parentNode.tBodies[0].insertAdjacentHTML('beforeend', html);
    if (t.built < t.rows.length) return;
    var foot = t.spacer.parentNode;
    foot.removeChild(t.spacer);
    if (!foot.rows.length) foot.parentNode.removeChild(foot);
    delete state.later[id];
  }

  // Builds the rows that have come into view and margin pixels below, and sets each spacer to the
  // height of the rows still left out; every position is read before anything is written.
  function fillView(margin) {
    var bottom = global.innerHeight + margin;
    var todo = [];
    Object.keys(state.later).forEach(function (id) {
      var t = state.later[id];
      // A table no longer on the page has nothing left to build.
      if (!global.document.body.contains(t.spacer)) {
        delete state.later[id];
        return;
      }
      var body = t.spacer.parentNode.parentNode.tBodies[0];
      var top = body.getBoundingClientRect().top, end = t.spacer.getBoundingClientRect().top;
      // A table out of the layout (its card hidden) has no rows to measure yet.
      if (end <= top) return;
      var row = (end - top) / t.built;
      state.placed.set(id, { top: top + (global.pageYOffset || 0), row: row });
      todo.push({ id: id, row: row, more: end < bottom ? Math.ceil((bottom - end) / row) : 0 });
    });
    todo.forEach(function (d) {
      if (d.more) buildRows(d.id, d.more);
      if (state.later[d.id]) spacerHeight(state.later[d.id], d.row);
    });
  }

  function fillScrolled() { fillView(MARGIN_PX); }
  global.addEventListener('scroll', fillScrolled);
  global.addEventListener('resize', fillScrolled);

  MK.tableRows = {
    // How many rows of a table to draw: to the bottom of the view, where the table was last seen
    // (a table never seen yet: at the top, rows of 30 pixels).
    first: function (container, count) {
      if (count <= WHOLE_UP_TO) return count;
      var seen = placed(container.id);
      var bottom = (global.pageYOffset || 0) + global.innerHeight;
      return Math.min(count, Math.max(10, Math.ceil((bottom - seen.top) / seen.row)));
    },

    // The rows of the table in container from built on are built as they come into view.
    later: function (container, rows, built, rowHtml) {
      delete state.later[container.id];
      if (built >= rows.length) return;
      var table = container.querySelector('table');
      var foot = table.tFoot || table.createTFoot();
      var spacer = foot.insertRow(0);
      spacer.className = 'mk-later';
      spacer.appendChild(MK.el('td')).colSpan = table.tHead.rows[0].cells.length;
      var t = { rows: rows, built: built, rowHtml: rowHtml, spacer: spacer };
      state.later[container.id] = t;
      spacerHeight(t, placed(container.id).row);
      MK.afterDrawing(function () { fillView(0); });
      global.clearTimeout(state.marginTimer);
      state.marginTimer = global.setTimeout(function () { fillView(MARGIN_PX); }, FRAME_MS);
    },

    // Every row of every long table.
    buildAll: function () {
      Object.keys(state.later).forEach(function (id) { buildRows(id, Infinity); });
    }
  };
})(window);
