/* Marlek Analytics report pages: the time chart's range, step, drill-down and comparison.
 *
 * The chart shows the period in force (or all the data) in the step of MK.time.grain, which the
 * user can switch to any step that stays within the bound of points; a click on a week, month or
 * year drills into its days (or months), with a way back; the chart can overlay the previous
 * period or the same days a year earlier.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var P = MK.period;

  MK.texts({
    grainAuto: ['Auto', 'Авто'],
    grainDay: ['Days', 'Дни'],
    grainWeek: ['Weeks', 'Недели'],
    grainMonth: ['Months', 'Месяцы'],
    grainYear: ['Years', 'Годы'],
    grainTooMany: ['Too many bars for this range', 'Слишком много столбцов для этого периода'],
    overlayNone: ['No comparison', 'Без сравнения'],
    overlayPrev: ['Previous period', 'Предыдущий период'],
    overlayYear: ['A year earlier', 'Год назад'],
    overlayNoData: ['The data does not reach back to {0}: nothing to compare.', 'Данные не доходят до {0}: сравнивать не с чем.'],
    overlayLegend: ['Line: {0}', 'Линия: {0}'],
    drillBack: ['‹ Back to {0}', '‹ Назад: {0}'],
    drillHint: ['Click a bar to see what it holds; Ctrl+click filters on it.', 'Щелчок по столбцу — раскрыть его; Ctrl+щелчок — фильтр.']
  });

  var FINER = { year: 'month', month: 'day', week: 'day' };
  var UNITS = ['day', 'week', 'month', 'year'];

  function optionKey(name) { return 'timeline.' + name; }
  function unitText(unit) { return MK.t('grain' + unit.charAt(0).toUpperCase() + unit.slice(1)); }

  // The number of steps of a unit over r, counted no further than one past the bound.
  function countOf(r, unit) {
    return MK.time.keys({ unit: unit, step: 1, count: MK.time.maxPoints + 1 }, r.from, r.to).length;
  }

  MK.timeline = {
    id: 'days',

    base: function () {
      var c = MK.calendar();
      return P.current() || (c ? { from: c.first, to: c.last } : null);
    },
    // Drills still inside the range in force (a changed period leaves them behind).
    drills: function () {
      var base = MK.timeline.base();
      var list = MK.options.get(optionKey('drill'), []);
      return base && Array.isArray(list) ? list.filter(function (d) { return d.from >= base.from && d.to <= base.to; }) : [];
    },
    // The range the chart shows: the innermost drill, else the period, else the calendar.
    range: function () {
      var drills = MK.timeline.drills();
      return drills.length ? drills[drills.length - 1] : MK.timeline.base();
    },
    // The step: a drill's, the user's choice where it stays within the bound, else the finest
    // within it.
    grain: function (r) {
      var drills = MK.timeline.drills();
      var unit = drills.length ? drills[drills.length - 1].unit : MK.options.get(optionKey('unit'), null);
      if (UNITS.indexOf(unit) >= 0) {
        var n = countOf(r, unit);
        if (n <= MK.time.maxPoints) return { unit: unit, step: 1, count: n };
      }
      return MK.time.grain(r.from, r.to);
    },
    overlayRange: function (r) {
      var kind = MK.options.get(optionKey('overlay'), null);
      return kind === 'prev' ? P.previous(r) : kind === 'year' ? P.yearAgo(r) : null;
    },

    // Statement parts: the range shown (a drill narrows the period) and the comparison, where
    // one is chosen and the data covers it.
    parts: function () {
      var r = MK.timeline.range();
      if (!r) return [];
      var list = [{ part: 'main', overrides: MK.timeline.drills().length ? [P.constraint(r)] : [] }];
      var o = MK.timeline.overlayRange(r);
      if (o && P.covered(o)) list.push({ part: 'overlay', overrides: [P.constraint(o)] });
      return list;
    },

    drill: function (from, to, unit) {
      var r = MK.timeline.range();
      var list = MK.timeline.drills().concat([{ from: from < r.from ? r.from : from, to: to > r.to ? r.to : to,
        unit: FINER[unit], back: unit }]);
      MK.options.set(optionKey('drill'), list);
      MK.reload(MK.timeline.id);
    },
    back: function () {
      var list = MK.timeline.drills();
      list.pop();
      MK.options.set(optionKey('drill'), list.length ? list : null);
      MK.reload(MK.timeline.id);
    },

    // The comparison's revenue step by step, aligned with the shown steps from the first on:
    // {values, ranges} or null.
    overlay: function (r, grain, count, rows) {
      var o = MK.timeline.overlayRange(r);
      if (!o || !rows) return null;
      var keys = MK.time.keys(grain, o.from, o.to).slice(0, count);
      var byKey = {};
      rows.forEach(function (row) {
        var k = MK.time.keyOf(grain, row[0]);
        byKey[k] = (byKey[k] || 0) + row[1];
      });
      return {
        values: keys.map(function (k) { return byKey[k] || 0; }),
        ranges: keys.map(function (k) { return MK.time.range(grain, k); })
      };
    },

    // The tool bar above the chart: the step switch or the way back, and the comparison. It is
    // built again only when what it shows changed, so a redraw under another filter leaves it.
    toolbar: function (container, r) {
      var card = container.closest('.mk-card');
      var bar = card.querySelector('.mk-timeline-bar');
      if (!bar) {
        bar = MK.el('div', 'mk-toolbar mk-timeline-bar');
        card.insertBefore(bar, container);
      }
      var drills = r ? MK.timeline.drills() : [];
      var back = drills.length ? MK.t('drillBack', unitText(drills[drills.length - 1].back).toLowerCase()) : null;
      var units = r && !back ? [{ key: 'auto', text: MK.t('grainAuto') }].concat(UNITS.map(function (u) {
        var many = countOf(r, u) > MK.time.maxPoints;
        return { key: u, text: unitText(u), disabled: many, title: many ? MK.t('grainTooMany') : '' };
      })) : [];
      var unit = MK.options.get(optionKey('unit'), 'auto'), overlay = MK.options.get(optionKey('overlay'), 'none');
      var shown = JSON.stringify([!!r, back, units, unit, overlay]);
      if (!MK.dom.changed(bar, 'toolbar', shown)) return;
      bar.innerHTML = '';
      if (!r) return;
      if (back) {
        var button = MK.el('button', 'mk-btn mk-btn-back', back);
        button.addEventListener('click', MK.timeline.back);
        bar.appendChild(button);
      } else {
        bar.appendChild(MK.seg(units, unit, function (u) {
          MK.options.set(optionKey('unit'), u === 'auto' ? null : u);
          MK.reload(MK.timeline.id);
        }));
      }
      bar.appendChild(MK.el('span', 'mk-spacer'));
      bar.appendChild(MK.seg([
        { key: 'none', text: MK.t('overlayNone') },
        { key: 'prev', text: MK.t('overlayPrev') },
        { key: 'year', text: MK.t('overlayYear') }
      ], overlay, function (k) {
        MK.options.set(optionKey('overlay'), k === 'none' ? null : k);
        MK.reload(MK.timeline.id);
      }));
    },

    // The line under the chart: what the overlay is, why there is none, or how to drill.
    note: function (container, r, grain, shown) {
      var card = container.closest('.mk-card');
      var box = card.querySelector('.mk-timeline-note');
      if (!box) {
        box = MK.el('p', 'mk-sub mk-timeline-note');
        card.appendChild(box);
      }
      var o = r && MK.timeline.overlayRange(r);
      var drill = !o && grain && grain.unit !== 'day';
      box.textContent = o && !shown ? MK.t('overlayNoData', MK.fmt.date(o.from)) :
        o ? MK.t('overlayLegend', MK.fmt.dateRange(o.from, o.to)) : drill ? MK.t('drillHint') : '';
      // How to click is for the screen only.
      box.classList.toggle('mk-hint', !!drill);
    }
  };

})(window);
