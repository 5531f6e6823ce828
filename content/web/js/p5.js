/* Imports: the history of imported files and how the calendar is covered by sales. */
(function () {
  'use strict';

  MK.texts({
    kpiFiles: ['Files imported', 'Загружено файлов'],
    kpiDocs: ['Documents in the session', 'Документов в сеансе'],
    kpiSpan: ['Calendar', 'Календарь'],
    kpiGaps: ['Days without sales', 'Дней без продаж'],
    lastImport: ['last {0}', 'последний {0}'],
    daysWord: ['{0} days', '{0} дн.'],
    gapsNote: ['under the current filters', 'при текущих фильтрах'],
    coverageTitle: ['Calendar coverage', 'Покрытие календаря'],
    coverageHint: ['Every day of the imported period. Click a day to filter on it.',
      'Все дни загруженного периода. Щелчок по дню — фильтр по этому дню.'],
    legendSales: ['days with sales', 'дни с продажами'],
    legendNoSales: ['days without sales', 'дни без продаж'],
    historyTitle: ['Import history', 'История загрузок'],
    historyHint: ['One row per imported file, newest first. Not affected by the filters.',
      'Одна строка на загруженный файл, сначала новые. Фильтры на неё не действуют.'],
    colFile: ['File', 'Файл'],
    colStarted: ['Started', 'Начало'],
    colDuration: ['Duration', 'Длительность'],
    colDocs: ['Documents', 'Документы'],
    seconds: ['{0} s', '{0} с'],
    noImports: ['Nothing has been imported into this session yet.', 'В этот сеанс ещё ничего не загружено.']
  });

  function isoDateTime(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})/.exec(text || '');
    return m ? new Date(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]) : null;
  }

  function dateTime(text) {
    var d = isoDateTime(text);
    return d ? d.toLocaleString(MK.locale, { year: 'numeric', month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }) : text;
  }

  MK.widget({
    id: 'history', el: 'card-history', filtered: false,
    sql: function () {
      // The per-file counts overlap when files were imported within one second, so the total comes
      // from the documents themselves.
      return 'select srvimp_s_filename, srvimp_dt_start, srvimp_dt_stop, srvimp_n_succ_docs, ' +
        '(select count(*) from Documents) as all_n_docs from SrvImport ' +
        'order by srvimp_dt_start desc, srvimp_id_impid desc';
    },
    render: function (rows) {
      MK.table(document.getElementById('history'), [
        { title: MK.t('colFile'), get: function (r) { return r[0]; }, cls: 'mk-code' },
        { title: MK.t('colStarted'), get: function (r) { return r[1]; }, format: dateTime },
        { title: MK.t('colDuration'), get: function (r) {
          var a = isoDateTime(r[1]), b = isoDateTime(r[2]);
          return a && b ? (b - a) / 1000 : 0;
        }, format: function (v) { return MK.t('seconds', MK.fmt.num(v)); }, num: true },
        { title: MK.t('colDocs'), get: function (r) { return r[3]; }, format: MK.fmt.num, num: true }
      ], rows, { empty: MK.t('noImports') });
      var docs = rows.length ? rows[0][4] : 0;
      MK.setKpis([
        { id: 'files', value: MK.fmt.num(rows.length), note: rows.length ? MK.t('lastImport', dateTime(rows[0][1])) : '' },
        { id: 'docs', value: MK.fmt.num(docs) }
      ]);
    }
  });

  function monthGrid(year, month, days, selected) {
    var first = new Date(year, month, 1);
    var count = new Date(year, month + 1, 0).getDate();
    var lead = (first.getDay() + 6) % 7;
    var html = '<div class="mk-month"><div class="mk-month-name">' +
      MK.html(first.toLocaleDateString(MK.locale, { month: 'long', year: 'numeric' })) + '</div><table><tr>';
    for (var w = 1; w <= 7; w++) html += '<th>' + MK.html(MK.fmt.weekday(w % 7).slice(0, 2)) + '</th>';
    html += '</tr><tr>';
    for (var i = 0; i < lead; i++) html += '<td></td>';
    for (var d = 1; d <= count; d++) {
      var iso = year + '-' + (month < 9 ? '0' : '') + (month + 1) + '-' + (d < 10 ? '0' : '') + d;
      var info = days[iso];
      var cls = !info ? 'mk-day-none' : info[2] ? 'mk-day-sales' : 'mk-day-zero';
      var tip = info ? MK.fmt.date(iso) + ': ' + MK.fmt.money(info[1]) : '';
      html += '<td class="mk-day ' + cls + (selected.indexOf(iso) >= 0 ? ' mk-sel' : '') + '"' +
        (info ? ' data-day="' + iso + '" title="' + MK.html(tip) + '"' : '') + '>' + d + '</td>';
      if ((lead + d) % 7 === 0 && d < count) html += '</tr><tr>';
    }
    return html + '</tr></table></div>';
  }

  MK.widget({
    id: 'coverage', el: 'card-coverage',
    sql: MK.sqlByDay,
    render: function (rows) {
      var box = document.getElementById('coverage');
      if (!rows.length) {
        MK.showEmpty(box, MK.t('noImports'));
        MK.setKpis([{ id: 'span', value: '–' }, { id: 'gaps', value: '–' }]);
        return;
      }
      var days = {};
      var zero = 0;
      rows.forEach(function (r) { days[r[0]] = r; if (!r[2]) zero++; });
      var start = MK.parseDate(rows[0][0]), end = MK.parseDate(rows[rows.length - 1][0]);
      var selected = MK.values('day');
      var html = '<div class="mk-months">';
      for (var y = start.getFullYear(), m = start.getMonth(); y < end.getFullYear() || (y === end.getFullYear() && m <= end.getMonth());) {
        html += monthGrid(y, m, days, selected);
        if (++m > 11) { m = 0; y++; }
      }
      box.innerHTML = html + '</div>';
      box.querySelector('.mk-months').addEventListener('click', function (ev) {
        var day = ev.target.getAttribute('data-day');
        if (day) MK.select('day', day, ev.ctrlKey || ev.metaKey);
      });
      MK.setKpis([
        { id: 'span', value: MK.t('daysWord', MK.fmt.num(rows.length)),
          note: MK.fmt.date(rows[0][0]) + ' – ' + MK.fmt.date(rows[rows.length - 1][0]) },
        { id: 'gaps', value: MK.fmt.num(zero), note: MK.t('gapsNote') }
      ]);
    }
  });

  MK.start(5, 'navImports');
})();
