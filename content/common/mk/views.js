/* Marlek Analytics report pages: page options and saved views, both kept with the session.
 *
 * Page options (sort orders, the time grouping, the comparison switches) are one JSON object
 * that the bridge keeps with the session. A saved view is a name for the page with its filters,
 * period and options; recalling it from any page puts them back (one undoable step).
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  MK.texts({
    views: ['Views', 'Виды'],
    viewsHint: ['Save this page with its filters and period, or open a saved view',
      'Сохранить страницу с фильтрами и периодом или открыть сохранённый вид'],
    viewName: ['Name of the view', 'Название вида'],
    viewSave: ['Save view', 'Сохранить вид'],
    viewReplace: ['Replace view', 'Заменить вид'],
    viewReplaceHint: ['A view of this name exists: saving replaces it.',
      'Вид с таким названием уже есть: сохранение заменит его.'],
    viewNone: ['No saved views yet.', 'Сохранённых видов пока нет.'],
    viewSaved: ['View “{0}” saved.', 'Вид «{0}» сохранён.'],
    viewNotSaved: ['The view was not saved: give it a name of 1 to 80 characters.',
      'Вид не сохранён: дайте ему название длиной от 1 до 80 символов.'],
    viewRemove: ['Remove this view', 'Удалить этот вид'],
    viewOpen: ['Open this view', 'Открыть этот вид']
  });

  // ---- page options ------------------------------------------------------------------------

  // Read from the bridge once, and again after a view was recalled.
  var options = MK.cache();
  var statementOnly = {};

  function loadOptions() {
    return options.get('options', function () {
      if (!bridge) return {};
      try {
        var read = JSON.parse(bridge.PageOptions() || '{}');
        if (read && typeof read === 'object' && !Array.isArray(read)) return read;
      } catch (e) {
        MK.reportError(e);
      }
      return {};
    });
  }

  MK.options = {
    get: function (key, fallback) {
      var v = loadOptions()[key];
      return v === undefined ? fallback : v;
    },
    set: function (key, value) {
      var o = loadOptions();
      if (value === undefined || value === null) delete o[key];
      else o[key] = value;
      if (bridge) bridge.SetPageOptions(JSON.stringify(o));
    },
    // After a view was recalled: the bridge holds the view's options now.
    reload: function () { options.clear(); },
    // An option that acts on the widgets only through their statements (the constraints it adds)
    // leaves their drawing as it is.
    throughStatements: function (key) { statementOnly[key] = true; },
    // The options the drawing of widgets may read, as text.
    drawn: function () {
      var o = loadOptions(), out = {};
      Object.keys(o).sort().forEach(function (k) { if (!statementOnly[k]) out[k] = o[k]; });
      return JSON.stringify(out);
    }
  };

  // ---- saved views -------------------------------------------------------------------------

  function pageTitle(n) {
    var p = MK.pages.filter(function (x) { return x.n === n; })[0];
    return p ? MK.t(p.key) : String(n);
  }

  MK.views = {
    list: function () {
      return bridge ? (bridge.SavedViews() || []).map(function (v) { return { name: String(v.Name), page: Number(v.Page) }; }) : [];
    },
    save: function (name) {
      return !!bridge && bridge.SaveView(String(name), MK.page);
    },
    // A view of this page comes back as one action of the filter history; one of another page
    // opens that page, whose history starts from the view.
    recall: function (name) {
      if (!bridge) return false;
      var text = String(name).trim();
      var view = MK.views.list().filter(function (v) { return v.name === text; })[0];
      if (!view) return false;
      if (view.page !== MK.page) {
        if (!bridge.RecallView(text)) return false;
        MK.options.reload();
        MK.go(view.page);
        return true;
      }
      var done = false;
      MK.act(function () {
        done = !!bridge.RecallView(text);
        if (done) MK.options.reload();
        return done ? 1 : 0;
      });
      return done;
    },
    remove: function (name) {
      return !!bridge && bridge.RemoveView(String(name));
    }
  };

  // A short message at the foot of the window (saved views, saved files).
  MK.toast = function (text, isError) {
    var box = document.getElementById('mk-toast');
    if (!box) {
      box = MK.el('div', 'mk-toast');
      box.id = 'mk-toast';
      document.body.appendChild(box);
    }
    box.textContent = text;
    box.className = 'mk-toast mk-toast-on' + (isError ? ' mk-toast-error' : '');
    global.clearTimeout(box.timer);
    box.timer = global.setTimeout(function () { box.className = 'mk-toast'; }, 4000);
  };

  // Drop-down panels of the filter bar: one open at a time, closed by Escape or a click outside.
  MK.dropdown = function (button, panel, onOpen) {
    var wrap = MK.el('span', 'mk-drop');
    wrap.appendChild(button);
    wrap.appendChild(panel);
    panel.classList.add('mk-drop-panel');
    button.addEventListener('click', function (ev) {
      ev.stopPropagation();
      var open = !wrap.classList.contains('mk-drop-open');
      MK.closeDropdowns();
      if (open) {
        if (onOpen) onOpen();
        wrap.classList.add('mk-drop-open');
      }
    });
    panel.addEventListener('click', function (ev) { ev.stopPropagation(); });
    return wrap;
  };
  MK.closeDropdowns = function () {
    Array.prototype.forEach.call(document.querySelectorAll('.mk-drop-open'), function (d) {
      d.classList.remove('mk-drop-open');
    });
  };
  document.addEventListener('click', MK.closeDropdowns);
  document.addEventListener('keydown', function (ev) { if (MK.keyName(ev) === 'Escape') MK.closeDropdowns(); });

  function renderViewList(list, input) {
    list.innerHTML = '';
    var views = MK.views.list();
    if (!views.length) list.appendChild(MK.el('div', 'mk-muted mk-view-none', MK.t('viewNone')));
    views.forEach(function (v) {
      var row = MK.el('div', 'mk-view');
      var open = MK.el('button', 'mk-view-open');
      open.title = MK.t('viewOpen');
      open.appendChild(MK.el('span', 'mk-view-name', v.name));
      open.appendChild(MK.el('span', 'mk-muted', pageTitle(v.page)));
      open.addEventListener('click', function () { MK.closeDropdowns(); MK.views.recall(v.name); });
      var x = MK.el('button', 'mk-chip-x', '×');
      x.title = MK.t('viewRemove');
      x.addEventListener('click', function () { MK.views.remove(v.name); renderViewList(list, input); });
      row.appendChild(open);
      row.appendChild(x);
      list.appendChild(row);
    });
    input.dispatchEvent(new Event('input'));
  }

  function buildViews(bar) {
    var button = MK.el('button', 'mk-btn mk-btn-views', MK.t('views') + ' \u25be');
    button.title = MK.t('viewsHint');
    var panel = MK.el('div', 'mk-views-panel');
    var form = MK.el('div', 'mk-view-form');
    var input = MK.el('input', 'mk-input');
    input.type = 'text';
    input.maxLength = 80;
    input.placeholder = MK.t('viewName');
    var save = MK.el('button', 'mk-btn mk-btn-primary', MK.t('viewSave'));
    var note = MK.el('div', 'mk-view-note mk-muted');
    var list = MK.el('div', 'mk-view-list');
    input.addEventListener('input', function () {
      var name = input.value.replace(/^\s+|\s+$/g, '');
      var exists = MK.views.list().some(function (v) { return v.name === name; });
      save.textContent = MK.t(exists ? 'viewReplace' : 'viewSave');
      note.textContent = exists ? MK.t('viewReplaceHint') : '';
      save.disabled = !name;
    });
    function doSave() {
      var name = input.value.replace(/^\s+|\s+$/g, '');
      if (!MK.views.save(name)) {
        MK.toast(MK.t('viewNotSaved'), true);
        return;
      }
      MK.toast(MK.t('viewSaved', name));
      input.value = '';
      renderViewList(list, input);
    }
    save.addEventListener('click', doSave);
    input.addEventListener('keydown', function (ev) { if (MK.keyName(ev) === 'Enter') doSave(); });
    form.appendChild(input);
    form.appendChild(save);
    panel.appendChild(form);
    panel.appendChild(note);
    panel.appendChild(list);
    var drop = MK.dropdown(button, panel, function () {
      renderViewList(list, input);
      global.setTimeout(function () { input.focus(); }, 0);
    });
    var actions = bar.querySelector('.mk-filter-actions');
    actions.insertBefore(drop, actions.firstChild);
  }

  MK.onShell(function () {
    var bar = document.getElementById('mk-filterbar');
    if (bar && bridge) buildViews(bar);
  });
})(window);
