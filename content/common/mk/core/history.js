/* Marlek Analytics report pages: the filter history, one undo step per user action, and redo.
 *
 * The bridge keeps one undo step per constraint change and forgets its history on a full reset.
 * A user action (a click, removing a chip, clearing all) may change several constraints, so the
 * library records how many bridge steps each action took, and keeps the states it undid for
 * redo. The record lives in the session's local storage beside the bridge's own history (kept
 * with the session), together with the filters it ends at: when a page finds other filters in
 * force, the record is stale and is dropped, and each bridge step undoes on its own again.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;
  var state = { storage: null, record: { undo: [], redo: [], state: '' }, listeners: [] };
  try {
    state.storage = global.localStorage || null;
  } catch (e) {
    state.storage = null;
  }

  function historyKey() {
    return 'marlek.filterHistory.' + MK.sessionName();
  }

  function save() {
    state.record.state = MK.stateText(MK.filterState());
    if (!state.storage) return;
    try {
      state.storage.setItem(historyKey(), JSON.stringify(state.record));
    } catch (e) {
      MK.reportError(e);
    }
  }

  MK.onFiltersChanged = function (fn) { state.listeners.push(fn); };

  MK.filtersChanged = function () {
    state.listeners.forEach(function (fn) { fn(); });
    MK.refresh();
  };

  // Runs change() (which answers the bridge steps it took) as one undoable action.
  MK.act = function (change) {
    if (!bridge) return;
    var steps = change();
    if (!steps) return;
    state.record.undo.push(steps);
    state.record.redo = [];
    save();
    MK.filtersChanged();
  };

  MK.canUndo = function () { return !!(bridge && bridge.CanUndoConstraint()); };
  MK.canRedo = function () { return !!bridge && state.record.redo.length > 0; };

  MK.undo = function () {
    if (!MK.canUndo()) return;
    var before = MK.filterState();
    // Steps older than the record (a session filtered before it was kept) undo one by one.
    var steps = state.record.undo.length ? state.record.undo.pop() : 1;
    for (var i = 0; i < steps; i++) bridge.UndoLastConstraint();
    state.record.redo.push(before);
    save();
    MK.filtersChanged();
  };

  MK.redo = function () {
    if (!MK.canRedo()) return;
    var target = state.record.redo.pop();
    var steps = MK.dimOrder.reduce(function (n, key) { return n + MK.putState(key, target[key]); }, 0);
    if (steps) state.record.undo.push(steps);
    save();
    MK.filtersChanged();
  };

  // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, except while typing (the text box has its own).
  function onKey(ev) {
    var t = ev.target;
    if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
    var key = ev.keyCode;
    if (key === 90 && !ev.shiftKey) MK.undo();
    else if ((key === 90 && ev.shiftKey) || (key === 89 && !ev.shiftKey)) MK.redo();
    else return;
    ev.preventDefault();
  }

  // Reads the session's record (the page is built and the bridge is there) and takes the keys.
  MK.history = {
    start: function () {
      var saved = null;
      try {
        saved = state.storage ? JSON.parse(state.storage.getItem(historyKey()) || 'null') : null;
      } catch (e) {
        saved = null;
      }
      var now = MK.stateText(MK.filterState());
      if (!saved || saved.state !== now || !Array.isArray(saved.undo) || !Array.isArray(saved.redo)) {
        saved = { undo: [], redo: [] };
      }
      if (!bridge.CanUndoConstraint()) saved.undo = [];
      saved.state = now;
      state.record = saved;
      global.document.addEventListener('keydown', onKey);
    }
  };
})(window);
