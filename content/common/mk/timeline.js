/* Marlek Analytics report pages: the time chart's range, step, drill-down and comparison.
 *
 * The chart shows the period in force (or all the data) in the step of MK.time.grain, which the
 * user can switch to any step that fits the range; a click on a week, month or year makes it the
 * period of the page in a finer step, with a way back; the chart can overlay the comparisons of
 * the key figures, each point beside the point it is compared with.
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
    grainTooFew: ['The range is not longer than one bar of this step', 'Период не длиннее одного столбца этого шага'],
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

  var LONGEST = { week: 7, month: 31, year: 366 };
  // Whether a step fits the range: within the bound of points, and (beyond days) the range
  // longer than one step, so that the chart shows more than one bar.
  function fits(r, unit) {
    return countOf(r, unit) <= MK.time.maxPoints && P.days(r) > (LONGEST[unit] || 0);
  }

  // The drills that led to the period in force (the way back undid the ones after them): the
  // last one made it.
  function drillPath() {
    var list = MK.options.get(optionKey('drill'), []);
    var now = P.current();
    if (!now || !Array.isArray(list)) return [];
    for (var i = list.length - 1; i >= 0; i--) {
      if (list[i].from === now.from && list[i].to === now.to) return list.slice(0, i + 1);
    }
    return [];
  }
  function drillNow() { return drillPath().pop() || null; }

  MK.timeline = {
    id: 'days',

    // The range the chart shows: the period cut to the data, or the whole calendar.
    range: function () {
      var c = MK.calendar(), now = P.current();
      return now ? P.cut(now) || now : c ? { from: c.first, to: c.last } : null;
    },
    // The step: a drill's, the user's choice where it fits, else the finest within the bound.
    grain: function (r) {
      var drill = drillNow();
      var unit = drill ? drill.unit : MK.options.get(optionKey('unit'), null);
      if (UNITS.indexOf(unit) >= 0 && fits(r, unit)) return { unit: unit, step: 1, count: countOf(r, unit) };
      return MK.time.grain(r.from, r.to);
    },
    overlayRange: function (r) {
      var kind = MK.options.get(optionKey('overlay'), null);
      if (kind !== 'prev' && kind !== 'year') return null;
      return kind === 'prev' ? P.previous(P.current() || r) : P.yearAgo(P.current() || r);
    },

    // Statement parts: the range shown and the comparison, where one is chosen and the data
    // covers it.
    parts: function () {
      var r = MK.timeline.range();
      if (!r) return [];
      var list = [{ part: 'main', overrides: [] }];
      var o = MK.timeline.overlayRange(r);
      if (o && P.covered(o)) list.push({ part: 'overlay', overrides: [P.constraint(o)] });
      return list;
    },

    // A bar opens as the period of the whole page, in the next finer step: one action of the
    // filter history, which the way back undoes.
    drill: function (from, to, unit) {
      var r = MK.timeline.range();
      var range = { from: from < r.from ? r.from : from, to: to > r.to ? r.to : to };
      // Drills the period has left (undone, or another period chosen) are forgotten.
      var list = drillPath();
      MK.act(function () {
        var steps = MK.putValues('period', [range.from, range.to]);
        if (steps) MK.options.set(optionKey('drill'), list.concat([{ from: range.from, to: range.to, unit: FINER[unit], back: unit }]));
        return steps;
      });
    },
    back: function () { MK.undo(); },

    // The comparison's revenue beside each shown step: the step the comparison moves it to (the
    // same month a year earlier, the day as many days before), with the days of the comparison
    // it holds: {values, ranges} or null.
    overlay: function (r, grain, keys, rows) {
      var o = MK.timeline.overlayRange(r);
      if (!o || !rows) return null;
      var byKey = {};
      rows.forEach(function (row) {
        var k = MK.time.keyOf(grain, row[0]);
        byKey[k] = (byKey[k] || 0) + row[1];
      });
      var move = mover(grain, r, o);
      var values = [], ranges = [];
      keys.forEach(function (k) {
        var span = MK.time.range(grain, k);
        var day = move(span[0] < r.from ? r.from : span[0]);
        var m = day >= o.from && day <= o.to ? MK.time.range(grain, MK.time.keyOf(grain, day)) : null;
        values.push(m ? byKey[MK.time.keyOf(grain, day)] || 0 : null);
        ranges.push(m ? [m[0] < o.from ? o.from : m[0], m[1] > o.to ? o.to : m[1]] : null);
      });
      return { values: values, ranges: ranges };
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
      var drill = r ? drillNow() : null;
      var back = drill ? MK.t('drillBack', unitText(drill.back).toLowerCase()) : null;
      var units = r && !back ? [{ key: 'auto', text: MK.t('grainAuto') }].concat(UNITS.map(function (u) {
        var unfit = !fits(r, u);
        return { key: u, text: unitText(u), disabled: unfit,
          title: unfit ? MK.t(countOf(r, u) > MK.time.maxPoints ? 'grainTooMany' : 'grainTooFew') : '' };
      })) : [];
      var unit = MK.options.get(optionKey('unit'), 'auto');
      if (unit !== 'auto' && !(r && fits(r, unit))) unit = 'auto';
      var overlay = MK.options.get(optionKey('overlay'), 'none');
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

  // Day -> the day it is compared with: as many days back in steps of days and weeks, as many
  // months back in steps of months and years (so a month meets a whole month).
  function mover(grain, r, o) {
    if (grain.unit === 'day' || grain.unit === 'week') {
      var days = P.daysBetween(r.from, o.from);
      return function (day) { return P.addDays(day, days); };
    }
    var months = (Number(o.from.slice(0, 4)) - Number(r.from.slice(0, 4))) * 12 +
      Number(o.from.slice(5, 7)) - Number(r.from.slice(5, 7));
    return function (day) { return P.shiftMonths(day, months); };
  }

})(window);
