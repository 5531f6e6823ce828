/* Marlek Analytics report pages: the page shell (navigation, the filter bar with its chips, the
 * print header) and the start of a page.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;
  var document = global.document;
  var el = MK.el;

  // Modules that add controls to the page shell (period picker, saved views) hook in here:
  // shell hooks run once the shell is built, filter-bar hooks each time the bar is redrawn.
  var hooks = { shell: [], bar: [] };
  MK.onShell = function (fn) { hooks.shell.push(fn); };
  MK.onFilterBar = function (fn) { hooks.bar.push(fn); };

  MK.pages = [
    { n: 1, key: 'navOverview' },
    { n: 2, key: 'navItems' },
    { n: 3, key: 'navStaff' },
    { n: 4, key: 'navReceipts' },
    { n: 5, key: 'navImports' }
  ];

  MK.go = function (n) {
    if (bridge) bridge.ChangePage(n);
  };

  // The session's name: the host sets it on the bridge object (a property of the registered
  // object); the window title carries it too, but a page cannot read that.
  MK.sessionName = function () {
    var name = bridge && typeof bridge.sessionName === 'string' ? bridge.sessionName : '';
    return name;
  };

  function buildHeader(page) {
    var header = el('header', 'mk-header');
    var brand = el('div', 'mk-brand');
    var logo = el('img', 'mk-logo');
    logo.src = 'mk/logo.svg';
    logo.alt = '';
    brand.appendChild(logo);
    brand.appendChild(el('span', 'mk-brand-name', MK.t('appName')));
    header.appendChild(brand);

    var nav = el('nav', 'mk-nav');
    MK.pages.forEach(function (p) {
      var a = el('a', 'mk-tab' + (p.n === page ? ' mk-tab-active' : ''), MK.t(p.key));
      a.href = '#';
      a.setAttribute('data-page', String(p.n));
      a.addEventListener('click', function (ev) {
        ev.preventDefault();
        if (p.n !== page) MK.go(p.n);
      });
      nav.appendChild(a);
    });
    header.appendChild(nav);

    var back = el('a', 'mk-sessions', MK.t('navSessions'));
    back.href = '#';
    back.title = MK.t('navSessionsHint');
    back.addEventListener('click', function (ev) {
      ev.preventDefault();
      MK.go(0);
    });
    header.appendChild(back);
    return header;
  }

  function buildFilterBar() {
    var bar = el('div', 'mk-filterbar');
    bar.id = 'mk-filterbar';
    bar.appendChild(el('span', 'mk-filterbar-title', MK.t('filters')));
    var chips = el('div', 'mk-chips');
    chips.addEventListener('click', onChipClick);
    bar.appendChild(chips);
    var actions = el('div', 'mk-filter-actions');
    [['undo', 'undoHint', MK.undo], ['redo', 'redoHint', MK.redo], ['clearAll', 'clearAllHint', MK.clearFilters]]
      .forEach(function (b) {
        var button = el('button', 'mk-btn mk-btn-' + b[0].replace('All', ''), MK.t(b[0]));
        button.title = MK.t(b[1]);
        button.addEventListener('click', b[2]);
        actions.appendChild(button);
      });
    bar.appendChild(actions);
    return bar;
  }

  // The cross removes a chip's filter; the rest of a chip opens its menu (turn the filter round,
  // remove it).
  function onChipClick(ev) {
    var t = ev.target.closest ? ev.target : null;
    var chip = t && t.closest('.mk-chip');
    if (!chip) return;
    var key = chip.getAttribute('data-dim');
    var act = t.closest('[data-act]');
    if (t.closest('.mk-chip-x') || (act && act.getAttribute('data-act') === 'remove')) {
      MK.removeFilter(key);
      return;
    }
    if (act) {
      MK.invertFilter(key);
      return;
    }
    if (!chip.classList.contains('mk-drop')) return;
    ev.stopPropagation();
    var open = !chip.classList.contains('mk-drop-open');
    MK.closeDropdowns();
    if (open) chip.classList.add('mk-drop-open');
  }

  function buildPrintHeader(title) {
    var box = el('div', 'mk-print-header');
    box.appendChild(el('div', 'mk-print-title', MK.t('appName') + ' · ' + title));
    box.appendChild(el('div', 'mk-print-session'));
    box.appendChild(el('div', 'mk-print-period'));
    box.appendChild(el('div', 'mk-print-filters'));
    return box;
  }

  // The navigation and the filter bar stay at the top while the page scrolls; table headers stick
  // right under them, so their offset follows the bar's height (chips may wrap to more lines).
  function placeStickyHeaders() {
    var top = document.querySelector('.mk-top');
    var style = document.getElementById('mk-sticky');
    if (!top || !style) return;
    var text = '.mk-table th { top: ' + top.offsetHeight + 'px; } .mk-side { top: ' + (top.offsetHeight + 16) + 'px; }';
    MK.dom.write(style, 'textContent', text);
  }

  // Shrinks the text of el until it fits its box (down to minPx), so a large figure is never cut.
  MK.fitText = function (node, minPx) {
    if (node.style.fontSize) node.style.fontSize = '';
    var size = parseFloat(global.getComputedStyle(node).fontSize) || 24;
    var min = minPx || 12;
    while (node.scrollWidth > node.clientWidth + 1 && size > min) {
      size -= 1;
      node.style.fontSize = size + 'px';
    }
  };

  function refit() {
    placeStickyHeaders();
    Array.prototype.forEach.call(document.querySelectorAll('[data-fit]'), function (node) { MK.fitText(node); });
  }

  // Chips for the active filters, the state of the undo button and the print header.
  function renderFilterBar() {
    var bar = document.getElementById('mk-filterbar');
    if (!bar) return;
    var chips = bar.querySelector('.mk-chips');
    var active = MK.activeFilters();
    var html = active.length ? active.map(chipHtml).join('') :
      '<span class="mk-chips-empty">' + MK.html(MK.t('noFilters')) + '</span>';
    // Chips written again only when they changed: the bar is laid out anew for any change.
    MK.dom.write(chips, 'innerHTML', html);
    hooks.bar.forEach(function (fn) { fn(bar, active); });
    bar.querySelector('.mk-btn-undo').disabled = !MK.canUndo();
    bar.querySelector('.mk-btn-redo').disabled = !MK.canRedo();
    bar.querySelector('.mk-btn-clear').disabled = !active.length;
    placeStickyHeaders();

    var printFilters = document.querySelector('.mk-print-filters');
    if (printFilters) {
      printFilters.textContent = MK.t('activeFilters') + ': ' + (active.length ? active.map(function (f) {
        return f.title + (f.not ? ': ' + MK.t('notValues', f.labels.join(', ')) : ' = ' + f.labels.join(', '));
      }).join('; ') : MK.t('none'));
    }
  }

  function chipHtml(f) {
    var text = chipText(f.labels);
    var menu = f.excludable ? '<span class="mk-drop-panel mk-chip-menu"><button class="mk-btn" data-act="invert">' +
      MK.html(MK.t(f.not ? 'chipInclude' : 'chipExclude')) + '</button><button class="mk-btn" data-act="remove">' +
      MK.html(MK.t('removeFilter')) + '</button></span>' : '';
    return '<span class="mk-chip' + (f.not ? ' mk-chip-not' : '') + (menu ? ' mk-drop' : '') + '" data-dim="' +
      MK.html(f.key) + '" title="' + MK.html(f.labels.join(', ')) + '">' +
      '<span class="mk-chip-dim">' + MK.html(f.title) + '</span><span class="mk-chip-values">' +
      MK.html(f.not ? MK.t('notValues', text) : text) + '</span>' + (menu ? '<span class="mk-chip-more">\u25be</span>' : '') +
      '<button class="mk-chip-x" title="' + MK.html(MK.t('removeFilter')) + '">\u00d7</button>' + menu + '</span>';
  }

  function chipText(labels) {
    if (labels.length <= 2) return labels.join(', ');
    return labels.slice(0, 2).join(', ') + ' ' + MK.t('more', labels.length - 2);
  }

  MK.requests.afterRefresh(renderFilterBar);

  // A session read from a server that lags behind its last import: the bridge's note (in the
  // window's language) above the page, as long as it lasts.
  function showServerNote(main) {
    var note = el('div', 'mk-servernote');
    note.style.cssText = 'padding:4px 12px;background:#fff4e5;color:#8a4b00';
    main.parentNode.insertBefore(note, main);
    var update = function () {
      note.textContent = bridge.serverNote || '';
      note.style.display = note.textContent ? '' : 'none';
    };
    update();
    if (bridge.ServerNoteChanged) bridge.ServerNoteChanged.connect(update);
  }

  // Builds the shell of page n around the element #mk-main and starts the widgets.
  MK.start = function (page, titleKey) {
    var title = MK.t(titleKey);
    document.title = title;
    document.documentElement.lang = MK.lang;
    var main = document.getElementById('mk-main');
    var body = document.body;
    var top = el('div', 'mk-top');
    top.appendChild(buildHeader(page));
    top.appendChild(buildFilterBar());
    body.insertBefore(top, main);
    body.insertBefore(buildPrintHeader(title), top);
    var sticky = el('style');
    sticky.id = 'mk-sticky';
    document.head.appendChild(sticky);
    Array.prototype.forEach.call(document.querySelectorAll('[data-t]'), function (node) {
      node.textContent = MK.t(node.getAttribute('data-t'));
    });
    Array.prototype.forEach.call(document.querySelectorAll('[data-t-placeholder]'), function (node) {
      node.placeholder = MK.t(node.getAttribute('data-t-placeholder'));
    });
    var name = MK.sessionName();
    document.querySelector('.mk-print-session').textContent = name ? MK.t('session') + ': ' + name : '';
    document.querySelector('.mk-print-title').setAttribute('data-printed',
      MK.t('printed') + ' ' + new Date().toLocaleString(MK.locale));
    global.addEventListener('resize', refit);
    // Paper has its own widths and figure sizes.
    document.addEventListener('marlekmedia', refit);
    MK.ready.start();
    MK.page = page;
    hooks.shell.forEach(function (fn) { fn(page); });
    if (!bridge) {
      var note = el('div', 'mk-nobridge', MK.t('noBridge'));
      main.insertBefore(note, main.firstChild);
      global.marlekReady = true;
      return;
    }
    showServerNote(main);
    var period = MK.dataPeriod ? MK.dataPeriod() : '';
    document.querySelector('.mk-print-period').textContent = period ? MK.t('dataPeriod') + ': ' + period : '';
    MK.history.start();
    MK.requests.start();
    // The statements go out in a turn after the one that read the page's scripts and built its
    // shell, which is long enough on its own.
    MK.later(MK.refresh);
  };
})(window);
