/* Marlek Analytics report pages: the period picker of the filter bar (presets, a custom range)
 * and the like-for-like switch.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  // ---- the picker ----------------------------------------------------------------------------

  function presetButton(label, range, onPick) {
    var b = MK.el('button', 'mk-preset');
    b.appendChild(MK.el('span', 'mk-preset-name', label));
    b.appendChild(MK.el('span', 'mk-preset-dates', MK.fmt.dateRange(range.from, range.to)));
    b.addEventListener('click', onPick);
    return b;
  }

  function fillPanel(panel) {
    panel.innerHTML = '';
    var d = MK.period.data();
    if (!d) {
      panel.appendChild(MK.el('div', 'mk-muted', MK.t('noDataYet')));
      return;
    }
    var now = MK.period.current();
    var pick = function (r) {
      return function () { MK.closeDropdowns(); MK.period.set(r.from, r.to); };
    };
    var all = presetButton(MK.t('periodAll'), d, function () { MK.closeDropdowns(); MK.period.clear(); });
    if (!now) all.classList.add('mk-on');
    panel.appendChild(all);
    var grid = MK.el('div', 'mk-presets');
    MK.period.presets().forEach(function (p) {
      var b = presetButton(MK.t(p.key), p, pick(p));
      b.setAttribute('data-preset', p.key);
      if (now && now.from === p.from && now.to === p.to) b.classList.add('mk-on');
      grid.appendChild(b);
    });
    panel.appendChild(grid);
    panel.appendChild(MK.el('div', 'mk-muted mk-preset-note', MK.t('presetNote', MK.fmt.date(d.to))));

    var custom = MK.el('div', 'mk-custom');
    custom.appendChild(MK.el('div', 'mk-custom-title', MK.t('customRange')));
    var from = MK.el('input', 'mk-input mk-date');
    var to = MK.el('input', 'mk-input mk-date');
    [from, to].forEach(function (i) { i.type = 'text'; i.placeholder = MK.t('datePlaceholder'); });
    from.value = now ? now.from : d.from;
    to.value = now ? now.to : d.to;
    var apply = MK.el('button', 'mk-btn mk-btn-primary', MK.t('customApply'));
    var error = MK.el('div', 'mk-custom-error');
    var row = MK.el('div', 'mk-custom-row');
    row.appendChild(MK.el('span', '', MK.t('customFrom')));
    row.appendChild(from);
    row.appendChild(MK.el('span', '', MK.t('customTo')));
    row.appendChild(to);
    row.appendChild(apply);
    custom.appendChild(row);
    custom.appendChild(error);
    function applyCustom() {
      var a = MK.period.parseDay(from.value), b = MK.period.parseDay(to.value);
      error.textContent = !a || !b ? MK.t('dateInvalid') : a > b ? MK.t('dateOrder') : '';
      if (error.textContent) return;
      MK.closeDropdowns();
      MK.period.set(a, b);
    }
    apply.addEventListener('click', applyCustom);
    [from, to].forEach(function (i) {
      i.addEventListener('keydown', function (ev) { if (MK.keyName(ev) === 'Enter') applyCustom(); });
    });
    panel.appendChild(custom);
  }

  function buildPicker(bar) {
    var button = MK.el('button', 'mk-btn mk-btn-period');
    button.title = MK.t('periodHint');
    var panel = MK.el('div', 'mk-period-panel');
    var drop = MK.dropdown(button, panel, function () { fillPanel(panel); });
    var lfl = MK.el('label', 'mk-lfl');
    lfl.title = MK.t('lflHint');
    var box = MK.el('input');
    box.type = 'checkbox';
    box.addEventListener('change', function () {
      MK.options.set('compare.lfl', box.checked || null);
      MK.refresh();
    });
    lfl.appendChild(box);
    lfl.appendChild(MK.el('span', 'mk-lfl-text', MK.t('lfl')));
    lfl.appendChild(MK.el('span', 'mk-lfl-count mk-muted'));
    var title = bar.querySelector('.mk-filterbar-title');
    bar.insertBefore(lfl, title.nextSibling);
    bar.insertBefore(drop, lfl);
    var print = document.querySelector('.mk-print-header');
    if (print) print.appendChild(MK.el('div', 'mk-print-compare'));
  }

  // The button names the period; the switch shows only where there is something to compare.
  function updatePicker(bar) {
    var button = bar.querySelector('.mk-btn-period');
    if (!button) return;
    var r = MK.period.current();
    var c = r && (MK.period.cut(r) || r);
    var html = '<span class="mk-muted">' + MK.html(MK.t('period') + ': ') + '</span><b>' +
      MK.html(c ? MK.fmt.dateRange(c.from, c.to) : MK.t('periodAll')) + '</b> \u25be';
    MK.dom.write(button, 'innerHTML', html);
    // The button names the days with data; where the data cuts the period, its tip says so.
    var note = r ? MK.period.note(r) : '';
    MK.dom.write(button, '@title', MK.t('periodHint') + (note ? ' ' + note : ''));
    var lfl = bar.querySelector('.mk-lfl');
    var comparable = !!r && MK.period.comparisons(r).length > 0;
    lfl.style.display = comparable ? '' : 'none';
    var on = comparable && MK.options.get('compare.lfl', false);
    lfl.querySelector('input').checked = on;
    var stores = on ? MK.period.lflStores() : null;
    var text = stores ? (stores.length ? MK.t('lflCount', stores.length, MK.period.allStores()) : MK.t('lflNone')) : '';
    lfl.querySelector('.mk-lfl-count').textContent = text ? ' (' + text + ')' : '';
    var print = document.querySelector('.mk-print-compare');
    if (print) print.textContent = text ? MK.t('lflPrint', text) : '';
  }

  MK.onShell(function () {
    var bar = document.getElementById('mk-filterbar');
    if (bar && bridge) buildPicker(bar);
  });
  MK.onFilterBar(updatePicker);
})(window);
