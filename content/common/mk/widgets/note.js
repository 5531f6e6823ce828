/* Marlek Analytics report pages: the note a container shows instead of its drawing (no data, a
 * prompt). A container that already says so is left as it is: a redraw that writes the same note
 * again would make the engine lay out and paint it again, ahead of the answers the click waits for.
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  var NOTE = {
    shape: function (text) { return text; },
    create: function (container, text) {
      container.innerHTML = '<div class="mk-empty">' + MK.html(text) + '</div>';
      return container.firstChild;
    },
    update: function () {}
  };

  MK.showEmpty = function (container, text) {
    MK.draw(container, NOTE, text || MK.t('noData'));
  };
})(window);
