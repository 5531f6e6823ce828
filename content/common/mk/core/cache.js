/* Marlek Analytics report pages: what the library keeps instead of making it again, and when it
 * lets it go.
 *
 * Every kept value lives in a cache made here: MK.cache({limit, until}). A cache with a limit
 * starts again once it would hold more (the texts of answers, the cut labels: a page could make
 * ever more of them); one with until lets everything go when one of those events is raised:
 *   'values'  the filter values read from the bridge (a constraint changed, a turn of drawing ended)
 *   'import'  the answers kept for the widgets (an import added data)
 *   'layout'  what was measured on the page (the window or the paper changed size)
 * Events are raised where they happen (MK.cache.raise) and applied together, in that order, by
 * MK.cache.commit(): the scheduler commits before it draws, so a drawing never reads what an
 * event made old.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var EVENTS = ['values', 'import', 'layout'];
  var state = { byEvent: {}, raised: {} };
  EVENTS.forEach(function (e) { state.byEvent[e] = []; });

  function has(store, key) {
    return Object.prototype.hasOwnProperty.call(store, key);
  }

  MK.cache = function (opts) {
    var limit = (opts && opts.limit) || Infinity;
    var store = Object.create(null), count = 0;
    var cache = {
      has: function (key) { return key in store; },
      peek: function (key) { return store[key]; },
      set: function (key, value) {
        if (!(key in store) && ++count > limit) {
          store = Object.create(null);
          count = 1;
        }
        store[key] = value;
        return value;
      },
      // The value kept under key, made by make() the first time.
      get: function (key, make) {
        return key in store ? store[key] : cache.set(key, make());
      },
      drop: function (key) {
        if (!(key in store)) return;
        delete store[key];
        count--;
      },
      clear: function () {
        store = Object.create(null);
        count = 0;
      }
    };
    ((opts && opts.until) || []).forEach(function (e) {
      if (!has(state.byEvent, e)) throw new Error('unknown cache event ' + e);
      state.byEvent[e].push(cache);
    });
    return cache;
  };

  MK.cache.raise = function (event) {
    if (!has(state.byEvent, event)) throw new Error('unknown cache event ' + event);
    state.raised[event] = true;
  };

  // Lets go of what every raised event made old, event by event in a fixed order.
  MK.cache.commit = function () {
    EVENTS.forEach(function (e) {
      if (!state.raised[e]) return;
      state.raised[e] = false;
      state.byEvent[e].forEach(function (c) { c.clear(); });
    });
  };

  // Raises event and lets go of what it made old at once.
  MK.cache.invalidate = function (event) {
    MK.cache.raise(event);
    MK.cache.commit();
  };
})(window);
