/* Marlek Analytics report pages: widgets, their statements and their answers.
 *
 * A widget is {id, el (element or id), sql: (part) -> statement template (with the marker unless
 * filtered is false; null: nothing to ask, the widget draws its own state), render: (rows,
 * widget, rows by part), parts (optional: () -> [{part, overrides}]), own: dimension keys whose
 * filters the widget's statement ignores (it highlights their values instead), highlights: false
 * when its drawing shows no filter values (a change of the filters alone then leaves it as it
 * is), idle: (widget) -> draws what the widget shows while it has nothing to ask (optional)}.
 * Statements are written without touching the page: sql may be asked at any time
 * (window.marlekStatements).
 * The bridge turns each template into the statement it runs (WeaveStmt: the figure table and the
 * filters); the library runs every widget's statements asynchronously and hands each widget only
 * the answers to its latest request.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;
  var LOADING_MS = 150;
  var state = {
    // Each page load gets its own token, so answers to statements of an earlier page (which can
    // still arrive after a page change) never match a request of this one.
    token: Date.now().toString(36) + Math.random().toString(36).slice(2, 8),
    sequence: 0,
    latest: {},     // widget id -> its latest request: {seq, waiting, rows: {part: rows}, key, drawn}
    widgets: {},    // widget id -> widget
    order: [],      // widget ids in the order the page defined them
    overrides: [],  // providers of constraint overrides for every statement of a widget
    refreshed: []   // what runs once the drawing of a refresh is done
  };

  // The library's own lookups, which no filter applies to: run as they are written.
  MK.runSync = function (stmt) {
    return bridge ? MK.decodeRows(bridge.RunWovenStmtSync(stmt)) : [];
  };

  // What a session keeps of the records its imports left out: nothing before they were counted,
  // counts only before the sums of the receipts left out for their total were recorded (asked of
  // the schema once per page, so that an older session logs no failed statement).
  var leftOutKept = null;
  MK.leftOutKept = function () {
    if (leftOutKept === null) {
      var r = MK.runSync('select ' + MK.sql.hasTable('SrvLeftOut') + ' as v_n_table, ' +
        MK.sql.hasColumn('SrvLeftOut', 'slo_n_sum') + ' as v_n_sums')[0] || [];
      leftOutKept = { counts: r[0] > 0, sums: r[1] > 0 };
    }
    return leftOutKept;
  };

  // token|sequence|widget id|part
  function parseSignature(signature) {
    var parts = String(signature).split('|');
    return parts.length === 4 && parts[0] === state.token ? { seq: Number(parts[1]), id: parts[2], part: parts[3] } : null;
  }

  function onSolved(signature, rows) {
    var s = parseSignature(signature);
    var req = s && state.latest[s.id];
    if (!req || req.seq !== s.seq || req.rows[s.part] !== undefined) return;
    req.rows[s.part] = MK.decodeRows(rows);
    if (--req.waiting) return;
    MK.later(function () { draw(s.id, req); }, s.id);
    MK.scheduler.drawNow();
  }

  // The widget stays pending until it is drawn; a request made meanwhile replaces the answer.
  function draw(id, req) {
    if (state.latest[id] !== req) return;
    delete state.latest[id];
    var w = state.widgets[id];
    showFailure(w, null);
    try {
      // The answers to the other parts (comparison periods) follow as a map by part name.
      w.render(req.rows.main, w, req.rows);
      MK.answers.keep(id, req);
    } catch (e) {
      MK.answers.drop(id);
      MK.reportError(e);
    }
    setLoading(w, false);
  }

  // A statement that failed (a damaged session file, for one): its widget says so instead of
  // waiting for ever, the page still gets ready, and the message joins the page's errors, which
  // the report command prints.
  function onFailed(signature, message) {
    var s = parseSignature(signature);
    var req = s && state.latest[s.id];
    if (!req || req.seq !== s.seq) return;
    fail(s.id, message);
  }

  function fail(id, message) {
    delete state.latest[id];
    MK.answers.drop(id);
    var w = state.widgets[id];
    setLoading(w, false);
    MK.ready.errors.push(id + ': ' + message);
    MK.later(function () { if (!state.latest[id]) showFailure(w, String(message)); }, id);
  }

  // The note of a widget whose statement failed (message), or none (null).
  function showFailure(w, message) {
    if (!w.el) return;
    if (w.failure && w.failure.parentNode) w.failure.parentNode.removeChild(w.failure);
    w.failure = null;
    if (message === null) return;
    w.failure = MK.el('div', 'mk-failure', MK.t('partFailed', message));
    w.el.insertBefore(w.failure, w.el.firstChild);
  }

  // A widget is dimmed as loading only once its answer has taken a while: a quick redraw would
  // paint the dimmed state for a few milliseconds in between.
  function setLoading(w, on) {
    if (!w.el) return;
    if (w.loadingTimer) global.clearTimeout(w.loadingTimer);
    w.loadingTimer = null;
    if (!on) {
      if (w.el.classList.contains('mk-loading')) w.el.classList.remove('mk-loading');
      return;
    }
    w.loadingTimer = global.setTimeout(function () {
      w.loadingTimer = null;
      w.el.classList.add('mk-loading');
    }, LOADING_MS);
  }

  // Constraint overrides for every statement of a widget (like-for-like stores, for one); each
  // provider answers a list of constraint maps for the widget.
  MK.addOverrides = function (fn) { state.overrides.push(fn); };

  // The bridge weaves in every constraint in force. A widget that shows the values of its own
  // dimensions keeps them all (the chosen ones highlighted), so its statements run with those
  // constraints left out.
  function overridesFor(w) {
    if (w.filtered === false) return [];
    var list = (w.own || []).filter(function (key) { return MK.values(key).length > 0; }).map(function (key) {
      return { Table: key, Stmt: MK.dims[key].stmt, Data: [] };
    });
    state.overrides.forEach(function (fn) { list = list.concat(fn(w) || []); });
    return list;
  }

  // The statements of one request: the widget's own parts, or just the main one.
  function partsOf(w) {
    var parts = w.parts ? w.parts() : null;
    return parts && parts.length ? parts : [{ part: 'main', overrides: [] }];
  }

  // The constraints the bridge puts in for one part besides the filters in force.
  function partOverrides(w, p, common) {
    return w.filtered === false ? [] : (p.overrides || []).concat(common);
  }

  // Serves the request from the widget's kept answers when they answer the same; true if so.
  function fromKept(w, req) {
    var kept = MK.answers.serving(w.id, req);
    if (!kept) return false;
    if (kept.same) {
      delete state.latest[w.id];
      setLoading(w, false);
      return true;
    }
    req.rows = kept.rows;
    req.waiting = 0;
    state.latest[w.id] = req;
    MK.later(function () { draw(w.id, req); }, w.id);
    return true;
  }

  // Queues the widget's current statements (or draws its kept answers); any earlier answer for it
  // is ignored from now on. A widget with nothing to ask draws what it shows then.
  function request(w) {
    var parts = partsOf(w);
    var common = overridesFor(w);
    var stmts = parts.map(function (p) { return w.sql(p); });
    if (!stmts[0]) {
      delete state.latest[w.id];
      MK.answers.drop(w.id);
      setLoading(w, false);
      if (w.idle) w.idle(w);
      return;
    }
    var woven = parts.map(function (p, i) { return bridge.WeaveStmt(stmts[i], partOverrides(w, p, common)); });
    if (!woven.every(Boolean)) {
      fail(w.id, MK.t('stmtNotWoven'));
      return;
    }
    var seq = ++state.sequence;
    var req = { seq: seq, waiting: parts.length, rows: {}, key: MK.answers.requestKey(parts, woven),
      drawn: MK.answers.drawingState(w) };
    if (fromKept(w, req)) return;
    state.latest[w.id] = req;
    setLoading(w, true);
    parts.forEach(function (p, i) {
      bridge.RunWovenStmtAsync(state.token + '|' + seq + '|' + w.id + '|' + p.part, woven[i]);
    });
  }

  MK.widget = function (def) {
    var w = def;
    if (typeof w.el === 'string') w.el = global.document.getElementById(w.el);
    state.widgets[w.id] = w;
    state.order.push(w.id);
    if (MK.ready.started()) MK.reload(w.id);
    return w;
  };

  // Runs the statement of one widget again (for example after a search text changed).
  MK.reload = function (id) {
    if (!bridge) return;
    MK.ready.markBusy();
    MK.holdingValues(function () { request(state.widgets[id]); });
    MK.ready.update();
  };

  // Drops every pending statement and runs all widgets again under the filters now in force.
  MK.refresh = function () {
    if (!bridge) return;
    MK.ready.markBusy();
    // Restarting the solver costs a few milliseconds: only when it still runs statements of ours.
    if (MK.requests.answersOut()) bridge.CancelAllStmts();
    state.latest = {};
    MK.holdingValues(function () {
      state.order.forEach(function (id) { request(state.widgets[id]); });
    });
    // The chips change with the drawing of the answers, in its layout and paint, rather than in
    // a paint of their own while the statements run.
    state.refreshed.forEach(function (fn) { MK.afterDrawing(fn); });
    MK.ready.update();
  };

  // The rows of a widget's main statement run at once, asked with {whole: true} so that it leaves
  // out what only the display holds back (the first hundred of a long list): what an export saves.
  MK.wholeRows = function (id) {
    var w = state.widgets[id];
    if (!bridge || !w) return [];
    var p = { part: 'main', overrides: [], whole: true };
    var stmt = w.sql(p);
    var woven = stmt ? bridge.WeaveStmt(stmt, partOverrides(w, p, overridesFor(w))) : '';
    return woven ? MK.decodeRows(bridge.RunWovenStmtSync(woven)) : [];
  };

  MK.requests = {
    answersOut: function () {
      return Object.keys(state.latest).some(function (id) { return state.latest[id].waiting > 0; });
    },
    afterRefresh: function (fn) { state.refreshed.push(fn); },
    // Answers of the bridge reach the widgets from now on.
    start: function () {
      bridge.StmtSolved.connect(onSolved);
      bridge.StmtFailed.connect(onFailed);
      MK.answers.start();
    }
  };

  MK.ready.busyWhile(function () { return Object.keys(state.latest).length > 0; });

  global.marlekPending = function () { return Object.keys(state.latest); };
  // The templates of the widgets' first statements (with all set, those of every part) and the
  // overrides they run under, as [{stmt, overrides}] for WeaveStmt, for measurements and checks.
  global.marlekStatements = function (all) {
    var list = [];
    state.order.forEach(function (id) {
      var w = state.widgets[id], parts = partsOf(w);
      (all ? parts : parts.slice(0, 1)).forEach(function (p) {
        var stmt = w.sql(p);
        if (stmt) list.push({ stmt: stmt, overrides: partOverrides(w, p, overridesFor(w)) });
      });
    });
    return list;
  };
})(window);
