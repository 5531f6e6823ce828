/* Marlek Analytics report pages: the heat map of weekdays and hours.
 *
 * rows: [weekday ('0'..'6'), hour ('00'..'23'), value, receipts]; a cell filters on its time
 * slot, a weekday label on the weekday, an hour label on the hour. A cell's tip is written as the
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
    heatRevenue: ['Revenue', 'Выручка']
  });

  function pad(n) { return (n < 10 ? '0' : '') + n; }

  function exportHeat(container, rows) {
    MK.exports.chart(container, {
      exportColumns: [MK.t('dimWeekday'), MK.t('dimHour'), MK.t('heatRevenue'), MK.t('receiptsShort')],
      exportRows: function () {
        return rows.map(function (r) { return [MK.fmt.weekday(r[0], true), MK.fmt.hourRange(r[1]), r[2], r[3]]; });
      }
    });
  }

  // The answer by slot ('d-h'), its largest value and the hours it spans.
  function slotsOf(rows) {
    var map = { values: {}, max: 0, hours: [] };
    var minHour = 23, maxHour = 0;
    rows.forEach(function (r) {
      var h = Number(r[1]);
      map.values[Number(r[0]) + '-' + h] = r;
      map.max = Math.max(map.max, r[2]);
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
  function cellsOf(map, chosen, width) {
    var lo = MK.palette.heat[0], hi = MK.palette.heat[1];
    var fits = width ? Math.floor((width - HEAT_LABEL_PX) / map.hours.length / HEAT_DIGIT_PX) : Infinity;
    return WEEKDAYS.map(function (d) {
      return map.hours.map(function (hh) {
        var r = map.values[d + '-' + hh];
        var v = r ? r[2] : 0;
        var t = map.max > 0 ? Math.sqrt(v / map.max) : 0;
        var text = v ? MK.fmt.thousands(v) : '';
        return ['mk-heat-cell' + (t > 0.55 ? ' mk-heat-dark' : '') + (chosen.slots.indexOf(d + '-' + pad(hh)) >= 0 ? ' mk-sel' : '') +
          (chosen.any && !chosen.slot(d, hh) ? ' mk-heat-out' : ''),
        'rgb(' + [0, 1, 2].map(function (i) { return Math.round(lo[i] + (hi[i] - lo[i]) * t); }).join(', ') + ')',
        text.length <= fits ? text : ''];
      });
    });
  }

  // The tip of the cell of slot 'd-hh'.
  function tipOf(map) {
    return function (slot) {
      var at = slot.split('-'), d = Number(at[0]), hh = Number(at[1]);
      var r = map.values[d + '-' + hh];
      return MK.fmt.weekday(d, true) + ' ' + MK.fmt.hourRange(hh) + ': ' + MK.fmt.money(r ? r[2] : 0) +
        (r ? ' · ' + MK.fmt.num(r[3]) + ' ' + MK.t('receiptsShort') : '');
    };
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

  MK.heatMap = function (container, rows) {
    exportHeat(container, rows);
    if (!rows.length) {
      MK.showEmpty(container);
      return;
    }
    var map = slotsOf(rows), chosen = chosenOf();
    MK.draw(container, HEAT, { hours: map.hours, grid: cellsOf(map, chosen, MK.widthOf(container)), chosen: chosen,
      tip: tipOf(map) });
  };
})(window);
