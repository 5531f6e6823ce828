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
    // Bars left out of a chart's own filter: still there to compare with, but in the background.
    dimmed: 'rgba(134, 142, 150, 0.28)',
    partial: 'rgba(52, 84, 209, 0.4)',
    grid: 'rgba(33, 37, 41, 0.07)',
    text: '#495057',
    heat: [[238, 242, 255], [52, 84, 209]]
  };

  var SCREEN_RATIO = global.devicePixelRatio || 1;
  var PAPER_RATIO = Math.max(2, SCREEN_RATIO);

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
    // Drawn at the screen's resolution, and at twice that at least for paper and pictures of the
    // page (see drawAll): a canvas of four times the pixels costs every drawing and every paint.
    Chart.defaults.global.devicePixelRatio = SCREEN_RATIO;
    // Room between the outermost axis labels and the card's border.
    Chart.defaults.global.layout = { padding: { top: 6, right: 14, bottom: 2, left: 2 } };
  }

  function addKey(ev) {
    return !!(ev && (ev.ctrlKey || ev.metaKey));
  }

  // ---- states ------------------------------------------------------------------------------

  // A container that already says so is left as it is: a redraw that writes the same note again
  // would make the engine lay out and paint it again, ahead of the answers the click waits for.
  MK.showEmpty = function (container, text) {
    var note = text || MK.t('noData');
    var first = container.firstElementChild;
    if (container.childNodes.length === 1 && first && first.className === 'mk-empty' && first.textContent === note) return;
    container.innerHTML = '<div class="mk-empty">' + MK.html(note) + '</div>';
  };

  // ---- KPI cards ---------------------------------------------------------------------------

  // cards: [{id, value (text), note (text, optional)}]; the card elements carry data-kpi=id.
  // A value too wide for its card is drawn smaller, never cut. The values are measured once the
  // drawing queued with them is done, so the engine lays the page out once for all the cards of
  // all the widgets drawn together.
  var unfitted = [];
  function fitValues() {
    var values = unfitted;
    unfitted = [];
    values.forEach(function (value) { if (document.body.contains(value)) MK.fitText(value); });
  }

  MK.setKpis = function (cards) {
    var values = unfitted;
    cards.forEach(function (c) {
      var card = document.querySelector('[data-kpi="' + c.id + '"]');
      if (!card) return;
      var value = card.querySelector('.mk-kpi-value');
      value.textContent = c.value;
      value.setAttribute('data-fit', '');
      value.style.fontSize = '';
      if (values.indexOf(value) < 0) values.push(value);
      var note = card.querySelector('.mk-kpi-note');
      if (note) {
        note.textContent = c.note || '';
        note.title = c.note || '';
      }
    });
    MK.afterDrawing(fitValues);
  };

  // A chart or table title that says when it shows only the first n of total values.
  MK.topTitle = function (node, titleKey, n, total) {
    node.textContent = total > n ? MK.t('topOf', MK.t(titleKey), MK.fmt.num(n), MK.fmt.num(total)) : MK.t(titleKey);
  };

  // ---- tables ------------------------------------------------------------------------------

  var SHOW_STEP = 100;

  // The note under a table: how many rows it holds, or that it holds only the first of them
  // with the button that shows more.
  function tableFoot(container, shown, total, more) {
    var foot = MK.el('div', 'mk-table-foot');
    if (shown >= total) foot.appendChild(MK.el('span', 'mk-table-note', MK.t('rowsCount', MK.fmt.num(total))));
    else {
      foot.appendChild(MK.el('span', 'mk-table-note', MK.t('firstRows', MK.fmt.num(shown), MK.fmt.num(total))));
      if (more) {
        var b = MK.el('button', 'mk-btn mk-show-more', MK.t('showMore', MK.fmt.num(Math.min(SHOW_STEP, total - shown))));
        b.addEventListener('click', more);
        foot.appendChild(b);
      }
    }
    container.appendChild(foot);
  }
  MK.tableFoot = tableFoot;

  // columns: [{title, get: row -> value, format: value -> text, num: bool, cls, wrap: bool, total,
  // sort, csv}] (sorting and totals: mk/tables.js; the data as CSV: mk/export.js);
  // options: {dim, key: row -> dimension value, onRow: (row, ev), empty, bar: row -> share 0..1,
  // limit: rows shown at first (more on request), total: the number of rows when rows are only
  // the first of them, more: () -> void, shows more of such rows, foot: false when the page
  // says itself how many rows there are, sorted: true when the statement sorts, onSort: () -> void,
  // marked: row -> bool, rows shown as chosen besides those of the filter's values}.
  MK.table = function (container, columns, rows, options) {
    options = options || {};
    MK.exports.table(container, columns, rows);
    var given = rows;
    rows = MK.tables.sorted(container, columns, rows, options);
    if (!rows.length) {
      MK.showEmpty(container, options.empty);
      return;
    }
    var shown = options.limit && rows.length > options.limit ? rows.slice(0, options.limit) : rows;
    var total = Math.max(options.total || 0, rows.length);
    var clickable = !!(options.dim || options.onRow);
    var head = columns.map(function (c) {
      return '<th class="' + (c.num ? 'mk-num ' : '') + (c.cls || '') + '"' +
        MK.tables.headAttributes(container, c, columns.indexOf(c)) + '>' + MK.html(c.title) + '</th>';
    }).join('');
    var make = rowMaker(columns, options, clickable);
    var first = firstRows(container, shown.length);
    var table = tableWithHead(container, head);
    var kept = keptRows(table, shown, first, make);
    var html = shown.slice(kept, first).map(function (row, j) { return make.html(row, kept + j); }).join('');
    if (kept) table.tBodies[0].insertAdjacentHTML('beforeend', html);
    else table.tBodies[0].innerHTML = html;
    // What the table's listeners act on, and the rows it holds: the rows as shown.
    table.$mkDrawn = { rows: rows, options: options, clickable: clickable, built: make.built };
    MK.tables.decorate(container, columns, given, options);
    buildLater(container, shown, first, make.html);
    var more = options.more;
    if (!more && shown.length < rows.length) {
      more = function () {
        var next = {};
        Object.keys(options).forEach(function (k) { next[k] = options[k]; });
        next.limit = shown.length + SHOW_STEP;
        MK.table(container, columns, rows, next);
      };
    }
    if (options.foot !== false) tableFoot(container, shown.length, total, more);
  };

  // A table's rows as text: {cells: row -> the cells, rowClass: row -> the row's class,
  // html: (row, index) -> the row, whose cells it notes as built at that index (in .built)}.
  function rowMaker(columns, options, clickable) {
    var selected = options.dim ? MK.values(options.dim) : [];
    var make = { built: [] };
    make.cells = function (row) {
      return columns.map(function (c, ci) {
        var v = c.get(row);
        var text = c.format ? c.format(v, row) : v;
        var inner = c.html ? text : MK.html(text);
        if (ci === 0 && options.bar) {
          var share = Math.max(0, Math.min(1, options.bar(row) || 0));
          inner = '<span class="mk-cellbar" style="width:' + (share * 100).toFixed(1) + '%"></span>' +
            '<span class="mk-celltext">' + inner + '</span>';
        }
        return '<td class="' + (c.num ? 'mk-num ' : '') + (c.wrap ? 'mk-wrap ' : '') + (c.cls || '') + '">' + inner + '</td>';
      }).join('');
    };
    make.rowClass = function (row) {
      var key = options.key ? String(options.key(row)) : '';
      var chosen = selected.indexOf(key) >= 0 || !!(options.marked && options.marked(row));
      return (clickable ? 'mk-row-click' : '') + (chosen ? ' mk-row-selected' : '');
    };
    make.html = function (row, i) {
      var cells = make.built[i] = make.cells(row);
      return '<tr class="' + make.rowClass(row) + '" data-i="' + i + '">' + cells + '</tr>';
    };
    return make;
  }

  // The container's table with this header, its foot and what follows it in the container gone;
  // a new one when the header differs. Its listeners act on what it was drawn with last.
  function tableWithHead(container, head) {
    var table = container.firstChild;
    if (table && table.$mkHead === head) {
      while (table.nextSibling) container.removeChild(table.nextSibling);
      if (table.tFoot) table.deleteTFoot();
      return table;
    }
    container.innerHTML = '<table class="mk-table"><thead><tr>' + head + '</tr></thead><tbody></tbody></table>';
    table = container.firstChild;
    table.$mkHead = head;
    table.tBodies[0].addEventListener('click', function (ev) {
      var drawn = table.$mkDrawn;
      var tr = ev.target.closest ? ev.target.closest('tr[data-i]') : null;
      if (!tr || !drawn.clickable) return;
      var row = drawn.rows[Number(tr.getAttribute('data-i'))];
      if (drawn.options.onRow) drawn.options.onRow(row, ev);
      else MK.select(drawn.options.dim, drawn.options.key(row), addKey(ev));
    });
    MK.tables.listen(container, table);
    return table;
  }

  // The leading rows of the table that show what the first rows to draw show (a period that ends
  // on the same day shows the same newest receipts) stay as they are, but for their class; the
  // others go. Building and laying out rows anew costs more than writing their text: the number
  // of rows kept.
  function keptRows(table, shown, first, make) {
    var body = table.tBodies[0], trs = body.rows;
    var old = table.$mkDrawn ? table.$mkDrawn.built : [];
    var k = 0;
    for (; k < first && k < trs.length && old[k] !== undefined; k++) {
      var cells = make.cells(shown[k]);
      if (cells !== old[k]) break;
      make.built[k] = cells;
      var cls = make.rowClass(shown[k]);
      if (trs[k].className !== cls) trs[k].className = cls;
    }
    if (!k) return 0;
    while (trs.length > k) body.deleteRow(-1);
    return k;
  }

  // ---- long tables -------------------------------------------------------------------------

  // Building and laying out a row of a table costs the engine about a tenth of a millisecond, so
  // a long table is drawn with only the rows that can be in view; the rows of a margin below them
  // follow once the drawing is on the screen (a frame later), and the others as they scroll in.
  // A spacer at the foot keeps the table as tall as all its rows, so the scroll bar is right.
  // Printing and the whole-page picture of the report command build every row first
  // (window.marlekDrawAll).
  var WHOLE_UP_TO = 40;
  var MARGIN_PX = 600;
  var FRAME_MS = 16;
  var later = {};   // container id -> {rows, built, rowHtml, spacer}: the table's rows still to build
  var placed = {};  // container id -> {top (in the page), row (height)}: as its table was last seen
  var marginTimer = null;

  // How many rows of a table to draw: to the bottom of the view, where the table was last seen
  // (a table never seen yet: at the top, rows of 30 pixels).
  function firstRows(container, count) {
    if (count <= WHOLE_UP_TO) return count;
    var seen = placed[container.id] || { top: 0, row: 30 };
    var bottom = (global.pageYOffset || 0) + global.innerHeight;
    return Math.min(count, Math.max(10, Math.ceil((bottom - seen.top) / seen.row)));
  }

  function buildLater(container, rows, built, rowHtml) {
    delete later[container.id];
    if (built >= rows.length) return;
    var table = container.querySelector('table');
    var foot = table.tFoot || table.createTFoot();
    var spacer = foot.insertRow(0);
    spacer.className = 'mk-later';
    spacer.appendChild(MK.el('td')).colSpan = table.tHead.rows[0].cells.length;
    var t = { rows: rows, built: built, rowHtml: rowHtml, spacer: spacer };
    later[container.id] = t;
    spacerHeight(t, (placed[container.id] || { row: 30 }).row);
    MK.afterDrawing(function () { fillView(0); });
    global.clearTimeout(marginTimer);
    marginTimer = global.setTimeout(function () { fillView(MARGIN_PX); }, FRAME_MS);
  }

  function spacerHeight(t, row) {
    t.spacer.cells[0].style.height = Math.round((t.rows.length - t.built) * row) + 'px';
  }

  function buildRows(id, count) {
    var t = later[id];
    var html = '';
    for (var end = Math.min(t.rows.length, t.built + count); t.built < end; t.built++) html += t.rowHtml(t.rows[t.built], t.built);
    t.spacer.parentNode.parentNode.tBodies[0].insertAdjacentHTML('beforeend', html);
    if (t.built < t.rows.length) return;
    var foot = t.spacer.parentNode;
    foot.removeChild(t.spacer);
    if (!foot.rows.length) foot.parentNode.removeChild(foot);
    delete later[id];
  }

  // Builds the rows that have come into view and margin pixels below, and sets each spacer to the
  // height of the rows still left out; every position is read before anything is written.
  function fillView(margin) {
    var bottom = global.innerHeight + margin;
    var todo = [];
    Object.keys(later).forEach(function (id) {
      var t = later[id];
      // A table no longer on the page has nothing left to build.
      if (!document.body.contains(t.spacer)) {
        delete later[id];
        return;
      }
      var body = t.spacer.parentNode.parentNode.tBodies[0];
      var top = body.getBoundingClientRect().top, end = t.spacer.getBoundingClientRect().top;
      // A table out of the layout (its card hidden) has no rows to measure yet.
      if (end <= top) return;
      var row = (end - top) / t.built;
      placed[id] = { top: top + (global.pageYOffset || 0), row: row };
      todo.push({ id: id, row: row, more: end < bottom ? Math.ceil((bottom - end) / row) : 0 });
    });
    todo.forEach(function (d) {
      if (d.more) buildRows(d.id, d.more);
      if (later[d.id]) spacerHeight(later[d.id], d.row);
    });
  }

  // The whole page for paper or a picture: every row of the long tables, the charts sharp.
  function drawAll() {
    Object.keys(later).forEach(function (id) { buildRows(id, Infinity); });
    drawCharts(PAPER_RATIO);
  }
  global.marlekDrawAll = drawAll;
  function fillScrolled() { fillView(MARGIN_PX); }
  global.addEventListener('scroll', fillScrolled);
  global.addEventListener('resize', fillScrolled);

  // ---- charts ------------------------------------------------------------------------------

  var charts = {};
  var measure = null;

  // text cut to fit width pixels in the charts' label font, with an ellipsis where it was cut.
  // Measuring text is slow and a redraw shows mostly the same labels: the cuts are kept (a few
  // thousand at most, then they start again).
  var cuts = {}, cutCount = 0;
  function fitLabel(text, width) {
    var key = width + '|' + text;
    if (cuts.hasOwnProperty(key)) return cuts[key];
    if (!measure) measure = document.createElement('canvas').getContext('2d');
    measure.font = Chart.defaults.global.defaultFontSize + 'px ' + Chart.defaults.global.defaultFontFamily;
    var s = String(text);
    if (measure.measureText(s).width > width) {
      while (s.length > 1 && measure.measureText(s + '…').width > width) s = s.slice(0, -1);
      s += '…';
    }
    if (++cutCount > 5000) {
      cuts = {};
      cutCount = 1;
    }
    cuts[key] = s;
    return s;
  }

  // The width of a chart's box as it was last measured: reading it from the page each time would
  // make the engine lay out whatever the drawing before it changed. It is measured again once the
  // box changed size (the chart says so), its chart went, or the window or the paper changed; a
  // box out of the layout (width 0) is not kept.
  var widths = {};
  function widthOf(container) {
    if (widths[container.id]) return widths[container.id];
    var width = container.clientWidth;
    if (width > 0) widths[container.id] = width;
    return width;
  }
  function forgetWidths() { widths = {}; }
  global.addEventListener('resize', forgetWidths);
  document.addEventListener('marlekmedia', forgetWidths);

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
    delete pending[id];
    delete widths[id];
    if (charts[id]) {
      charts[id].destroy();
      delete charts[id];
    }
  }

  // Each chart is drawn in a turn of its own (MK.later), so a page of charts never holds the
  // window for all of them at once. config() gives the chart's {type, data, options}; a chart
  // asked for again before it was drawn is drawn once, as asked last, and the one before stays
  // until then. A chart of the same type already in the container takes the new data and options
  // in place: the canvas and the chart stay, only what they show is drawn again.
  // A chart that shows the same as before but for its colours (a click on one of its bars
  // highlights that one) takes them as they are: its bars are placed again and drawn, while its
  // scales and layout stay. What it shows besides the colours is its shape: the configuration
  // without colours and functions, and the dimension values behind its bars (keys).
  var pending = {};
  var COLOURS = ['backgroundColor', 'borderColor', 'hoverBackgroundColor', 'pointBackgroundColor'];

  function chartShape(cfg, keys) {
    return JSON.stringify([keys || null, cfg], function (k, v) { return COLOURS.indexOf(k) >= 0 ? undefined : v; });
  }

  // Each dataset goes through the step of a whole update that takes its options and places its
  // elements (the library's own, of the version the lockfile pins), then the chart is drawn.
  function recolour(chart, cfg) {
    cfg.data.datasets.forEach(function (ds, i) {
      var old = chart.data.datasets[i];
      COLOURS.forEach(function (k) {
        if (ds[k] === undefined) delete old[k];
        else old[k] = ds[k];
      });
      chart.getDatasetMeta(i).controller._update(false);
    });
    chart.render({ duration: 0 });
  }

  // A chart whose options, but for their functions, and number of datasets are those it was
  // drawn with takes the new data and functions as they are: the steps of the library's whole
  // update (of the version the lockfile pins) without the merge of the options with the
  // defaults, which costs as much as the rest and would give what the chart already holds.
  function optionsShape(cfg) {
    return JSON.stringify([cfg.data.datasets.length, cfg.options]);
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

  function updateData(chart, cfg) {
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
  }

  // Every chart drawn again at the size of its box and at ratio pixels per pixel of the page (the
  // charts drawn later too). The library draws a chart again by itself only when its size
  // changed; one of the same size gets a canvas of the new resolution here.
  function drawCharts(ratio) {
    if (!Chart) return;
    Chart.defaults.global.devicePixelRatio = ratio;
    Object.keys(charts).forEach(function (id) {
      var chart = charts[id];
      chart.options.devicePixelRatio = ratio;
      chart.resize();
      if (chart.currentDevicePixelRatio === ratio) return;
      // Setting the size of a canvas clears it and its context's scale.
      chart.canvas.width = chart.width;
      chart.canvas.height = chart.height;
      Chart.helpers.retinaScale(chart, ratio);
      chart.render({ duration: 0 });
    });
  }

  function drawChart(container, config, keys) {
    var id = container.id, token = {};
    pending[id] = token;
    MK.later(function () {
      if (pending[id] !== token) return;
      delete pending[id];
      var cfg = config(), chart = charts[id], shape = chartShape(cfg, keys), options = optionsShape(cfg);
      if (chart && chart.config.type === cfg.type && chart.canvas && chart.canvas.parentNode === container) {
        if (chart.$mkShape === shape) {
          recolour(chart, cfg);
          return;
        }
        if (chart.$mkOptions === options) {
          updateData(chart, cfg);
        } else {
          chart.data = cfg.data;
          chart.options = cfg.options;
          chart.update({ duration: 0 });
        }
      } else {
        dropChart(container);
        chart = charts[id] = new Chart(canvasFor(container).getContext('2d'), cfg);
      }
      chart.$mkShape = shape;
      chart.$mkOptions = options;
    }, 'chart:' + id);
  }

  // def: {labels, values, keys (dimension values), dim, horizontal, color, format (axis and
  // tooltip numbers), tooltip: index -> text lines, colorOf: index -> colour or null, empty,
  // selected: index -> bool (default: its key is among the dimension's filter values),
  // select: (index, add) on click (default: filter the dimension on its key)}.
  // While the chart's dimension is filtered, the chosen bars keep their colour and the others are
  // dimmed.
  MK.barChart = function (container, def) {
    MK.exports.chart(container, def);
    if (!def.values.length) {
      dropChart(container);
      MK.showEmpty(container, def.empty);
      return;
    }
    var chosen = def.dim ? MK.values(def.dim) : [];
    drawChart(container, function () { return barChartConfig(container, def, chosen); }, def.keys);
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
    var across = def.horizontal ? Math.floor(widthOf(container) * 0.55 / 70) : 6;
    var valueAxis = {
      gridLines: { color: MK.palette.grid, zeroLineColor: MK.palette.grid, drawBorder: false },
      ticks: { beginAtZero: true, maxTicksLimit: Math.max(2, Math.min(6, across)), maxRotation: 0,
        callback: function (v) { return format(v); } }
    };
    // The label column of a horizontal chart takes at most this share of its width; longer
    // labels are shortened (the tooltip has them whole) instead of running off the canvas.
    var labelWidth = Math.max(60, widthOf(container) * 0.42);
    var categoryAxis = {
      gridLines: { display: false },
      // Bars side by side may drop labels; a horizontal bar always keeps its own.
      ticks: { autoSkip: !def.horizontal, maxRotation: 0, autoSkipPadding: 8,
        callback: function (v) { return def.horizontal ? fitLabel(v, labelWidth) : v; } }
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
        onResize: function () { delete widths[container.id]; },
        onClick: function (ev, items) {
          if (!items.length || !def.dim) return;
          select(items[0]._index, addKey(ev));
        }
      }
    };
  }

  // A Pareto chart: bars of a value per category and the cumulative share as a line.
  MK.paretoChart = function (container, def) {
    MK.exports.chart(container, def);
    if (!def.values.length) {
      dropChart(container);
      MK.showEmpty(container, def.empty);
      return;
    }
    drawChart(container, function () { return paretoChartConfig(def); }, def.keys);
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
          var index = (hit[0] || items[0])._index;
          MK.select('item', def.keys[index], addKey(ev));
        }
      }
    };
  }

  // ---- grids of cells ----------------------------------------------------------------------

  // A grid drawn again under other filters (a calendar) mostly keeps its cells and
  // only changes what they say and how they are shaded; laying a grid out anew costs more than
  // building its text. When html holds the same cells as the container's grid (the same rows,
  // and cells of the same tags and data attributes, in the same order), they take the new
  // classes, tips, shading and text in place and the grid, with its listeners, stays: true if so.
  function cellsOf(root) {
    return root.querySelectorAll('tr, th, td');
  }

  function cellShape(cell) {
    var shape = cell.tagName;
    for (var i = 0; i < cell.attributes.length; i++) {
      var a = cell.attributes[i];
      if (a.name.indexOf('data-') === 0) shape += ' ' + a.name + '=' + a.value;
    }
    return shape;
  }

  var PATCHED = ['class', 'title', 'style'];

  function patchCell(now, next) {
    PATCHED.forEach(function (name) {
      var value = next.getAttribute(name);
      if (now.getAttribute(name) === value) return;
      if (value === null) now.removeAttribute(name);
      else now.setAttribute(name, value);
    });
    if (now.tagName !== 'TR' && now.textContent !== next.textContent) now.textContent = next.textContent;
  }

  MK.patchCells = function (container, html) {
    if (!container.firstChild) return false;
    var fresh = document.createElement('div');
    fresh.innerHTML = html;
    var now = cellsOf(container), next = cellsOf(fresh);
    if (!next.length || now.length !== next.length) return false;
    for (var i = 0; i < now.length; i++) if (cellShape(now[i]) !== cellShape(next[i])) return false;
    for (var j = 0; j < now.length; j++) patchCell(now[j], next[j]);
    return true;
  };

  // ---- heat map ----------------------------------------------------------------------------

  // A map of the same weekdays and hours takes its cells' classes, shading and text, and the
  // marks of its chosen hours and weekdays, where they changed. Each cell keeps what it was last
  // given (reading the cells back costs more than the comparison saves). The shading is written
  // as the engine writes a style back, so a patched map reads as one drawn anew.
  function patchHeat(table, grid, hourClasses, dayClasses) {
    var head = table.tHead.rows[0].cells, body = table.tBodies[0].rows;
    hourClasses.forEach(function (cls, i) { if (head[i + 1].className !== cls) head[i + 1].className = cls; });
    grid.forEach(function (cells, r) {
      var row = body[r].cells;
      if (row[0].className !== dayClasses[r]) row[0].className = dayClasses[r];
      cells.forEach(function (cell, c) {
        var td = row[c + 1], was = td.$mkCell || [];
        if (was[0] !== cell[0]) td.className = cell[0];
        if (was[1] !== cell[1]) td.style.backgroundColor = cell[1];
        if (was[2] !== cell[2]) td.textContent = cell[2];
        td.$mkCell = cell;
      });
    });
  }

  // The map's weekday column, and the width of a digit of its cells' font, with room to spare.
  var HEAT_LABEL_PX = 44;
  var HEAT_DIGIT_PX = 7;

  function cellText(v, fits) {
    var text = v ? MK.fmt.thousands(v) : '';
    return text.length <= fits ? text : '';
  }

  // rows: [weekday ('0'..'6'), hour ('00'..'23'), value, receipts]; a cell filters on its time
  // slot, a weekday label on the weekday, an hour label on the hour. A cell's tip is written as the
  // pointer moves over it, so it tells the figures of the map in view.
  MK.heatMap = function (container, rows) {
    MK.exports.chart(container, {
      exportColumns: [MK.t('dimWeekday'), MK.t('dimHour'), MK.t('heatRevenue'), MK.t('receiptsShort')],
      exportRows: function () {
        return rows.map(function (r) { return [MK.fmt.weekday(r[0], true), MK.fmt.hourRange(r[1]), r[2], r[3]]; });
      }
    });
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
      return 'rgb(' + [0, 1, 2].map(function (i) { return Math.round(lo[i] + (hi[i] - lo[i]) * t); }).join(', ') + ')';
    }
    function pad(n) { return (n < 10 ? '0' : '') + n; }
    // The map shows every slot whatever its own filters; the slots they leave out are dimmed.
    function chosen(d, hh) {
      return (!slots.length || slots.indexOf(d + '-' + pad(hh)) >= 0) &&
        (!days.length || days.indexOf(String(d)) >= 0) && (!hrs.length || hrs.indexOf(pad(hh)) >= 0);
    }
    var filtered = slots.length || days.length || hrs.length;
    // The cells do not clip their text on screen (a box that clips is laid out and painted on its
    // own): a figure wider than its cell is left out, the shade and the tip still tell it.
    var width = widthOf(container);
    var fits = width ? Math.floor((width - HEAT_LABEL_PX) / hours.length / HEAT_DIGIT_PX) : Infinity;
    // Each weekday's cells as [class, background, text].
    var grid = weekdays.map(function (d) {
      return hours.map(function (hh) {
        var r = values[d + '-' + hh];
        var v = r ? r[2] : 0;
        var textColor = max > 0 && Math.sqrt(v / max) > 0.55 ? ' mk-heat-dark' : '';
        return ['mk-heat-cell' + textColor + (slots.indexOf(d + '-' + pad(hh)) >= 0 ? ' mk-sel' : '') +
          (filtered && !chosen(d, hh) ? ' mk-heat-out' : ''), color(v), cellText(v, fits)];
      });
    });
    // The tip of the cell of slot 'd-hh'.
    var tip = function (slot) {
      var at = slot.split('-'), d = Number(at[0]), hh = Number(at[1]);
      var r = values[d + '-' + hh];
      return MK.fmt.weekday(d, true) + ' ' + MK.fmt.hourRange(hh) + ': ' + MK.fmt.money(r ? r[2] : 0) +
        (r ? ' · ' + MK.fmt.num(r[3]) + ' ' + MK.t('receiptsShort') : '');
    };
    var hourClass = function (hh) { return 'mk-heat-hour' + (hrs.indexOf(pad(hh)) >= 0 ? ' mk-sel' : ''); };
    var dayClass = function (d) { return 'mk-heat-day' + (days.indexOf(String(d)) >= 0 ? ' mk-sel' : ''); };
    // The same hours as the map drawn: its cells take what they show now in place.
    var shape = hours.join(',');
    var table = container.querySelector('table.mk-heat');
    if (table && table.getAttribute('data-hours') === shape) {
      table.$mkTip = tip;
      patchHeat(table, grid, hours.map(hourClass), weekdays.map(dayClass));
      return;
    }
    var html = '<table class="mk-heat" data-hours="' + shape + '"><thead><tr><th></th>' + hours.map(function (hh) {
      return '<th class="' + hourClass(hh) + '" data-hour="' + pad(hh) + '">' + pad(hh) + '</th>';
    }).join('') + '</tr></thead><tbody>';
    weekdays.forEach(function (d, di) {
      html += '<tr><th class="' + dayClass(d) + '" data-weekday="' + d + '">' + MK.html(MK.fmt.weekday(d)) + '</th>';
      hours.forEach(function (hh, hi) {
        var cell = grid[di][hi];
        html += '<td class="' + cell[0] + '" data-slot="' + d + '-' + pad(hh) + '" style="background-color: ' +
          cell[1] + ';">' + MK.html(cell[2]) + '</td>';
      });
      html += '</tr>';
    });
    container.innerHTML = html + '</tbody></table>';
    table = container.querySelector('table');
    table.$mkTip = tip;
    table.addEventListener('mousemove', function (ev) {
      var t = ev.target;
      if (t.hasAttribute && t.hasAttribute('data-slot')) t.title = table.$mkTip(t.getAttribute('data-slot'));
    });
    table.addEventListener('click', function (ev) {
      var t = ev.target;
      var add = addKey(ev);
      if (t.hasAttribute('data-slot')) MK.select('slot', t.getAttribute('data-slot'), add);
      else if (t.hasAttribute('data-weekday')) MK.select('weekday', t.getAttribute('data-weekday'), add);
      else if (t.hasAttribute('data-hour')) MK.select('hour', t.getAttribute('data-hour'), add);
    });
  };

  // Printing lays the page out anew at the paper's width; the charts are drawn again for that
  // layout (and for the screen's when printing is over), so every bar and axis is on paper. Then
  // the document gets a 'marlekmedia' event (detail.print), for anything else drawn to size.
  // The query is kept: the engine forgets the listeners of a query nothing refers to.
  var printMedia = global.matchMedia ? global.matchMedia('print') : null;
  if (printMedia) {
    printMedia.addListener(function () {
      if (printMedia.matches) drawAll();
      else drawCharts(SCREEN_RATIO);
      document.dispatchEvent(new CustomEvent('marlekmedia', { detail: { print: printMedia.matches } }));
    });
  }
  MK.printMedia = printMedia;

  MK.texts({
    receiptsShort: ['receipts', 'чеков'],
    heatRevenue: ['Revenue', 'Выручка'],
    rowsCount: ['{0} rows', 'Строк: {0}'],
    firstRows: ['Showing the first {0} of {1}', 'Показаны первые {0} из {1}'],
    showMore: ['Show {0} more', 'Показать ещё {0}']
  });
})(window);
