/* Marlek Analytics report pages: the heat map of weekdays and hours.
 *
 * rows: [weekday ('0'..'6'), hour ('00'..'23'), revenue, receipts]; days: [weekday, days of it
 * with data]. The map shows revenue, receipts, or revenue per day (each cell divided by the days
 * of its weekday with data, so that a weekday the period holds twice does not look twice as
 * busy), as the page option says. A cell filters on its time slot, a weekday label on the
 * weekday, an hour label on the hour. A cell's tip is written as the
 * pointer moves over it, so it tells the figures of the map in view. A map of the same hours
 * drawn again takes its cells' classes, shading and text, and the marks of its chosen hours and
 * weekdays, where they changed; the shading is written as the engine writes a style back, so a
 * patched map reads as one drawn anew.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var WEEKDAYS = [1, 2, 3, 4, 5, 6, 0];
  // The map's weekday column, and the width of a digit of its cells' font, with room to spare.
  var HEAT_LABEL_PX = 44;
  var HEAT_DIGIT_PX = 7;

  MK.texts({
    receiptsShort: ['receipts', 'чеков'],
    heatRevenue: ['Revenue', 'Выручка'],
    heatPerDay: ['Per day', 'В день'],
    heatReceipts: ['Receipts', 'Чеки'],
    heatDays: ['Days', 'Дней'],
    heatPerDayTip: ['{0} per day over {1} days', '{0} в день за {1} дн.']
  });

  var MEASURES = ['avg', 'rev', 'docs'];
  var OPTION = 'heat.measure';

  // The measure the map shows: 'avg' (revenue per day, the default), 'rev' or 'docs'.
  MK.heatMeasure = function () {
    var m = MK.options.get(OPTION, 'avg');
    return MEASURES.indexOf(m) >= 0 ? m : 'avg';
  };

  function pad(n) { return (n < 10 ? '0' : '') + n; }

  // Weekday -> the days of it with data.
  function daysOf(dayRows) {
    var days = {};
    dayRows.forEach(function (r) { days[Number(r[0])] = r[1]; });
    return days;
  }

  function exportHeat(container, rows, days) {
    MK.exports.chart(container, {
      exportColumns: [MK.t('dimWeekday'), MK.t('dimHour'), MK.t('heatRevenue'), MK.t('receiptsShort'), MK.t('heatDays'),
        MK.t('heatPerDay')],
      exportRows: function () {
        return rows.map(function (r) {
          var n = days[Number(r[0])] || 0;
          return [MK.fmt.weekday(r[0], true), MK.fmt.hourRange(r[1]), r[2], r[3], n, n ? r[2] / n : 0];
        });
      }
    });
  }

  // The figure of an answer row the measure shows.
  function valueOf(measure, days) {
    if (measure === 'docs') return function (r) { return r[3]; };
    if (measure === 'rev') return function (r) { return r[2]; };
    return function (r) { var n = days[Number(r[0])]; return n ? r[2] / n : 0; };
  }

  // The answer by slot ('d-h') with the value shown, its largest value and the hours it spans.
  function slotsOf(rows, value) {
    var map = { values: {}, shown: {}, max: 0, hours: [] };
    var minHour = 23, maxHour = 0;
    rows.forEach(function (r) {
      var h = Number(r[1]), slot = Number(r[0]) + '-' + h;
      map.values[slot] = r;
      map.shown[slot] = value(r);
      map.max = Math.max(map.max, map.shown[slot]);
      minHour = Math.min(minHour, h);
      maxHour = Math.max(maxHour, h);
    });
    for (var h = minHour; h <= maxHour; h++) map.hours.push(h);
    return map;
  }

  // The filters of the map's own dimensions: the map shows every slot whatever they say, and
  // dims the slots they leave out.
  function chosenOf() {
    var c = { slots: MK.values('slot'), days: MK.values('weekday'), hours: MK.values('hour') };
    c.any = c.slots.length || c.days.length || c.hours.length;
    c.slot = function (d, hh) {
      return (!c.slots.length || c.slots.indexOf(d + '-' + pad(hh)) >= 0) &&
        (!c.days.length || c.days.indexOf(String(d)) >= 0) && (!c.hours.length || c.hours.indexOf(pad(hh)) >= 0);
    };
    c.hourClass = function (hh) { return 'mk-heat-hour' + (c.hours.indexOf(pad(hh)) >= 0 ? ' mk-sel' : ''); };
    c.dayClass = function (d) { return 'mk-heat-day' + (c.days.indexOf(String(d)) >= 0 ? ' mk-sel' : ''); };
    return c;
  }

  // Each weekday's cells as [class, background, text]. The cells do not clip their text on screen
  // (a box that clips is laid out and painted on its own): a figure wider than its cell is left
  // out, the shade and the tip still tell it.
  function cellsOf(map, chosen, width, measure) {
    var figure = measure === 'docs' ? MK.fmt.num : MK.fmt.thousands;
    var lo = MK.palette.heat[0], hi = MK.palette.heat[1];
    var fits = width ? Math.floor((width - HEAT_LABEL_PX) / map.hours.length / HEAT_DIGIT_PX) : Infinity;
    return WEEKDAYS.map(function (d) {
      return map.hours.map(function (hh) {
        var v = map.shown[d + '-' + hh] || 0;
        var t = map.max > 0 ? Math.sqrt(Math.max(0, v) / map.max) : 0;
        var text = v ? figure(v) : '';
        return ['mk-heat-cell' + (t > 0.55 ? ' mk-heat-dark' : '') + (chosen.slots.indexOf(d + '-' + pad(hh)) >= 0 ? ' mk-sel' : '') +
          (chosen.any && !chosen.slot(d, hh) ? ' mk-heat-out' : ''),
        'rgb(' + [0, 1, 2].map(function (i) { return Math.round(lo[i] + (hi[i] - lo[i]) * t); }).join(', ') + ')',
        text.length <= fits ? text : ''];
      });
    });
  }

  // The tip of the cell of slot 'd-hh': its revenue and receipts, and the revenue per day.
  function tipOf(map, days) {
    return function (slot) {
      var at = slot.split('-'), d = Number(at[0]), hh = Number(at[1]);
      var r = map.values[d + '-' + hh], n = days[d] || 0;
      return MK.fmt.weekday(d, true) + ' ' + MK.fmt.hourRange(hh) + ': ' + MK.fmt.money(r ? r[2] : 0) +
        (r ? ' · ' + MK.fmt.num(r[3]) + ' ' + MK.t('receiptsShort') : '') +
        (r && n ? ' · ' + MK.t('heatPerDayTip', MK.fmt.money(r[2] / n), MK.fmt.num(n)) : '');
    };
  }

  // The switch of the measure above the map, written again only when it changed.
  function toolbar(container, measure, widget) {
    var card = container.closest('.mk-card');
    var bar = card.querySelector('.mk-heat-bar');
    if (!bar) {
      bar = MK.el('div', 'mk-toolbar mk-heat-bar');
      card.insertBefore(bar, container);
    }
    if (!MK.dom.changed(bar, 'measure', measure + '|' + MK.lang)) return;
    bar.innerHTML = '';
    bar.appendChild(MK.seg(MEASURES.map(function (m) {
      return { key: m, text: MK.t({ avg: 'heatPerDay', rev: 'heatRevenue', docs: 'heatReceipts' }[m]) };
    }), measure, function (m) {
      MK.options.set(OPTION, m === 'avg' ? null : m);
      MK.reload(widget);
    }));
  }

  function listen(table) {
    table.addEventListener('mousemove', function (ev) {
      var t = ev.target;
      if (t.hasAttribute && t.hasAttribute('data-slot')) t.title = table.mkTip(t.getAttribute('data-slot'));
    });
    table.addEventListener('click', function (ev) {
      var t = ev.target;
      var add = MK.addKey(ev);
      if (t.hasAttribute('data-slot')) MK.select('slot', t.getAttribute('data-slot'), add);
      else if (t.hasAttribute('data-weekday')) MK.select('weekday', t.getAttribute('data-weekday'), add);
      else if (t.hasAttribute('data-hour')) MK.select('hour', t.getAttribute('data-hour'), add);
    });
  }

  // view: {hours, grid (cellsOf), chosen, tip}.
  var HEAT = {
    shape: function (view) { return view.hours.join(','); },
    create: function (container, view) {
      var html = '<table class="mk-heat" data-hours="' + view.hours.join(',') + '"><thead><tr><th></th>' +
        view.hours.map(function (hh) {
          return '<th class="' + view.chosen.hourClass(hh) + '" data-hour="' + pad(hh) + '">' + pad(hh) + '</th>';
        }).join('') + '</tr></thead><tbody>';
      WEEKDAYS.forEach(function (d, di) {
        html += '<tr><th class="' + view.chosen.dayClass(d) + '" data-weekday="' + d + '">' + MK.html(MK.fmt.weekday(d)) + '</th>';
        view.hours.forEach(function (hh, hi) {
          var cell = view.grid[di][hi];
          html += '<td class="' + cell[0] + '" data-slot="' + d + '-' + pad(hh) + '" style="background-color: ' +
            cell[1] + ';">' + MK.html(cell[2]) + '</td>';
        });
        html += '</tr>';
      });
      container.innerHTML = html + '</tbody></table>';
      var table = container.firstChild;
      table.mkTip = view.tip;
      listen(table);
      return table;
    },
    update: function (table, view) {
      table.mkTip = view.tip;
      var head = table.tHead.rows[0].cells, body = table.tBodies[0].rows;
      view.hours.forEach(function (hh, i) { MK.dom.write(head[i + 1], 'className', view.chosen.hourClass(hh)); });
      view.grid.forEach(function (cells, r) {
        var row = body[r].cells;
        MK.dom.write(row[0], 'className', view.chosen.dayClass(WEEKDAYS[r]));
        cells.forEach(function (cell, c) {
          var td = row[c + 1];
          MK.dom.write(td, 'className', cell[0]);
          MK.dom.write(td, 'style.backgroundColor', cell[1]);
          MK.dom.write(td, 'textContent', cell[2]);
        });
      });
    }
  };

  // widget: the id of the widget that draws the map (its switch asks it again).
  MK.heatMap = function (container, rows, dayRows, widget) {
    var days = daysOf(dayRows || []), measure = MK.heatMeasure();
    exportHeat(container, rows, days);
    toolbar(container, measure, widget);
    if (!rows.length) {
      MK.showEmpty(container);
      return;
    }
    var map = slotsOf(rows, valueOf(measure, days)), chosen = chosenOf();
    MK.draw(container, HEAT, { hours: map.hours, grid: cellsOf(map, chosen, MK.widthOf(container), measure), chosen: chosen,
      tip: tipOf(map, days) });
  };
})(window);
