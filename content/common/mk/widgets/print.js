/* Marlek Analytics report pages: the whole page for paper or a picture.
 *
 * Printing lays the page out anew at the paper's width; the charts are drawn again for that
 * layout (and for the screen's when printing is over), so every bar and axis is on paper. Then
 * the document gets a 'marlekmedia' event (detail.print), for anything else drawn to size.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var SCREEN_RATIO = MK.chartAdapter.screenRatio;
  var PAPER_RATIO = Math.max(2, SCREEN_RATIO);

  // Every row of the long tables, the charts sharp.
  function drawAll() {
    MK.tableRows.buildAll();
    MK.charts.sharpen(PAPER_RATIO);
  }
  global.marlekDrawAll = drawAll;

  // The query is kept: the engine forgets the listeners of a query nothing refers to.
  var printMedia = global.matchMedia ? global.matchMedia('print') : null;
  if (printMedia) {
    printMedia.addListener(function () {
      if (printMedia.matches) drawAll();
      else MK.charts.sharpen(SCREEN_RATIO);
      global.document.dispatchEvent(new CustomEvent('marlekmedia', { detail: { print: printMedia.matches } }));
    });
  }
  MK.printMedia = printMedia;
})(window);
