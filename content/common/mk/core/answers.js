/* Marlek Analytics report pages: answers kept for the page.
 *
 * A widget's answers are kept with what they answered: its statements and the constraints each
 * ran under (so the same text under the same filters), and the state its drawing reads. When a
 * redraw would ask the same again, the kept answers serve: drawn again if the state changed (a
 * highlighted value, a sort), not even that if nothing did. An import into the open session
 * (the bridge's DataImported) makes every kept answer old (the cache event 'import').
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;
  var kept = MK.cache({ until: ['import'] });  // widget id -> {key, rows (by part), drawn}

  MK.answers = {
    // Answers kept from now on give way to the next import.
    start: function () {
      bridge.DataImported.connect(function () {
        MK.cache.invalidate('import');
        // Another manager's import into a shared session comes unasked: the page draws the new
        // figures. Into a session of its own, the next statements the page weaves notice it.
        if (bridge.shared) MK.refresh();
      });
    },
    keep: function (id, req) { kept.set(id, { key: req.key, rows: req.rows, drawn: req.drawn }); },
    drop: function (id) { kept.drop(id); },

    // What drawing reads besides the answers: the filters (highlights, unless the widget shows
    // none) and the page options.
    drawingState: function (w) {
      return (w.highlights === false ? '' : MK.stateText(MK.filterState())) + MK.options.drawn();
    },

    // What a request asks: each part's statement as the bridge runs it (the figure table and the
    // constraints in force written in).
    requestKey: function (parts, woven) {
      return JSON.stringify(parts.map(function (p, i) { return [p.part, woven[i]]; }));
    },

    // The kept answers to req when they answer the same: {rows, same: whether the drawing
    // reads the same too}, or null.
    serving: function (id, req) {
      var old = kept.peek(id);
      if (!old || old.key !== req.key) return null;
      return { rows: old.rows, same: old.drawn === req.drawn };
    }
  };
})(window);
