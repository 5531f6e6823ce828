/* Marlek Analytics report pages: the shared script library over the yvDataBridge object, and the
 * page texts in both languages.
 *
 * Pages register widgets (a statement and a renderer each) and call MK.start(). The library
 * runs every widget's statement asynchronously, hands each widget only the answer to its latest
 * request, keeps the filter bar (constraint chips, undo, clear) in step with the bridge and marks
 * the page ready (window.marlekReady) once every widget has drawn its current answer. The build
 * packs the library's files in one script (content/CMakeLists.txt lists their order).
 *
 * Written for the embedded engine (about Safari 10): no async/await, no object spread, no
 * Object.entries, no fetch.
 */
(function (global) {
  'use strict';

  var MK = {};
  global.MK = MK;

  // ---- texts -------------------------------------------------------------------------------

  var lang = /^ru\b/i.test(global.navigator.language || '') ? 'ru' : 'en';
  var dict = { en: {}, ru: {} };

  MK.lang = lang;
  MK.locale = lang === 'ru' ? 'ru-RU' : 'en-US';

  // Adds texts: MK.texts({key: ['English', 'Русский'], ...}).
  MK.texts = function (table) {
    Object.keys(table).forEach(function (key) {
      dict.en[key] = table[key][0];
      dict.ru[key] = table[key][1];
    });
  };

  function lookup(key) {
    var text = dict[lang][key];
    if (text === undefined) text = dict.en[key];
    return text === undefined ? key : text;
  }

  function fill(text, args) {
    return text.replace(/\{(\d+)\}/g, function (m, i) {
      var v = args[Number(i)];
      return v === undefined ? m : String(v);
    });
  }

  // The text of key in the page's language; {0}, {1} ... are replaced by the arguments.
  MK.t = function (key) {
    return fill(lookup(key), Array.prototype.slice.call(arguments, 1));
  };

  // Which of a language's plural forms a count takes: English one|other, Russian one|few|many.
  function pluralForm(n) {
    n = Math.abs(Math.floor(n));
    if (lang !== 'ru') return n === 1 ? 0 : 1;
    if (n % 10 === 1 && n % 100 !== 11) return 0;
    return n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? 1 : 2;
  }

  // A text whose forms for counts are separated by "|" ('{0} line|{0} lines'), in the form count
  // takes; the arguments after count fill {0}, {1} ... as with MK.t (the shown count first).
  MK.tn = function (key, count) {
    var forms = lookup(key).split('|');
    return fill(forms[Math.min(pluralForm(count), forms.length - 1)], Array.prototype.slice.call(arguments, 2));
  };

  MK.texts({
    // Receipts of returns only, beside the sales receipts (the Overview and Receipts key figures).
    refundsNote: ['{0} refund receipt apart|{0} refund receipts apart',
      'ещё {0} чек только с возвратами|ещё {0} чека только с возвратами|ещё {0} чеков только с возвратами'],
    appName: ['Marlek Analytics', 'Marlek Analytics'],
    navOverview: ['Overview', 'Обзор'],
    navItems: ['Items', 'Товары'],
    navStaff: ['Staff and tills', 'Кассиры и кассы'],
    navReceipts: ['Receipts', 'Чеки'],
    navImports: ['Imports', 'Загрузки'],
    navSessions: ['Sessions', 'Сессии'],
    navSessionsHint: ['Back to the list of sessions', 'Вернуться к списку сессий'],
    filters: ['Filters', 'Фильтры'],
    noFilters: ['No filters: all data is shown. Click a bar, a cell or a row to filter.',
      'Фильтров нет: показаны все данные. Щёлкните столбец, ячейку или строку, чтобы отфильтровать.'],
    undo: ['Undo', 'Отменить'],
    undoHint: ['Undo the last filter change (Ctrl+Z)', 'Отменить последнее изменение фильтров (Ctrl+Z)'],
    redo: ['Redo', 'Вернуть'],
    redoHint: ['Redo the filter change just undone (Ctrl+Shift+Z or Ctrl+Y)',
      'Вернуть отменённое изменение фильтров (Ctrl+Shift+Z или Ctrl+Y)'],
    clearAll: ['Clear all', 'Сбросить все'],
    clearAllHint: ['Remove every filter; Undo brings them back', 'Убрать все фильтры; «Отменить» вернёт их'],
    removeFilter: ['Remove this filter', 'Убрать этот фильтр'],
    notValues: ['not {0}', 'кроме {0}'],
    chipExclude: ['Leave these out', 'Исключить эти'],
    chipInclude: ['Show only these', 'Показать только эти'],
    loading: ['Loading…', 'Загрузка…'],
    noData: ['No data for the current filters', 'Нет данных для текущих фильтров'],
    partFailed: ['This part could not be computed: {0}. Open the session again; if it happens again, the session file may be damaged.',
      'Эту часть не удалось посчитать: {0}. Откройте сессию заново; если это повторится, файл сессии может быть повреждён.'],
    stmtNotWoven: ['its statement could not be prepared for this session (the program\'s log says why)',
      'её запрос не удалось подготовить для этой сессии (причина записана в журнал программы)'],
    noBridge: ['This page shows session data only inside Marlek Analytics.',
      'Эта страница показывает данные сессии только внутри Marlek Analytics.'],
    session: ['Session', 'Сессия'],
    dataPeriod: ['Data period', 'Период данных'],
    printed: ['Printed', 'Напечатано'],
    activeFilters: ['Active filters', 'Действующие фильтры'],
    none: ['none', 'нет'],
    dimStore: ['Store', 'Магазин'],
    dimCashier: ['Cashier', 'Кассир'],
    dimWorkplace: ['Till', 'Касса'],
    dimItem: ['Item', 'Товар'],
    dimPeriod: ['Period', 'Период'],
    dimDay: ['Day', 'День'],
    dimWeekday: ['Weekday', 'День недели'],
    dimHour: ['Hour', 'Час'],
    dimSlot: ['Time slot', 'Время'],
    clickHint: ['Click to filter; Ctrl+click adds to the filter', 'Щелчок — фильтр; Ctrl+щелчок — добавить к фильтру'],
    clickOutHint: ['Click to filter; Ctrl+click adds to the filter; Alt+click leaves out',
      'Щелчок — фильтр; Ctrl+щелчок — добавить; Alt+щелчок — исключить'],
    rowHint: ['Click a row to filter; Ctrl+click adds to the filter; Alt+click leaves it out.',
      'Щелчок по строке — фильтр; Ctrl+щелчок — добавить к фильтру; Alt+щелчок — исключить.'],
    more: ['+{0} more', 'ещё {0}'],
    linesPerReceipt: ['Lines per receipt', 'Позиций в чеке'],
    linesPerReceiptNote: ['{0} lines per receipt', '{0} поз. на чек'],
    linesNote: ['{0} item lines', '{0} позиций'],
    topOf: ['{0}: top {1} of {2}', '{0}: топ-{1} из {2}']
  });
})(window);
