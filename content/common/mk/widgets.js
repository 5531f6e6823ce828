/* Marlek Analytics report pages: cards, tables, charts and the heat map, drawn from the rows the
 * library hands over. Every bar, cell and row that stands for a dimension value filters on it
 * when clicked (Ctrl or Cmd + click adds the value to the filter).
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var Chart = global.Chart;

  MK.palette = {
    primary: '#3454d1',
    primarySoft: 'rgba(52, 84, 209, 0.78)',
    accent: '#0f9d80',
    accentSoft: 'rgba(15, 157, 128, 0.75)',
    warm: '#e8590c',
    muted: '#adb5bd',
    grid: 'rgba(33, 37, 41, 0.07)',
    text: '#495057',
    heat: [[238, 242, 255], [52, 84, 209]]
  };

  if (Chart) {
    Chart.defaults.global.defaultFontFamily = '"Segoe UI", "Noto Sans", "DejaVu Sans", Arial, sans-serif';
    Chart.defaults.global.defaultFontColor = MK.palette.text;
    Chart.defaults.global.defaultFontSize = 11;
    Chart.defaults.global.animation.duration = 0;
    Chart.defaults.global.legend.display = false;
    Chart.defaults.global.maintainAspectRatio = false;
    Chart.defaults.global.tooltips.backgroundColor = 'rgba(33, 37, 41, 0.92)';
    Chart.defaults.global.tooltips.cornerRadius = 4;
    Chart.defaults.global.tooltips.displayColors = false;
  }

  function addKey(ev) {
    return !!(ev && (ev.ctrlKey || ev.metaKey));
  }

  // ---- states ------------------------------------------------------------------------------

  MK.showEmpty = function (container, text) {
    container.innerHTML = '<div class="mk-empty">' + MK.html(text || MK.t('noData')) + '</div>';
  };

  // ---- KPI cards ---------------------------------------------------------------------------

  // cards: [{id, value (text), note (text, optional)}]; the card elements carry data-kpi=id.
  MK.setKpis = function (cards) {
    cards.forEach(function (c) {
      var card = document.querySelector('[data-kpi="' + c.id + '"]');
      if (!card) return;
      card.querySelector('.mk-kpi-value').textContent = c.value;
      var note = card.querySelector('.mk-kpi-note');
      if (note) note.textContent = c.note || '';
    });
  };

  // ---- tables ------------------------------------------------------------------------------

  // columns: [{title, get: row -> value, format: value -> text, num: bool, cls}];
  // options: {dim, key: row -> dimension value, onRow: (row, ev), empty, bar: row -> share 0..1}.
  MK.table = function (container, columns, rows, options) {
    options = options || {};
    if (!rows.length) {
      MK.showEmpty(container, options.empty);
      return;
    }
    var selected = options.dim ? MK.values(options.dim) : [];
    var clickable = !!(options.dim || options.onRow);
    var head = columns.map(function (c) {
      return '<th class="' + (c.num ? 'mk-num ' : '') + (c.cls || '') + '">' + MK.html(c.title) + '</th>';
    }).join('');
    var body = rows.map(function (row, i) {
      var key = options.key ? String(options.key(row)) : '';
      var cls = (clickable ? 'mk-row-click' : '') + (selected.indexOf(key) >= 0 ? ' mk-row-selected' : '');
      var cells = columns.map(function (c, ci) {
        var v = c.get(row);
        var text = c.format ? c.format(v, row) : v;
        var inner = c.html ? text : MK.html(text);
        if (ci === 0 && options.bar) {
          var share = Math.max(0, Math.min(1, options.bar(row) || 0));
          inner = '<span class="mk-cellbar" style="width:' + (share * 100).toFixed(1) + '%"></span>' +
            '<span class="mk-celltext">' + inner + '</span>';
        }
        return '<td class="' + (c.num ? 'mk-num ' : '') + (c.cls || '') + '">' + inner + '</td>';
      }).join('');
      return '<tr class="' + cls + '" data-i="' + i + '">' + cells + '</tr>';
    }).join('');
    container.innerHTML = '<table class="mk-table"><thead><tr>' + head + '</tr></thead><tbody>' +
      body + '</tbody></table>';
    if (!clickable) return;
    container.querySelector('tbody').addEventListener('click', function (ev) {
      var tr = ev.target.closest ? ev.target.closest('tr') : null;
      if (!tr) return;
      var row = rows[Number(tr.getAttribute('data-i'))];
      if (options.onRow) options.onRow(row, ev);
      else MK.select(options.dim, options.key(row), addKey(ev));
    });
  };

  // ---- charts ------------------------------------------------------------------------------

  var charts = {};

  function canvasFor(container) {
    var canvas = container.querySelector('canvas');
    if (!canvas) {
      container.innerHTML = '';
      canvas = document.createElement('canvas');
      container.appendChild(canvas);
    }
    return canvas;
  }

  function dropChart(container) {
    var id = container.id;
    if (charts[id]) {
      charts[id].destroy();
      delete charts[id];
    }
  }

  // def: {labels, values, keys (dimension values), dim, horizontal, color, format (axis and
  // tooltip numbers), tooltip: index -> text lines, colorOf: index -> colour or null, empty}.
  MK.barChart = function (container, def) {
    dropChart(container);
    if (!def.values.length) {
      MK.showEmpty(container, def.empty);
      return null;
    }
    var selected = def.dim ? MK.values(def.dim) : [];
    var base = def.color || MK.palette.primarySoft;
    var colors = def.values.map(function (v, i) {
      var own = def.colorOf ? def.colorOf(i) : null;
      if (own) return own;
      if (selected.length && def.keys && selected.indexOf(String(def.keys[i])) < 0) return MK.palette.muted;
      return base;
    });
    var format = def.format || MK.fmt.compact;
    var valueAxis = {
      gridLines: { color: MK.palette.grid, zeroLineColor: MK.palette.grid, drawBorder: false },
      ticks: { beginAtZero: true, maxTicksLimit: 6, callback: function (v) { return format(v); } }
    };
    var categoryAxis = {
      gridLines: { display: false },
      // Bars side by side may drop labels; a horizontal bar always keeps its own.
      ticks: { autoSkip: !def.horizontal, maxRotation: 0, autoSkipPadding: 8,
        callback: function (v) { return String(v).length > 28 ? String(v).slice(0, 27) + '…' : v; } }
    };
    var chart = new Chart(canvasFor(container).getContext('2d'), {
      type: def.horizontal ? 'horizontalBar' : 'bar',
      data: { labels: def.labels, datasets: [{ data: def.values, backgroundColor: colors, hoverBackgroundColor: MK.palette.primary,
        barPercentage: 0.86, categoryPercentage: 0.9 }] },
      options: {
        scales: def.horizontal ? { xAxes: [valueAxis], yAxes: [categoryAxis] } : { xAxes: [categoryAxis], yAxes: [valueAxis] },
        tooltips: { callbacks: {
          title: function (items) { return def.labels[items[0].index]; },
          label: function (item) {
            return def.tooltip ? def.tooltip(item.index) : format(def.values[item.index]);
          }
        } },
        onHover: function (ev, items) {
          ev.target.style.cursor = items.length && def.dim ? 'pointer' : 'default';
        },
        onClick: function (ev, items) {
          if (!items.length || !def.dim) return;
          MK.select(def.dim, def.keys[items[0]._index], addKey(ev));
        }
      }
    });
    charts[container.id] = chart;
    return chart;
  };

  // A Pareto chart: bars of a value per category and the cumulative share as a line.
  MK.paretoChart = function (container, def) {
    dropChart(container);
    if (!def.values.length) {
      MK.showEmpty(container, def.empty);
      return null;
    }
    var chart = new Chart(canvasFor(container).getContext('2d'), {
      type: 'bar',
      data: {
        labels: def.labels,
        datasets: [
          { type: 'line', data: def.cumulative, yAxisID: 'share', borderColor: MK.palette.warm,
            backgroundColor: 'transparent', borderWidth: 2, pointRadius: 0, lineTension: 0 },
          { data: def.values, yAxisID: 'value', backgroundColor: def.colors, barPercentage: 1, categoryPercentage: 1 }
        ]
      },
      options: {
        scales: {
          xAxes: [{ display: false }],
          yAxes: [
            { id: 'value', position: 'left', gridLines: { color: MK.palette.grid, drawBorder: false },
              ticks: { beginAtZero: true, maxTicksLimit: 5, callback: function (v) { return MK.fmt.compact(v); } } },
            { id: 'share', position: 'right', gridLines: { display: false },
              ticks: { min: 0, max: 1, stepSize: 0.2, callback: function (v) { return MK.fmt.pct(v, 0); } } }
          ]
        },
        tooltips: { mode: 'index', intersect: false, callbacks: {
          title: function (items) { return def.labels[items[0].index]; },
          label: function (item) {
            return item.datasetIndex === 0 ? MK.fmt.pct(def.cumulative[item.index]) : MK.fmt.money(def.values[item.index]);
          }
        } },
        onClick: function (ev, items) {
          var hit = chart.getElementsAtXAxis(ev);
          if (!hit.length && !items.length) return;
          var index = (hit[0] || items[0])._index;
          MK.select('item', def.keys[index], addKey(ev));
        }
      }
    });
    charts[container.id] = chart;
    return chart;
  };

  // ---- heat map ----------------------------------------------------------------------------

  // rows: [weekday ('0'..'6'), hour ('00'..'23'), value, receipts]; a cell filters on its time
  // slot, a weekday label on the weekday, an hour label on the hour.
  MK.heatMap = function (container, rows) {
    if (!rows.length) {
      MK.showEmpty(container);
      return;
    }
    var values = {};
    var max = 0, minHour = 23, maxHour = 0;
    rows.forEach(function (r) {
      var h = Number(r[1]);
      values[Number(r[0]) + '-' + h] = r;
      max = Math.max(max, r[2]);
      minHour = Math.min(minHour, h);
      maxHour = Math.max(maxHour, h);
    });
    var weekdays = [1, 2, 3, 4, 5, 6, 0];
    var hours = [];
    for (var h = minHour; h <= maxHour; h++) hours.push(h);
    var slots = MK.values('slot'), days = MK.values('weekday'), hrs = MK.values('hour');
    var lo = MK.palette.heat[0], hi = MK.palette.heat[1];
    function color(v) {
      var t = max > 0 ? Math.sqrt(v / max) : 0;
      return 'rgb(' + [0, 1, 2].map(function (i) { return Math.round(lo[i] + (hi[i] - lo[i]) * t); }).join(',') + ')';
    }
    function pad(n) { return (n < 10 ? '0' : '') + n; }
    var html = '<table class="mk-heat"><thead><tr><th></th>' + hours.map(function (hh) {
      return '<th class="mk-heat-hour' + (hrs.indexOf(pad(hh)) >= 0 ? ' mk-sel' : '') + '" data-hour="' + pad(hh) + '">' + pad(hh) + '</th>';
    }).join('') + '</tr></thead><tbody>';
    weekdays.forEach(function (d) {
      html += '<tr><th class="mk-heat-day' + (days.indexOf(String(d)) >= 0 ? ' mk-sel' : '') + '" data-weekday="' + d + '">' +
        MK.html(MK.fmt.weekday(d)) + '</th>';
      hours.forEach(function (hh) {
        var r = values[d + '-' + hh];
        var v = r ? r[2] : 0;
        var slot = d + '-' + pad(hh);
        var tip = MK.fmt.weekday(d, true) + ' ' + MK.fmt.hourRange(hh) + ': ' + MK.fmt.money(v) +
          (r ? ' · ' + MK.fmt.num(r[3]) + ' ' + MK.t('receiptsShort') : '');
        var textColor = max > 0 && Math.sqrt(v / max) > 0.55 ? ' mk-heat-dark' : '';
        html += '<td class="mk-heat-cell' + textColor + (slots.indexOf(slot) >= 0 ? ' mk-sel' : '') +
          '" data-slot="' + slot + '" title="' + MK.html(tip) + '" style="background:' + color(v) + '">' +
          (v ? MK.html(MK.fmt.thousands(v)) : '') + '</td>';
      });
      html += '</tr>';
    });
    container.innerHTML = html + '</tbody></table>';
    container.querySelector('table').addEventListener('click', function (ev) {
      var t = ev.target;
      var add = addKey(ev);
      if (t.hasAttribute('data-slot')) MK.select('slot', t.getAttribute('data-slot'), add);
      else if (t.hasAttribute('data-weekday')) MK.select('weekday', t.getAttribute('data-weekday'), add);
      else if (t.hasAttribute('data-hour')) MK.select('hour', t.getAttribute('data-hour'), add);
    });
  };

  MK.texts({ receiptsShort: ['receipts', 'чеков'] });
})(window);
