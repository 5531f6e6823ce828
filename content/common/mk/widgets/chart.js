/* Marlek Analytics report pages: the colours of the pages, and charts as a kind of drawing.
 *
 * Each chart is drawn in a turn of its own (MK.later), so a page of charts never holds the
 * window for all of them at once. A chart asked for again before it was drawn is drawn once, as
 * asked last, and the one before stays until then. A chart of the same type already in the
 * container takes the new data and options in place: the canvas and the chart stay, only what
 * they show is drawn again. A chart that shows the same as before but for its colours (a click
 * on one of its bars highlights that one) takes them alone. What it shows besides the colours is
 * its shape: the configuration without colours and functions, and the dimension values behind
 * its bars (keys).
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var A = MK.chartAdapter;

  MK.palette = {
    primary: '#3454d1',
    primarySoft: 'rgba(52, 84, 209, 0.78)',
    accent: '#0f9d80',
    accentSoft: 'rgba(15, 157, 128, 0.75)',
    warm: '#e8590c',
    muted: '#adb5bd',
    // Bars left out of a chart's own filter: still there to compare with, but in the background.
    dimmed: 'rgba(134, 142, 150, 0.28)',
    partial: 'rgba(52, 84, 209, 0.4)',
    grid: 'rgba(33, 37, 41, 0.07)',
    text: '#495057',
    heat: [[238, 242, 255], [52, 84, 209]]
  };

  if (A.usable) A.setDefaults(MK.palette);

  var state = {
    charts: {},   // container id -> its chart
    pending: {},  // container id -> the token of the drawing asked for last
    // The width of a box as it was last measured: reading it from the page each time would make
    // the engine lay out whatever the drawing before it changed. Measured again once the box
    // changed size (its chart says so), its chart went, or the window or the paper changed; a
    // box out of the layout (width 0) is not kept.
    widths: MK.cache({ until: ['layout'] }),
    // Measuring text is slow and a redraw shows mostly the same labels: the cuts are kept.
    cuts: MK.cache({ limit: 5000 }),
    measure: null
  };

  MK.addKey = function (ev) {
    return !!(ev && (ev.ctrlKey || ev.metaKey));
  };

  // A switch of buttons, one on: items [{key, text, disabled, title}]; onPick(key).
  MK.seg = function (items, current, onPick) {
    var box = MK.el('span', 'mk-seg');
    items.forEach(function (it) {
      var b = MK.el('button', it.key === current ? 'mk-on' : '', it.text);
      b.setAttribute('data-value', it.key);
      b.disabled = !!it.disabled;
      if (it.title) b.title = it.title;
      b.addEventListener('click', function () { onPick(it.key); });
      box.appendChild(b);
    });
    return box;
  };

  MK.widthOf = function (container) {
    var width = state.widths.peek(container.id);
    if (width) return width;
    width = container.clientWidth;
    if (width > 0) state.widths.set(container.id, width);
    return width;
  };

  // text cut to fit width pixels in the charts' label font, with an ellipsis where it was cut.
  MK.fitLabel = function (text, width) {
    return state.cuts.get(width + '|' + text, function () {
      if (!state.measure) state.measure = global.document.createElement('canvas').getContext('2d');
      state.measure.font = A.font();
      var s = String(text);
      if (state.measure.measureText(s).width > width) {
        while (s.length > 1 && state.measure.measureText(s + '…').width > width) s = s.slice(0, -1);
        s += '…';
      }
      return s;
    });
  };

  function canvasFor(container) {
    var canvas = container.querySelector('canvas');
    if (!canvas) {
      container.innerHTML = '';
      canvas = global.document.createElement('canvas');
      container.appendChild(canvas);
    }
    return canvas;
  }

  function chartShape(view) {
    return JSON.stringify([view.keys || null, view.cfg], function (k, v) { return A.colours.indexOf(k) >= 0 ? undefined : v; });
  }

  // The options but for their functions, and the number of datasets.
  function optionsShape(cfg) {
    return JSON.stringify([cfg.data.datasets.length, cfg.options]);
  }

  var CHART = {
    shape: function (view) { return view.cfg.type; },
    create: function (container, view) {
      MK.charts.drop(container);
      var canvas = canvasFor(container);
      // Before the library takes the configuration in: it hangs the chart on it.
      MK.dom.changed(canvas, 'shape', chartShape(view));
      MK.dom.changed(canvas, 'options', optionsShape(view.cfg));
      state.charts[container.id] = A.create(canvas, view.cfg);
      return canvas;
    },
    update: function (canvas, view) {
      var chart = state.charts[canvas.parentNode.id];
      if (!chart || chart.canvas !== canvas) return false;
      if (!MK.dom.changed(canvas, 'shape', chartShape(view))) A.recolour(chart, view.cfg);
      else if (!MK.dom.changed(canvas, 'options', optionsShape(view.cfg))) A.takeData(chart, view.cfg);
      else A.replace(chart, view.cfg);
    }
  };

  MK.charts = {
    // Draws the chart config() gives ({type, data, options}) into container, in a turn of its own.
    draw: function (container, config, keys) {
      if (!A.usable) return;
      var id = container.id, token = {};
      state.pending[id] = token;
      MK.later(function () {
        if (state.pending[id] !== token) return;
        delete state.pending[id];
        MK.draw(container, CHART, { cfg: config(), keys: keys });
      }, 'chart:' + id);
    },

    drop: function (container) {
      var id = container.id;
      delete state.pending[id];
      state.widths.drop(id);
      if (state.charts[id]) {
        state.charts[id].destroy();
        delete state.charts[id];
      }
    },

    // Every chart drawn again at ratio pixels per pixel of the page (and the charts drawn later).
    sharpen: function (ratio) {
      if (!A.usable) return;
      A.setRatio(ratio);
      Object.keys(state.charts).forEach(function (id) { A.sharpen(state.charts[id], ratio); });
    },

    // A chart's box changed size: its width is measured again.
    resized: function (container) { state.widths.drop(container.id); },

    // A chart with nothing to show: the note instead.
    empty: function (container, text) {
      MK.charts.drop(container);
      MK.showEmpty(container, text);
    }
  };
})(window);
