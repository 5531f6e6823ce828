// The period: days typed by the user, day arithmetic over month and year ends, leap days and
// clock changes, the presets counted back from the last day with data, and the comparison periods.
(function () {
  'use strict';

  var P = MK.period;

  function withData(from, to) {
    stub(P, 'data', function () { return from ? { from: from, to: to } : null; });
  }

  test('a typed day is read in either form, and only when it is a real date', function () {
    [
      ['2024-02-29', '2024-02-29'],
      ['29.02.2024', '2024-02-29'],
      ['1.3.2024', '2024-03-01'],
      [' 2024-3-1 ', '2024-03-01'],
      ['2023-02-29', null],
      ['31.04.2024', null],
      ['2024-13-01', null],
      ['2024/03/01', null],
      ['03.2024', null],
      ['', null],
      [null, null]
    ].forEach(function (c) {
      assert.equal(P.parseDay(c[0]), c[1], String(c[0]));
    });
  });

  test('days are added over month and year ends, leap days and clock changes', function () {
    [
      ['2024-02-28', 1, '2024-02-29'],
      ['2023-02-28', 1, '2023-03-01'],
      ['2024-12-31', 1, '2025-01-01'],
      ['2025-01-01', -1, '2024-12-31'],
      ['2024-03-30', 2, '2024-04-01'],
      ['2024-10-28', -2, '2024-10-26'],
      ['2024-02-29', -366, '2023-02-28'],
      ['2024-05-05', 0, '2024-05-05']
    ].forEach(function (c) {
      assert.equal(P.addDays(c[0], c[1]), c[2], c[0] + ' ' + c[1]);
    });
    assert.equal(P.daysBetween('2024-03-30', '2024-04-02'), 3, 'over the change to summer time');
    assert.equal(P.daysBetween('2024-10-26', '2024-10-28'), 2, 'over the change to winter time');
    assert.equal(P.daysBetween('2024-01-01', '2024-12-31'), 365);
    assert.equal(P.days({ from: '2024-02-01', to: '2024-02-29' }), 29);
  });

  test('months are shifted to the same day, or the last one of a shorter month', function () {
    [
      ['2024-03-31', -1, '2024-02-29'],
      ['2023-03-31', -1, '2023-02-28'],
      ['2024-02-29', -12, '2023-02-28'],
      ['2024-01-31', 1, '2024-02-29'],
      ['2024-12-15', 1, '2025-01-15'],
      ['2025-01-31', -2, '2024-11-30']
    ].forEach(function (c) {
      assert.equal(P.shiftMonths(c[0], c[1]), c[2], c[0] + ' ' + c[1]);
    });
  });

  test('weeks start on Monday', function () {
    assert.equal(P.weekStart('2024-03-31'), '2024-03-25', 'a Sunday');
    assert.equal(P.weekStart('2024-04-01'), '2024-04-01', 'a Monday');
    assert.equal(P.weekStart('2025-01-01'), '2024-12-30', 'over the year end');
  });

  function presets() {
    var out = {};
    P.presets().forEach(function (p) { out[p.key.replace('preset', '')] = [p.from, p.to]; });
    return out;
  }

  test('presets count back from the last day with data, here a leap day', function () {
    withData('2023-01-10', '2024-02-29');
    assert.deepEqual(presets(), {
      Today: ['2024-02-29', '2024-02-29'],
      Yesterday: ['2024-02-28', '2024-02-28'],
      ThisWeek: ['2024-02-26', '2024-02-29'],
      LastWeek: ['2024-02-19', '2024-02-25'],
      ThisMonth: ['2024-02-01', '2024-02-29'],
      LastMonth: ['2024-01-01', '2024-01-31'],
      ThisQuarter: ['2024-01-01', '2024-02-29'],
      ThisYear: ['2024-01-01', '2024-02-29'],
      Last7: ['2024-02-23', '2024-02-29'],
      Last30: ['2024-01-31', '2024-02-29'],
      Last365: ['2023-03-02', '2024-02-29']
    });
  });

  test('presets on the first day of a year reach back into the last one', function () {
    withData('2024-01-01', '2025-01-01');
    var p = presets();
    assert.deepEqual(p.Yesterday, ['2024-12-31', '2024-12-31']);
    assert.deepEqual(p.ThisWeek, ['2024-12-30', '2025-01-01']);
    assert.deepEqual(p.LastWeek, ['2024-12-23', '2024-12-29']);
    assert.deepEqual(p.ThisMonth, ['2025-01-01', '2025-01-01']);
    assert.deepEqual(p.LastMonth, ['2024-12-01', '2024-12-31']);
    assert.deepEqual(p.ThisQuarter, ['2025-01-01', '2025-01-01']);
    assert.deepEqual(p.ThisYear, ['2025-01-01', '2025-01-01']);
  });

  test('the last quarter of a year starts in October', function () {
    withData('2024-01-01', '2024-11-15');
    assert.deepEqual(presets().ThisQuarter, ['2024-10-01', '2024-11-15']);
  });

  test('a session without sales has no presets and covers nothing', function () {
    withData(null);
    assert.deepEqual(P.presets(), []);
    assert.equal(P.covered({ from: '2024-01-01', to: '2024-01-01' }), false);
    assert.deepEqual(P.comparisons({ from: '2024-01-01', to: '2024-01-31' }), []);
  });

  // [chosen from, to], data [from, to], [cut from, to, unit, whole], then each comparison as
  // [part, from, to].
  test('a period is cut to the data and compared unit for unit, or day for day', function () {
    var D = ['2022-01-01', '2025-12-31'];
    [
      ['whole month against a shorter one', ['2024-03-01', '2024-03-31'], D, ['2024-03-01', '2024-03-31', 'month', true],
        [['prev', '2024-02-01', '2024-02-29'], ['year', '2023-03-01', '2023-03-31']]],
      ['leap February against a whole January', ['2024-02-01', '2024-02-29'], D, ['2024-02-01', '2024-02-29', 'month', true],
        [['prev', '2024-01-01', '2024-01-31'], ['year', '2023-02-01', '2023-02-28']]],
      ['February a year after a leap one', ['2025-02-01', '2025-02-28'], D, ['2025-02-01', '2025-02-28', 'month', true],
        [['prev', '2025-01-01', '2025-01-31'], ['year', '2024-02-01', '2024-02-29']]],
      ['whole week, a year earlier by weekday', ['2024-01-15', '2024-01-21'], D, ['2024-01-15', '2024-01-21', 'week', true],
        [['prev', '2024-01-08', '2024-01-14'], ['year', '2023-01-16', '2023-01-22']]],
      ['whole quarter', ['2024-04-01', '2024-06-30'], D, ['2024-04-01', '2024-06-30', 'quarter', true],
        [['prev', '2024-01-01', '2024-03-31'], ['year', '2023-04-01', '2023-06-30']]],
      ['whole year, compared once', ['2024-01-01', '2024-12-31'], D, ['2024-01-01', '2024-12-31', 'year', true],
        [['prev', '2023-01-01', '2023-12-31']]],
      ['run of days over a leap day', ['2024-03-05', '2024-03-18'], D, ['2024-03-05', '2024-03-18', null, false],
        [['prev', '2024-02-20', '2024-03-04'], ['year', '2023-03-07', '2023-03-20']]],
      ['one day', ['2024-01-17', '2024-01-17'], D, ['2024-01-17', '2024-01-17', null, false],
        [['prev', '2024-01-16', '2024-01-16'], ['year', '2023-01-18', '2023-01-18']]],
      ['month past the data: month to date', ['2024-12-01', '2024-12-31'], ['2022-01-01', '2024-12-09'],
        ['2024-12-01', '2024-12-09', 'month', false],
        [['prev', '2024-11-01', '2024-11-09'], ['year', '2023-12-01', '2023-12-09']]],
      ['month to date as a preset picks it', ['2024-12-01', '2024-12-09'], ['2022-01-01', '2024-12-09'],
        ['2024-12-01', '2024-12-09', 'month', false],
        [['prev', '2024-11-01', '2024-11-09'], ['year', '2023-12-01', '2023-12-09']]],
      ['day numbers capped at the shorter month', ['2024-03-01', '2024-03-31'], ['2022-01-01', '2024-03-30'],
        ['2024-03-01', '2024-03-30', 'month', false],
        [['prev', '2024-02-01', '2024-02-29'], ['year', '2023-03-01', '2023-03-30']]],
      ['leap February to date', ['2024-02-01', '2024-02-28'], ['2022-01-01', '2024-02-28'],
        ['2024-02-01', '2024-02-28', 'month', false],
        [['prev', '2024-01-01', '2024-01-28'], ['year', '2023-02-01', '2023-02-28']]],
      ['month before the data starts', ['2024-01-01', '2024-01-31'], ['2024-01-10', '2025-12-31'],
        ['2024-01-10', '2024-01-31', 'month', false],
        [['prev', '2023-12-10', '2023-12-31'], ['year', '2023-01-10', '2023-01-31']]],
      ['quarter to date', ['2024-10-01', '2024-11-15'], ['2022-01-01', '2024-11-15'],
        ['2024-10-01', '2024-11-15', 'quarter', false],
        [['prev', '2024-07-01', '2024-08-15'], ['year', '2023-10-01', '2023-11-15']]],
      ['year to date', ['2024-01-01', '2024-06-10'], ['2022-01-01', '2024-06-10'], ['2024-01-01', '2024-06-10', 'year', false],
        [['prev', '2023-01-01', '2023-06-10']]],
      ['year to date within its first quarter: the quarter to date', ['2024-01-01', '2024-03-10'], ['2022-01-01', '2024-03-10'],
        ['2024-01-01', '2024-03-10', 'quarter', false],
        [['prev', '2023-10-01', '2023-12-10'], ['year', '2023-01-01', '2023-03-10']]],
      ['a month the data ends in, in a year it ends in too', ['2025-01-01', '2025-01-31'], ['2022-01-01', '2025-01-09'],
        ['2025-01-01', '2025-01-09', 'month', false],
        [['prev', '2024-12-01', '2024-12-09'], ['year', '2024-01-01', '2024-01-09']]],
      ['last days up to the data, not a unit', ['2024-11-26', '2024-12-09'], ['2022-01-01', '2024-12-09'],
        ['2024-11-26', '2024-12-09', null, false],
        [['prev', '2024-11-12', '2024-11-25'], ['year', '2023-11-28', '2023-12-11']]]
    ].forEach(function (c) {
      var s = P.shape({ from: c[1][0], to: c[1][1] }, { from: c[2][0], to: c[2][1] });
      assert.deepEqual([s.range.from, s.range.to, s.unit, s.whole], c[3], c[0]);
      assert.deepEqual(s.list.map(function (x) { return [x.part, x.range.from, x.range.to]; }), c[4], c[0]);
    });
    assert.equal(P.shape({ from: '2021-01-01', to: '2021-12-31' }, { from: '2022-01-01', to: '2022-02-01' }), null,
      'no day with data');
  });

  test('a year earlier by weekday meets the same weekday', function () {
    ['2024-03-01', '2024-02-29', '2025-01-01', '2023-12-31'].forEach(function (day) {
      var s = P.shape({ from: day, to: day }, { from: '2020-01-01', to: '2026-01-01' });
      var year = s.list[1].range.from;
      assert.equal(MK.time.weekday(year), MK.time.weekday(day), day);
      assert.equal(P.daysBetween(year, day), 364, day);
    });
  });

  test('the period is named with the days the data cuts it to', function () {
    var ru = MK.lang === 'ru', G = '\u202fг.';
    withData('2024-01-01', '2024-12-09');
    assert.equal(P.name({ from: '2024-12-01', to: '2024-12-31' }),
      ru ? '1 дек. – 9 дек. 2024' + G + ' (данные по 9 дек.)' : 'Dec 1 – Dec 9, 2024 (data ends Dec 9)');
    assert.equal(P.name({ from: '2023-12-25', to: '2024-01-07' }),
      ru ? '1 янв. – 7 янв. 2024' + G + ' (данные с 1 янв.)' : 'Jan 1 – Jan 7, 2024 (data starts Jan 1)');
    assert.equal(P.name({ from: '2024-03-01', to: '2024-03-31' }), ru ? '1 мар. – 31 мар. 2024' + G : 'Mar 1 – Mar 31, 2024');
    assert.equal(P.name({ from: '2025-01-01', to: '2025-01-31' }),
      ru ? '1 янв. – 31 янв. 2025' + G + ' (нет данных)' : 'Jan 1 – Jan 31, 2025 (no data)');
  });

  test('only the comparison periods the data covers are compared', function () {
    var feb = { from: '2024-02-01', to: '2024-02-29' };
    function compared() {
      return P.comparisons(feb).map(function (r) { return r.from + '..' + r.to; });
    }
    withData('2023-01-10', '2024-02-29');
    assert.deepEqual(compared(), ['2024-01-01..2024-01-31', '2023-02-01..2023-02-28']);
    withData('2023-06-01', '2024-03-10');
    assert.deepEqual(compared(), ['2024-01-01..2024-01-31']);
    withData('2024-01-02', '2024-02-29');
    assert.deepEqual(compared(), [], 'the previous month starts a day before the data');
    assert.equal(P.covered(feb), true);
    assert.equal(P.covered({ from: '2024-02-01', to: '2024-03-01' }), false, 'a day after the data');
  });

  test('the period in force is the day filter of two days', function () {
    assert.equal(P.current(), null);
    yvDataBridge.constrain('period', ['2024-02-01', '2024-02-29']);
    assert.deepEqual(P.current(), { from: '2024-02-01', to: '2024-02-29' });
    assert.deepEqual(P.constraint(P.current()),
      { Table: 'period', Stmt: 'doc_dt_date', Data: ['2024-02-01', '2024-02-29'], Range: true });
    yvDataBridge.constrain('period', ['2024-02-01']);
    assert.equal(P.current(), null, 'a single day is no period');
  });
})();
