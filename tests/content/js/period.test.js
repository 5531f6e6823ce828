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

  test('the previous period has the same length and ends the day before', function () {
    [
      [['2024-03-01', '2024-03-31'], ['2024-01-30', '2024-02-29']],
      [['2024-01-01', '2024-01-01'], ['2023-12-31', '2023-12-31']],
      [['2024-03-25', '2024-03-31'], ['2024-03-18', '2024-03-24']]
    ].forEach(function (c) {
      var r = P.previous({ from: c[0][0], to: c[0][1] });
      assert.deepEqual([r.from, r.to], c[1], c[0].join('..'));
    });
  });

  test('a year earlier is the same days, a leap day taken as the 28th', function () {
    [
      [['2024-02-29', '2024-03-06'], ['2023-02-28', '2023-03-06']],
      [['2024-02-01', '2024-02-29'], ['2023-02-01', '2023-02-28']],
      [['2025-01-01', '2025-01-31'], ['2024-01-01', '2024-01-31']]
    ].forEach(function (c) {
      var r = P.yearAgo({ from: c[0][0], to: c[0][1] });
      assert.deepEqual([r.from, r.to], c[1], c[0].join('..'));
    });
  });

  test('only the comparison periods the data covers are compared', function () {
    var feb = { from: '2024-02-01', to: '2024-02-29' };
    function compared() {
      return P.comparisons(feb).map(function (r) { return r.from + '..' + r.to; });
    }
    withData('2023-01-10', '2024-02-29');
    assert.deepEqual(compared(), ['2024-01-03..2024-01-31', '2023-02-01..2023-02-28']);
    withData('2023-06-01', '2024-03-10');
    assert.deepEqual(compared(), ['2024-01-03..2024-01-31']);
    withData('2024-01-04', '2024-02-29');
    assert.deepEqual(compared(), [], 'the previous period starts a day before the data');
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
