/* Marlek Analytics report pages: whether the page is ready, and what went wrong on it.
 *
 * Headless rendering waits for window.marlekReady; it is false while anything is left to draw
 * (each module that queues work says whether it has some: MK.ready.busyWhile). window.marlekErrors
 * collects script errors and failed statements, for the renderer's diagnostics.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var document = global.document;
  var state = { started: false, errors: [], busy: [] };

  global.marlekReady = false;
  global.marlekErrors = state.errors;

  MK.reportError = function (e) {
    state.errors.push(String(e && e.stack ? e.message + ' ' + e.stack : e));
    if (global.console) global.console.error(String(e && e.message ? e.message : e));
  };

  global.addEventListener('error', function (ev) {
    state.errors.push(ev.message + ' (' + ev.filename + ':' + ev.lineno + ')');
  });

  // A fault that leaves the whole page wrong: it heads the page, and joins the errors.
  MK.pageFailure = function (text) {
    state.errors.push(text);
    var show = function () {
      var main = document.getElementById('mk-main') || document.body;
      main.insertBefore(MK.el('div', 'mk-failure', text), main.firstChild);
    };
    if (document.body) show();
    else document.addEventListener('DOMContentLoaded', show);
  };

  MK.ready = {
    errors: state.errors,
    // pending: () -> whether the module still has something to draw.
    busyWhile: function (pending) { state.busy.push(pending); },
    markBusy: function () {
      if (!global.marlekReady) return;
      global.marlekReady = false;
      document.documentElement.classList.remove('mk-ready');
    },
    update: function () {
      if (!state.started || state.busy.some(function (pending) { return pending(); })) return;
      global.marlekReady = true;
      document.documentElement.classList.add('mk-ready');
    },
    // The page is built: from now on it is ready whenever nothing is left to draw.
    start: function () { state.started = true; },
    started: function () { return state.started; }
  };
})(window);
