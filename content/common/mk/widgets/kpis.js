/* Marlek Analytics report pages: key figures on their cards, and titles of top lists. */
(function (global) {
  'use strict';

  var MK = global.MK;

  // cards: [{id, value (text), note (text, optional)}]; the card elements carry data-kpi=id.
  // A value too wide for its card is drawn smaller, never cut. The values are measured once the
  // drawing queued with them is done, so the engine lays the page out once for all the cards of
  // all the widgets drawn together.
  var unfitted = [];
  function fitValues() {
    var values = unfitted;
    unfitted = [];
    values.forEach(function (value) { if (document.body.contains(value)) MK.fitText(value); });
  }

  MK.setKpis = function (cards) {
    var values = unfitted;
    cards.forEach(function (c) {
      var card = document.querySelector('[data-kpi="' + c.id + '"]');
      if (!card) return;
      var value = card.querySelector('.mk-kpi-value');
      value.textContent = c.value;
      value.setAttribute('data-fit', '');
      value.style.fontSize = '';
      if (values.indexOf(value) < 0) values.push(value);
      var note = card.querySelector('.mk-kpi-note');
      if (note) {
        note.textContent = c.note || '';
        note.title = c.note || '';
      }
    });
    MK.afterDrawing(fitValues);
  };

  // A chart or table title that says when it shows only the first n of total values.
  MK.topTitle = function (node, titleKey, n, total) {
    node.textContent = total > n ? MK.t('topOf', MK.t(titleKey), MK.fmt.num(n), MK.fmt.num(total)) : MK.t(titleKey);
  };
})(window);
