/* Marlek Analytics report pages: the data of every table and chart as CSV.
 *
 * Tables and charts register what they show; each gets a button that offers it as a file through
 * the window's save dialog (yvDataBridge.SaveExport). The text opens correctly in the spreadsheet
 * programs of the page's language: a semicolon separator and decimal commas in Russian, commas
 * and points in English (the bridge adds the UTF-8 byte-order mark). marlek-cli export takes
 * MK.exports.all().
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  MK.texts({
    csv: ['CSV', 'CSV'],
    csvHint: ['Save the data of “{0}” as a CSV file', 'Сохранить данные «{0}» в файл CSV'],
    csvSaved: ['Saved to {0}', 'Сохранено в {0}'],
    csvLabel: ['Label', 'Подпись'],
    csvValue: ['Value', 'Значение'],
    csvEmpty: ['Nothing to save: the table is empty.', 'Сохранять нечего: таблица пуста.']
  });

  // container id -> {container, columns: [titles], rows: () -> [[values]]}: the values are taken
  // when the data is saved, not at every redraw.
  var sets = {};
  var order = [];

  var ru = MK.lang === 'ru';
  var SEP = ru ? ';' : ',';

  function number(v) {
    var text = String(Math.round(v * 1e6) / 1e6);
    return ru ? text.replace('.', ',') : text;
  }

  // One field: numbers in the locale's form; text quoted where it must be, and text that a
  // spreadsheet would run as a formula is kept as text.
  function field(v) {
    if (typeof v === 'number') return isFinite(v) ? number(v) : '';
    var text = v === null || v === undefined ? '' : String(v);
    if (/^[=+\-@\t\r]/.test(text)) text = "'" + text;
    return /[";\n\r,]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  function csvText(columns, rows) {
    return [columns].concat(rows).map(function (row) { return row.map(field).join(SEP); }).join('\r\n') + '\r\n';
  }

  function cardTitle(container) {
    var card = container.closest ? container.closest('.mk-card') : null;
    var h = card && card.querySelector('h2');
    return h ? h.textContent : container.id;
  }

  // The file name offered: page and card title, without characters file systems refuse.
  function fileName(set) {
    var page = MK.pages.filter(function (p) { return p.n === MK.page; })[0];
    var name = (page ? MK.t(page.key) + ' - ' : '') + cardTitle(set.container);
    var session = MK.sessionName();
    if (session) name = session + ' - ' + name;
    return name.replace(/[\\/:*?"<>|]+/g, '_') + '.csv';
  }

  function button(container) {
    if (!bridge || container.getAttribute('data-export')) return;
    container.setAttribute('data-export', '1');
    var card = container.closest ? container.closest('.mk-card') : null;
    if (!card) return;
    var tools = card.querySelector('.mk-card-tools');
    if (!tools) {
      tools = MK.el('div', 'mk-card-tools');
      card.insertBefore(tools, card.firstChild);
    }
    // A table drawn anew in an element of its own (a receipt's lines) keeps the button it has.
    if (tools.querySelector('.mk-btn-csv[data-for="' + container.id + '"]')) return;
    var several = card.querySelectorAll('[data-export]').length > 1;
    if (several) {
      // Two data sets in one card: each button says which it saves.
      Array.prototype.forEach.call(tools.querySelectorAll('.mk-btn-csv'), function (b) {
        b.textContent = 'CSV · ' + b.getAttribute('data-kind');
      });
    }
    var b = MK.el('button', 'mk-btn mk-btn-csv', MK.t('csv'));
    b.setAttribute('data-for', container.id);
    b.setAttribute('data-kind', container.querySelector('canvas') || /chart/.test(container.id) ? MK.t('csvChart') : MK.t('csvTable'));
    if (several) b.textContent = 'CSV · ' + b.getAttribute('data-kind');
    b.title = MK.t('csvHint', cardTitle(container));
    b.addEventListener('click', function () { MK.exports.save(container.id); });
    tools.appendChild(b);
  }

  MK.texts({ csvChart: ['chart', 'график'], csvTable: ['table', 'таблица'], csvShare: ['Share', 'Доля'] });

  function register(container, columns, rows, kinds) {
    if (!container || !container.id) return;
    if (!sets[container.id]) order.push(container.id);
    sets[container.id] = { container: container, columns: columns, rows: rows, kinds: kinds || [] };
    button(container);
  }

  // A table cell's value: the column's own value where it is plain, else the shown text.
  function cellValue(c, row) {
    if (c.csv) return c.csv(row);
    var v = c.get(row);
    if (v !== null && typeof v === 'object') return String(c.format ? c.format(v, row) : '').replace(/<[^>]*>/g, '');
    return v;
  }

  MK.exports = {
    // whole: () -> every row, for a table that shows only the first of them.
    table: function (container, columns, rows, whole) {
      register(container, columns.map(function (c) { return c.title; }), function () {
        return (whole ? whole() : rows).map(function (r) { return columns.map(function (c) { return cellValue(c, r); }); });
      }, columns.map(workbookKind));
    },
    // def: the chart's labels and values, or its own exportColumns and exportRows (the rows, or
    // a function that gives them).
    chart: function (container, def) {
      // A top list (def.total: the whole) gives each bar's share too.
      var share = def.total ? function (i) { return [def.values[i] / def.total]; } : function () { return []; };
      var columns = def.exportColumns || [def.dim ? MK.t(MK.dims[def.dim].title) : MK.t('csvLabel'), cardTitle(container)]
        .concat(def.total ? [MK.t('csvShare')] : []);
      register(container, columns, function () {
        if (typeof def.exportRows === 'function') return def.exportRows();
        return def.exportRows || (def.labels || []).map(function (l, i) { return [l, def.values[i]].concat(share(i)); });
      });
    },
    // Every data set of the page: [{id, name, csv}].
    all: function () {
      return order.map(function (id) {
        return { id: id, name: cardTitle(sets[id].container), csv: csvText(sets[id].columns, sets[id].rows()) };
      });
    },
    save: function (id) {
      var set = sets[id];
      if (!set || !bridge) return;
      var rows = set.rows();
      if (!rows.length) {
        MK.toast(MK.t('csvEmpty'), true);
        return;
      }
      var path = bridge.SaveExport(fileName(set), csvText(set.columns, rows));
      if (path) MK.toast(MK.t('csvSaved', path));
    }
  };

  // ---- the page as one workbook --------------------------------------------------------------

  MK.texts({
    wbAbout: ['About', 'Сведения'],
    wbSession: ['Session', 'Сеанс'],
    wbPage: ['Page', 'Страница'],
    wbDataPeriod: ['Data period', 'Период данных'],
    wbPeriod: ['Period', 'Период'],
    wbAllData: ['All data', 'Все данные'],
    wbFilters: ['Filters', 'Фильтры'],
    wbNone: ['none', 'нет'],
    wbExported: ['Exported', 'Выгружено']
  });

  // A table column's kind for a workbook: 'money', 'count', 'percent' (of a fraction), or ''
  // where its values tell (numbers, dates, text).
  function workbookKind(c) {
    if (c.format === MK.fmt.money) return 'money';
    if (c.format === MK.fmt.num) return 'count';
    try {
      if (c.format && /%\s*$/.test(String(c.format(0.5)))) return 'percent';
    } catch (e) { /* a formatter that needs its row: the values tell */ }
    return '';
  }

  // What the page shows, for one workbook (the window's Workbook button, marlek-cli export
  // --xlsx): the texts of its first sheet in the page's language, the session, page, period and
  // filters, and every table and chart with its columns, their kinds and its rows.
  MK.exports.workbook = function () {
    var page = MK.pages.filter(function (p) { return p.n === MK.page; })[0];
    var texts = {};
    ['wbAbout', 'wbSession', 'wbPage', 'wbDataPeriod', 'wbPeriod', 'wbFilters', 'wbNone', 'wbExported'].forEach(function (k) {
      texts[k.slice(2).toLowerCase()] = MK.t(k);
    });
    var active = MK.activeFilters();
    var period = active.filter(function (f) { return f.key === 'period'; })[0];
    return {
      lang: MK.lang,
      texts: texts,
      session: MK.sessionName(),
      page: page ? MK.t(page.key) : document.title,
      dataPeriod: MK.dataPeriod ? MK.dataPeriod() : '',
      period: period ? period.labels.join(', ') : MK.t('wbAllData'),
      filters: active.filter(function (f) { return f.key !== 'period'; }).map(function (f) {
        return { title: f.title, values: f.labels.join(', ') };
      }),
      // In the page's order: the widgets register as their answers arrive.
      sheets: order.slice().sort(function (a, b) {
        return sets[a].container.compareDocumentPosition(sets[b].container) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
      }).map(function (id) {
        var set = sets[id];
        return { id: id, name: cardTitle(set.container), columns: set.columns, kinds: set.kinds, rows: set.rows() };
      })
    };
  };
})(window);
