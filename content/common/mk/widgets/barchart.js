/* Marlek Analytics report pages: bar charts. Every bar that stands for a dimension value filters
 * on it when clicked (Ctrl or Cmd + click adds the value to the filter, Alt + click leaves it
 * out). A top list shows the whole: each bar with its value and share of the total, the rest as
 * one bar "Other N" with their sum.
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  MK.texts({
    otherBars: ['Other {0}', 'Прочие {0}'],
    shareOfTotal: ['{0} of the total', '{0} от итога']
  });

  // The first n rows (highest value first) as bars, the others as one bar with their sum, and the
  // total of all for the bars' shares: {top, other: {count, value} or null, total}.
  MK.topBars = function (rows, n, value) {
    var sum = function (list) { return list.reduce(function (s, r) { return s + (Number(value(r)) || 0); }, 0); };
    var rest = rows.slice(n);
    return { top: rows.slice(0, n), other: rest.length ? { count: rest.length, value: sum(rest) } : null, total: sum(rows) };
  };

  // The label of each row: its name, and its code beside it where another row has the same name
  // (two items of one name under different codes).
  MK.namesWithCodes = function (rows, name, code) {
    var count = {};
    rows.forEach(function (r) { count[name(r)] = (count[name(r)] || 0) + 1; });
    return function (r) { return count[name(r)] > 1 ? name(r) + ' (' + code(r) + ')' : name(r); };
  };

  // The bars of def with its "Other N" bar at the end (no key: a click on it filters nothing).
  function withOther(def) {
    if (!def.other) return def;
    var out = {}, at = def.values.length, other = def.other;
    Object.keys(def).forEach(function (k) { out[k] = def[k]; });
    out.labels = def.labels.concat([MK.t('otherBars', MK.fmt.num(other.count))]);
    out.values = def.values.concat([other.value]);
    out.keys = def.keys.concat([null]);
    out.otherAt = at;
    out.tooltip = function (i) {
      return i === at ? [(def.format || MK.fmt.compact)(other.value)] : def.tooltip ? def.tooltip(i) : (def.format || MK.fmt.compact)(def.values[i]);
    };
    return out;
  }

  // def: {labels, values, keys (dimension values), dim, horizontal, color, format (axis and
  // tooltip numbers), tooltip: index -> text lines, colorOf: index -> colour or null, empty,
  // selected: index -> bool (default: its key is among the dimension's filter values),
  // select: (index, add) on click (default: filter the dimension on its key), total: the sum of
  // the whole the bars are part of (each bar then shows its value and share), other: {count,
  // value} of the rows the bars leave out (see MK.topBars)}.
  // While the chart's dimension is filtered, the chosen bars keep their colour and the others are
  // dimmed.
  MK.barChart = function (container, def) {
    def = withOther(def);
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
      // The rest stands apart from the bars, and is not chosen.
      if (i === def.otherAt) return anySelected ? MK.palette.dimmed : MK.palette.muted;
      var own = def.colorOf ? def.colorOf(i) : null;
      if (own) return own;
      return anySelected && !isSelected(i) ? MK.palette.dimmed : base;
    });
    var select = def.select ? function (i, ev) { def.select(i, MK.addKey(ev)); }
      : function (i, ev) { MK.pick(def.dim, def.keys[i], ev); };
    var format = def.format || MK.fmt.compact;
    var share = function (i) { return def.total ? def.values[i] / def.total : 0; };
    // Across a narrow chart fewer value labels, kept level rather than tilted into each other.
    var across = def.horizontal ? Math.floor(MK.widthOf(container) * 0.55 / 70) : 6;
    var valueAxis = {
      gridLines: { color: MK.palette.grid, zeroLineColor: MK.palette.grid, drawBorder: false },
      ticks: { beginAtZero: true, maxTicksLimit: Math.max(2, Math.min(6, across)), maxRotation: 0,
        callback: function (v) { return format(v); } }
    };
    // The label column of a horizontal chart takes at most this share of its width; longer
    // labels are shortened (the tooltip has them whole) instead of running off the canvas.
    var labelWidth = Math.max(60, MK.widthOf(container) * (def.total ? 0.34 : 0.42));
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
    var cfg = {
      type: def.horizontal ? 'horizontalBar' : 'bar',
      data: { labels: def.labels, datasets: datasets },
      options: {
        scales: def.horizontal ? { xAxes: [valueAxis], yAxes: [categoryAxis] } : { xAxes: [categoryAxis], yAxes: [valueAxis] },
        tooltips: { callbacks: {
          title: function (items) { return def.labels[items[0].index]; },
          label: function (item) {
            if (def.overlay && item.datasetIndex === 0) return def.overlay.tooltip(item.index);
            var lines = def.tooltip ? def.tooltip(item.index) : format(def.values[item.index]);
            return def.total ? [].concat(lines, [MK.t('shareOfTotal', MK.fmt.pct(share(item.index)))]) : lines;
          }
        } },
        onHover: function (ev, items) {
          var key = items.length ? def.keys[MK.chartAdapter.indexOf(items[0])] : null;
          ev.target.style.cursor = key !== null && key !== undefined && def.dim ? 'pointer' : 'default';
        },
        onResize: function () { MK.charts.resized(container); },
        onClick: function (ev, items) {
          if (!items.length || !def.dim) return;
          select(MK.chartAdapter.indexOf(items[0]), ev);
        }
      }
    };
    if (def.total && def.horizontal) {
      // Room at the bars' ends for their value and share, which the chart adapter writes there.
      cfg.options.layout = { padding: { top: 6, right: 100, bottom: 2, left: 2 } };
      cfg.options.mkBarText = function (i) { return format(def.values[i]) + ' · ' + MK.fmt.pct(share(i)); };
    }
    return cfg;
  }
})(window);
