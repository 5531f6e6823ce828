/* The page library's tests: the test API and a stand-in for the program's bridge object.
 *
 * Loaded first, before the library's scripts (the library takes the bridge object it finds when
 * it loads), then one test file. A test file registers its tests with test(name, fn); fn checks
 * with assert.* and fails by throwing. tst_jsunit then calls testPage.run(), which runs every test
 * with a fresh bridge and answers what passed and what failed, and any script error of the page.
 *
 *   test(name, fn)                    registers a test
 *   assert.equal(actual, expected[, message])      the same value (===)
 *   assert.deepEqual(actual, expected[, message])  the same arrays and objects, member by member
 *   assert.ok(value[, message])                    a true value
 *   assert.throws(fn[, pattern][, message])        fn throws (an error whose message matches)
 *   stub(object, name, value)         replaces object[name] until the test ends
 *   yvDataBridge.answer(pattern, rows)  statements matching pattern (a RegExp, or a text they hold)
 *                                     are answered rows; any other statement gets no rows
 *   yvDataBridge.constrain(key, values)  puts a filter in force as the program would hold it
 *   yvDataBridge.sent()               the statements sent so far, in order
 *
 * Written for the pages' engine (about Safari 10), as the library is.
 */
(function (global) {
  'use strict';

  var loadErrors = [];
  // Captured on the way down, so a script element that cannot be read is caught too.
  global.addEventListener('error', function (ev) {
    var target = ev.target;
    if (target && target !== global && target.src) loadErrors.push('could not load ' + target.src);
    else loadErrors.push((ev.filename || 'page') + ':' + ev.lineno + ': ' + ev.message);
  }, true);

  // ---- the bridge ----------------------------------------------------------------------------

  var state = null;
  function freshBridge() {
    state = { constraints: {}, answers: [], sent: [], options: '{}' };
  }
  freshBridge();

  function matches(pattern, stmt) {
    return pattern instanceof RegExp ? pattern.test(stmt) : stmt.indexOf(pattern) >= 0;
  }

  // The slots the library's logic calls, with the program's names and argument lists.
  global.yvDataBridge = {
    sessionName: 'Test shops',
    answer: function (pattern, rows) { state.answers.push({ pattern: pattern, rows: rows }); },
    constrain: function (key, values, not) { state.constraints[key] = { Data: values.map(String), Not: !!not }; },
    sent: function () { return state.sent.slice(); },

    // The program resolves the placeholders and weaves the filters in; here a statement is woven
    // as it is written.
    WeaveStmt: function (stmt) { return stmt; },
    RunWovenStmtSync: function (stmt) {
      state.sent.push(stmt);
      var hit = state.answers.filter(function (a) { return matches(a.pattern, stmt); })[0];
      return hit ? hit.rows : [];
    },
    RunWovenStmtAsync: function (signature, stmt) { state.sent.push(stmt); },
    CancelAllStmts: function () {},
    GetConstraint: function (key) { return state.constraints[key] ? state.constraints[key].Data.slice() : []; },
    ConstraintOf: function (key) {
      var c = state.constraints[key];
      return c ? { Table: key, Data: c.Data.slice(), Not: c.Not } : {};
    },
    SetConstraint: function (c) { state.constraints[c.Table] = { Data: c.Data.map(String), Not: !!c.Not }; },
    ResetConstraint: function (key) { delete state.constraints[key]; },
    CanUndoConstraint: function () { return false; },
    PageOptions: function () { return state.options; },
    SetPageOptions: function (text) { state.options = text; }
  };

  // ---- assertions ----------------------------------------------------------------------------

  function AssertionError(message) {
    this.name = 'AssertionError';
    this.message = message;
    this.stack = new Error(message).stack;
  }
  AssertionError.prototype = Object.create(Error.prototype);

  // Values as JSON, with the characters that look like others (no-break and thin spaces, the
  // minus sign) written as escapes, so that a failure shows which one it was.
  function show(v) {
    if (v === undefined) return 'undefined';
    if (typeof v === 'number' && !isFinite(v)) return String(v);
    var text = v instanceof Date ? 'Date(' + v.toISOString() + ')' : JSON.stringify(v);
    return String(text).replace(/[\u00a0\u2000-\u200f\u2028-\u202f\u2212]/g, function (c) {
      return '\\u' + ('000' + c.charCodeAt(0).toString(16)).slice(-4);
    });
  }

  function fail(message, detail) {
    throw new AssertionError((message ? message + ': ' : '') + detail);
  }

  function same(a, b) {
    if (a === b) return true;
    if (a instanceof Date && b instanceof Date) return a.getTime() === b.getTime();
    if (!a || !b || typeof a !== 'object' || typeof b !== 'object' || Array.isArray(a) !== Array.isArray(b)) {
      return false;
    }
    var keys = Object.keys(a);
    return keys.length === Object.keys(b).length && keys.every(function (k) {
      return Object.prototype.hasOwnProperty.call(b, k) && same(a[k], b[k]);
    });
  }

  global.assert = {
    equal: function (actual, expected, message) {
      if (actual !== expected) fail(message, 'expected ' + show(expected) + ', got ' + show(actual));
    },
    deepEqual: function (actual, expected, message) {
      if (!same(actual, expected)) fail(message, 'expected ' + show(expected) + ', got ' + show(actual));
    },
    ok: function (value, message) {
      if (!value) fail(message, 'expected a true value, got ' + show(value));
    },
    throws: function (fn, pattern, message) {
      if (!(pattern instanceof RegExp)) {
        message = pattern;
        pattern = null;
      }
      try {
        fn();
      } catch (e) {
        if (pattern && !pattern.test(String(e && e.message))) {
          fail(message, 'expected an error matching ' + pattern + ', got ' + show(String(e && e.message)));
        }
        return;
      }
      fail(message, 'expected an error, none was thrown');
    }
  };

  // ---- tests ---------------------------------------------------------------------------------

  var tests = [];
  var stubs = [];

  global.test = function (name, fn) {
    tests.push({ name: String(name), fn: fn });
  };

  global.stub = function (object, name, value) {
    stubs.push({ object: object, name: name, own: Object.prototype.hasOwnProperty.call(object, name),
      value: object[name] });
    object[name] = value;
  };

  function unstub() {
    while (stubs.length) {
      var s = stubs.pop();
      if (s.own) s.object[s.name] = s.value;
      else delete s.object[s.name];
    }
  }

  // Where in a test file the error was thrown: the first frame of its stack there.
  function place(e) {
    var m = /([^/\s@]+\.test\.js):(\d+)/.exec(String(e && e.stack));
    return m ? ' (' + m[1] + ':' + m[2] + ')' : '';
  }

  function describe(e) {
    if (e instanceof AssertionError) return e.message + place(e);
    return String(e && e.name ? e.name + ': ' + e.message : e) + place(e);
  }

  function runOne(t) {
    freshBridge();
    try {
      t.fn();
      return { name: t.name, ok: true };
    } catch (e) {
      return { name: t.name, ok: false, message: describe(e) };
    } finally {
      unstub();
    }
  }

  global.testPage = {
    run: function () {
      return { errors: loadErrors.slice(), results: tests.map(runOne) };
    }
  };
})(window);
