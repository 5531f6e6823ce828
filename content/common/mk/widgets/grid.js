/* Marlek Analytics report pages: grids of cells written as text (the calendar). A grid drawn
 * again under other filters mostly keeps its cells: one of the same cells takes what they say now
 * in place (MK.dom.patch), and the grid, with its listener, stays.
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  var GRID = {
    create: function (container, view) {
      container.innerHTML = view.html;
      container.firstChild.addEventListener('click', view.click);
      return container.firstChild;
    },
    update: function (node, view) { return MK.dom.patch(node.parentNode, view.html); }
  };

  // Draws the grid html into container; click listens to a grid drawn anew.
  MK.grid = function (container, html, click) {
    MK.draw(container, GRID, { html: html, click: click });
  };
})(window);
