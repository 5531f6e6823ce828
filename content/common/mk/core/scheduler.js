/* Marlek Analytics report pages: when the library draws.
 *
 * Drawing a widget or a chart holds the window for up to tens of milliseconds. Answers that
 * arrive together would add up to a long time in which the window answers nothing, so the
 * drawing is queued in pieces and a turn of the event loop draws pieces only until it has taken
 * TURN_MS (a frame); what is left waits for the next turn. Pieces that fit in one turn share its
 * layout and paint, so of the pieces waiting a turn draws the quickest first: a piece named by a
 * key (its widget or chart) is as quick as it was last time, one without as quick as can be.
 * A turn begins by applying the cache events raised since the last one (MK.cache.commit) and runs
 * with the filter values held.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var TURN_MS = 16;
  var SETTLE_WAIT_MS = 100;
  var state = {
    tasks: [],        // {fn, key}
    took: {},         // key -> milliseconds its piece took last time
    timer: null,
    due: 0,
    settling: [],     // pieces that read the layout (MK.afterDrawing)
    settleAsked: 0,
    pumping: false
  };

  MK.later = function (fn, key) {
    MK.ready.markBusy();
    state.tasks.push({ fn: fn, key: key });
    nextTurn(1);
  };

  // A turn in delay milliseconds, unless one is due sooner. A millisecond rather than none: the
  // engine runs all its timers that are due in one turn, and the layout that the drawing just
  // done has scheduled would share the next turn.
  function nextTurn(delay) {
    var due = Date.now() + delay;
    if (state.timer !== null && state.due <= due) return;
    cancelTurn();
    state.due = due;
    state.timer = global.setTimeout(function () {
      state.timer = null;
      pump();
    }, delay);
  }

  function cancelTurn() {
    if (state.timer === null) return;
    global.clearTimeout(state.timer);
    state.timer = null;
  }

  // Pieces that read the layout (where a table is, how tall its rows are, whether a figure fits
  // its card) run once the drawing queued before them is done, at the end of the turn that did it
  // or in a turn of their own: the layout they make the engine compute is then the one it would
  // compute for the next paint anyway, not one more between writes. While statements are still
  // out they wait for the drawing of their answers, up to SETTLE_WAIT_MS, so that the page is not
  // laid out and painted once more in between. A piece already waiting is not queued again: each
  // long table drawn in a redraw asks for the same fitting of all of them.
  MK.afterDrawing = function (fn) {
    MK.ready.markBusy();
    if (!state.settling.length) state.settleAsked = Date.now();
    if (state.settling.indexOf(fn) < 0) state.settling.push(fn);
    nextTurn(settleDelay());
  };

  // Milliseconds until the waiting pieces that read the layout should run.
  function settleDelay() {
    return MK.requests.answersOut() ? Math.max(1, state.settleAsked + SETTLE_WAIT_MS - Date.now()) : 1;
  }

  function run(fn) {
    try {
      fn();
    } catch (e) {
      MK.reportError(e);
    }
  }

  function quickest() {
    var tasks = state.tasks, best = 0;
    var time = function (t) { return (t.key && state.took[t.key]) || 0; };
    for (var i = 1; i < tasks.length; i++) if (time(tasks[i]) < time(tasks[best])) best = i;
    return tasks.splice(best, 1)[0];
  }
  function pump() {
    state.pumping = true;
    MK.cache.commit();
    var start = Date.now();
    MK.holdingValues(function () {
      while (state.tasks.length && Date.now() - start < TURN_MS) {
        var task = quickest(), began = Date.now();
        run(task.fn);
        if (task.key) state.took[task.key] = Date.now() - began;
      }
      // However long the turn took: they are quick, and in a turn of their own they would wait
      // for a paint of what they are about to change.
      if (!state.tasks.length && state.settling.length && settleDelay() <= 1) {
        var fns = state.settling;
        state.settling = [];
        fns.forEach(run);
      }
    });
    if (state.tasks.length) nextTurn(1);
    else if (state.settling.length) nextTurn(settleDelay());
    // A turn asked for by the drawing just done, which this one has done as well.
    else cancelTurn();
    state.pumping = false;
    MK.ready.update();
  }

  MK.scheduler = {
    // An answer that came in outside a drawing turn is drawn now: a turn a timer later would let
    // the engine paint what is already drawn first, and the answer would wait for that paint.
    drawNow: function () {
      if (state.pumping) return;
      cancelTurn();
      pump();
    }
  };

  MK.ready.busyWhile(function () { return state.tasks.length > 0 || state.settling.length > 0; });

  // What was measured on the page is old once the window or the paper changed size.
  function layoutChanged() { MK.cache.raise('layout'); }
  global.addEventListener('resize', layoutChanged);
  global.document.addEventListener('marlekmedia', layoutChanged);
})(window);
