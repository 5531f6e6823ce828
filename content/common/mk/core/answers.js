/* Marlek Analytics report pages: answers kept for the page.
 *
 * A widget's answers are kept with what they answered: its statements and the constraints each
 * ran under (so the same text under the same filters), and the state its drawing reads. When a
 * redraw would ask the same again, the kept answers serve: drawn again if the state changed (a
 * highlighted value, a sort), not even that if nothing did. An import in the meantime (a new row
 * in SrvImport) makes every kept answer old (the cache event 'import').
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var state = {
    kept: MK.cache({ until: ['import'] }),  // widget id -> {key, rows (by part), drawn}
    stamp: null,                            // the last import when they were checked
    checked: false                          // checked in this round of requests
  };

  function importStamp() {
    var r = MK.runSync('select max(srvimp_id_impid) as v_n_last from SrvImport')[0] || [];
    return String(r[0]);
  }

  // The import is looked up once a request could be served from kept answers (a statement on the
  // window's thread otherwise run at every redraw), at most once per round of requests.
  function check() {
    state.checked = true;
    var stamp = importStamp();
    if (stamp !== state.stamp) MK.cache.invalidate('import');
    state.stamp = stamp;
  }

  MK.answers = {
    // A new round of requests looks the import up again.
    newRound: function () { state.checked = false; },
    keep: function (id, req) { state.kept.set(id, { key: req.key, rows: req.rows, drawn: req.drawn }); },
    drop: function (id) { state.kept.drop(id); },

    // What drawing reads besides the answers: the filters (highlights, unless the widget shows
    // none) and the page options.
    drawingState: function (w) {
      return (w.highlights === false ? '' : MK.stateText(MK.filterState())) + MK.options.drawn();
    },

    // What a request asks: each part's statement and the constraints it runs under (none for a
    // statement the filters do not apply to).
    requestKey: function (w, parts, stmts, common) {
      var filtered = w.filtered !== false;
      return JSON.stringify(parts.map(function (p, i) {
        MK.sql.checkMarker(stmts[i], filtered);
        return [p.part, stmts[i], filtered ? MK.inForce((p.overrides || []).concat(common)) : []];
      }));
    },

    // The kept answers to req when they answer the same: {rows, same: whether the drawing
    // reads the same too}, or null.
    serving: function (id, req) {
      var old = state.kept.peek(id);
      if (!old || old.key !== req.key) return null;
      if (!state.checked) {
        check();
        old = state.kept.peek(id);
        if (!old) return null;
      }
      return { rows: old.rows, same: old.drawn === req.drawn };
    }
  };
})(window);
