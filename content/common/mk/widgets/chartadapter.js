/* Marlek Analytics report pages: the chart library, seen from the library.
 *
 * The only file that reaches into the chart library's inner workings: drawing a chart again in
 * place calls steps of its whole update one by one, which belong to the version it was written
 * for. So it checks that version when the page loads and, on any other, says so on the page and
 * in the page's errors (the report command then refuses the page) and draws no chart.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var Chart = global.Chart;
  var WRITTEN_FOR = '2.9.4';
  var COLOURS = ['backgroundColor', 'borderColor', 'hoverBackgroundColor', 'pointBackgroundColor'];
  var SCREEN_RATIO = global.devicePixelRatio || 1;

  MK.texts({
    chartLibrary: ['The charts cannot be drawn: the chart library is {0}, and the pages are written for version {1}. ' +
      'Install Marlek Analytics again.',
    'Графики не могут быть нарисованы: библиотека графиков — {0}, а страницы написаны для версии {1}. ' +
      'Установите Marlek Analytics заново.'],
    chartLibraryMissing: ['missing', 'отсутствует'],
    chartLibraryVersion: ['version {0}', 'версии {0}']
  });

  var found = !Chart ? MK.t('chartLibraryMissing') : Chart.version !== WRITTEN_FOR ? MK.t('chartLibraryVersion', Chart.version) : '';
  if (found) MK.pageFailure(MK.t('chartLibrary', found, WRITTEN_FOR));

  function setDefaults(palette) {
    var g = Chart.defaults.global;
    g.defaultFontFamily = '"Segoe UI", "Noto Sans", "DejaVu Sans", Arial, sans-serif';
    g.defaultFontColor = palette.text;
    g.defaultFontSize = 11;
    g.animation.duration = 0;
    g.legend.display = false;
    g.maintainAspectRatio = false;
    g.tooltips.backgroundColor = 'rgba(33, 37, 41, 0.92)';
    g.tooltips.cornerRadius = 4;
    g.tooltips.displayColors = false;
    // Drawn at the screen's resolution, and at twice that at least for paper and pictures of the
    // page (see MK.charts.sharpen): a canvas of four times the pixels costs every drawing and
    // every paint.
    g.devicePixelRatio = SCREEN_RATIO;
    // Room between the outermost axis labels and the card's border.
    g.layout = { padding: { top: 6, right: 14, bottom: 2, left: 2 } };
    Chart.plugins.register({ afterDatasetsDraw: writeBarTexts });
  }

  // The text options.mkBarText gives for each bar of a horizontal chart, right of its end.
  function writeBarTexts(chart) {
    var text = chart.options.mkBarText;
    if (typeof text !== 'function') return;
    var ctx = chart.ctx, meta = chart.getDatasetMeta(chart.data.datasets.length - 1);
    ctx.save();
    ctx.font = Chart.defaults.global.defaultFontSize + 'px ' + Chart.defaults.global.defaultFontFamily;
    ctx.fillStyle = Chart.defaults.global.defaultFontColor;
    ctx.textBaseline = 'middle';
    ctx.textAlign = 'left';
    meta.data.forEach(function (e) {
      ctx.fillText(text(e._index), Math.max(e._view.x, e._view.base) + 4, e._view.y);
    });
    ctx.restore();
  }

  // The functions of options (callbacks that read the chart's definition) put into the options
  // the chart holds, at the same places.
  function takeFunctions(into, from) {
    Object.keys(from).forEach(function (k) {
      var v = from[k];
      if (typeof v === 'function') into[k] = v;
      else if (v && typeof v === 'object' && into[k] && typeof into[k] === 'object') takeFunctions(into[k], v);
    });
  }

  function chartOf(canvas) {
    return Object.keys(Chart.instances).map(function (k) { return Chart.instances[k]; })
      .filter(function (c) { return c.canvas === canvas; })[0];
  }

  MK.chartAdapter = {
    usable: !found,
    screenRatio: SCREEN_RATIO,
    setDefaults: setDefaults,
    colours: COLOURS,
    font: function () { return Chart.defaults.global.defaultFontSize + 'px ' + Chart.defaults.global.defaultFontFamily; },

    create: function (canvas, cfg) { return new Chart(canvas.getContext('2d'), cfg); },

    // New colours alone: each dataset goes through the step of a whole update that takes its
    // options and places its elements, then the chart is drawn; its scales and layout stay.
    recolour: function (chart, cfg) {
      cfg.data.datasets.forEach(function (ds, i) {
        var old = chart.data.datasets[i];
        COLOURS.forEach(function (k) {
          if (ds[k] === undefined) delete old[k];
          else old[k] = ds[k];
        });
        chart.getDatasetMeta(i).controller._update(false);
      });
      chart.render({ duration: 0 });
    },

    // New data under the options the chart holds (but for their functions): the steps of the
    // whole update without the merge of the options with the defaults, which costs as much as
    // the rest and would give what the chart already holds.
    takeData: function (chart, cfg) {
      takeFunctions(chart.options, cfg.options);
      chart.data = cfg.data;
      chart.tooltip._data = chart.data;
      chart.buildOrUpdateControllers();
      chart.data.datasets.forEach(function (ds, i) { chart.getDatasetMeta(i).controller.buildOrUpdateElements(); });
      chart.updateLayout();
      chart.updateDatasets();
      chart.tooltip.initialize();
      chart.lastActive = [];
      chart.render({ duration: 0 });
    },

    replace: function (chart, cfg) {
      chart.data = cfg.data;
      chart.options = cfg.options;
      chart.update({ duration: 0 });
    },

    // The chart drawn again at the size of its box and at ratio pixels per pixel of the page (and
    // the charts drawn later too). The library draws a chart again by itself only when its size
    // changed; one of the same size gets a canvas of the new resolution here.
    setRatio: function (ratio) { Chart.defaults.global.devicePixelRatio = ratio; },
    sharpen: function (chart, ratio) {
      chart.options.devicePixelRatio = ratio;
      chart.resize();
      if (chart.currentDevicePixelRatio === ratio) return;
      // Setting the size of a canvas clears it and its context's scale.
      chart.canvas.width = chart.width;
      chart.canvas.height = chart.height;
      Chart.helpers.retinaScale(chart, ratio);
      chart.render({ duration: 0 });
    },

    // The index of the bar or point a click or a tooltip item stands for.
    indexOf: function (element) { return element._index; },

    // The bars (and points) of the chart in canvas as drawn, dataset by dataset: {colour, x, y,
    // base} in the canvas's pixels (for tests and diagnostics).
    bars: function (canvas) {
      var chart = chartOf(canvas);
      return chart.data.datasets.map(function (d, i) {
        return chart.getDatasetMeta(i).data.map(function (e) {
          return { colour: e._view.backgroundColor, x: e._view.x, y: e._view.y, base: e._view.base };
        });
      });
    }
  };
})(window);
