/* Marlek Analytics report pages: Pareto charts, bars of a value per category and the cumulative
 * share as a line.
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  MK.paretoChart = function (container, def) {
    MK.exports.chart(container, def);
    if (!def.values.length) {
      MK.charts.empty(container, def.empty);
      return;
    }
    MK.charts.draw(container, function () { return paretoChartConfig(def); }, def.keys);
  };

  function paretoChartConfig(def) {
    return {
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
          var hit = this.getElementsAtXAxis(ev);
          if (!hit.length && !items.length) return;
          MK.pick('item', def.keys[MK.chartAdapter.indexOf(hit[0] || items[0])], ev);
        }
      }
    };
  }
})(window);
