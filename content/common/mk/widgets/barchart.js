/* Marlek Analytics report pages: bar charts. Every bar that stands for a dimension value filters
 * on it when clicked (Ctrl or Cmd + click adds the value to the filter).
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  // def: {labels, values, keys (dimension values), dim, horizontal, color, format (axis and
  // tooltip numbers), tooltip: index -> text lines, colorOf: index -> colour or null, empty,
  // selected: index -> bool (default: its key is among the dimension's filter values),
  // select: (index, add) on click (default: filter the dimension on its key)}.
  // While the chart's dimension is filtered, the chosen bars keep their colour and the others are
  // dimmed.
  MK.barChart = function (container, def) {
    MK.exports.chart(container, def);
    if (!def.values.length) {
      MK.charts.empty(container, def.empty);
      return;
    }
    var chosen = def.dim ? MK.values(def.dim) : [];
    MK.charts.draw(container, function () { return barChartConfig(container, def, chosen); }, def.keys);
  };

  function barChartConfig(container, def, chosen) {
    var isSelected = def.selected || function (i) { return chosen.indexOf(String(def.keys[i])) >= 0; };
    var anySelected = def.values.some(function (v, i) { return isSelected(i); });
    var base = def.color || MK.palette.primarySoft;
    var colors = def.values.map(function (v, i) {
      var own = def.colorOf ? def.colorOf(i) : null;
      if (own) return own;
      return anySelected && !isSelected(i) ? MK.palette.dimmed : base;
    });
    var select = def.select || function (i, add) { MK.select(def.dim, def.keys[i], add); };
    var format = def.format || MK.fmt.compact;
    // Across a narrow chart fewer value labels, kept level rather than tilted into each other.
    var across = def.horizontal ? Math.floor(MK.widthOf(container) * 0.55 / 70) : 6;
    var valueAxis = {
      gridLines: { color: MK.palette.grid, zeroLineColor: MK.palette.grid, drawBorder: false },
      ticks: { beginAtZero: true, maxTicksLimit: Math.max(2, Math.min(6, across)), maxRotation: 0,
        callback: function (v) { return format(v); } }
    };
    // The label column of a horizontal chart takes at most this share of its width; longer
    // labels are shortened (the tooltip has them whole) instead of running off the canvas.
    var labelWidth = Math.max(60, MK.widthOf(container) * 0.42);
    var categoryAxis = {
      gridLines: { display: false },
      // Bars side by side may drop labels; a horizontal bar always keeps its own.
      ticks: { autoSkip: !def.horizontal, maxRotation: 0, autoSkipPadding: 8,
        callback: function (v) { return def.horizontal ? MK.fitLabel(v, labelWidth) : v; } }
    };
    var datasets = [{ data: def.values, backgroundColor: colors, hoverBackgroundColor: MK.palette.primary,
      barPercentage: 0.86, categoryPercentage: 0.9 }];
    // A comparison drawn over the bars (def.overlay: {values, tooltip: index -> text}).
    if (def.overlay) {
      datasets.unshift({ type: 'line', data: def.overlay.values, borderColor: MK.palette.warm, backgroundColor: 'transparent',
        borderWidth: 2, pointRadius: 2, pointBackgroundColor: MK.palette.warm, lineTension: 0, fill: false });
    }
    return {
      type: def.horizontal ? 'horizontalBar' : 'bar',
      data: { labels: def.labels, datasets: datasets },
      options: {
        scales: def.horizontal ? { xAxes: [valueAxis], yAxes: [categoryAxis] } : { xAxes: [categoryAxis], yAxes: [valueAxis] },
        tooltips: { callbacks: {
          title: function (items) { return def.labels[items[0].index]; },
          label: function (item) {
            if (def.overlay && item.datasetIndex === 0) return def.overlay.tooltip(item.index);
            return def.tooltip ? def.tooltip(item.index) : format(def.values[item.index]);
          }
        } },
        onHover: function (ev, items) {
          ev.target.style.cursor = items.length && def.dim ? 'pointer' : 'default';
        },
        onResize: function () { MK.charts.resized(container); },
        onClick: function (ev, items) {
          if (!items.length || !def.dim) return;
          select(MK.chartAdapter.indexOf(items[0]), MK.addKey(ev));
        }
      }
    };
  }
})(window);
