// Time buckets: the step a range of days is drawn in, each day's bucket, the buckets of a range
// and the days the date filters let through.
(function () {
  'use strict';

  var T = MK.time;
  var DAY = { unit: 'day', step: 1, count: 1000 };
  var WEEK = { unit: 'week', step: 1, count: 1000 };
  var MONTH = { unit: 'month', step: 1, count: 1000 };
  var YEAR = { unit: 'year', step: 1, count: 1000 };
  var YEARS6 = { unit: 'year', step: 6, count: 1000 };

  test('weekdays count from Sunday as the database does, before 1970 too', function () {
    [['1970-01-01', 4], ['1969-12-31', 3], ['2024-02-29', 4], ['2024-03-31', 0], ['2025-01-04', 6]]
      .forEach(function (c) {
        assert.equal(T.weekday(c[0]), c[1], c[0]);
      });
  });

  test('the finest step that keeps a range within the points allowed', function () {
    [
      [['2024-02-29', '2024-02-29'], { unit: 'day', step: 1, count: 1 }],
      [['2024-01-01', '2024-04-29'], { unit: 'day', step: 1, count: 120 }],
      [['2024-01-01', '2024-04-30'], { unit: 'week', step: 1, count: 18 }],
      [['2000-01-01', '2009-12-31'], { unit: 'month', step: 1, count: 120 }],
      [['2000-01-01', '2010-01-01'], { unit: 'year', step: 1, count: 11 }],
      [['1970-01-01', '2024-12-31', 10], { unit: 'year', step: 6, count: 10 }]
    ].forEach(function (c) {
      assert.deepEqual(T.grain.apply(null, c[0]), c[1], c[0].join(' '));
    });
  });

  test('each day falls in one bucket of each step', function () {
    [
      [DAY, '2024-02-29 10:15:00', '2024-02-29'],
      [WEEK, '2024-03-31', '2024-03-25'],
      [WEEK, '2025-01-01', '2024-12-30'],
      [MONTH, '2024-02-29', '2024-02'],
      [YEAR, '2024-12-31', '2024'],
      [YEARS6, '2024-02-29', '2022'],
      [YEARS6, '0999-01-01', '0996']
    ].forEach(function (c) {
      assert.equal(T.keyOf(c[0], c[1]), c[2], c[0].unit + ' ' + c[1]);
    });
  });

  test('a bucket spans its days and is followed by the next', function () {
    [
      [DAY, '2024-02-28', ['2024-02-28', '2024-02-28'], '2024-02-29'],
      [WEEK, '2024-12-30', ['2024-12-30', '2025-01-05'], '2025-01-06'],
      [WEEK, '2024-03-25', ['2024-03-25', '2024-03-31'], '2024-04-01'],
      [MONTH, '2024-02', ['2024-02-01', '2024-02-29'], '2024-03'],
      [MONTH, '2023-02', ['2023-02-01', '2023-02-28'], '2023-03'],
      [MONTH, '2024-12', ['2024-12-01', '2024-12-31'], '2025-01'],
      [YEARS6, '2022', ['2022-01-01', '2027-12-31'], '2028']
    ].forEach(function (c) {
      var what = c[0].unit + ' ' + c[1];
      assert.deepEqual(T.range(c[0], c[1]), c[2], what);
      assert.equal(T.next(c[0], c[1]), c[3], what);
    });
    assert.deepEqual(T.years(YEARS6, '2022'), ['2022', '2023', '2024', '2025', '2026', '2027']);
  });

  test('the buckets of a range, in order, none for an empty range', function () {
    [
      [MONTH, '2023-11-15', '2024-02-29', ['2023-11', '2023-12', '2024-01', '2024-02']],
      [WEEK, '2024-12-28', '2025-01-06', ['2024-12-23', '2024-12-30', '2025-01-06']],
      [DAY, '2024-03-30', '2024-04-01', ['2024-03-30', '2024-03-31', '2024-04-01']],
      [YEARS6, '2021-06-01', '2028-01-01', ['2016', '2022', '2028']],
      [DAY, '2024-03-02', '2024-03-01', []],
      [MONTH, '2024-03-02', '2024-02-01', []]
    ].forEach(function (c) {
      assert.deepEqual(T.keys(c[0], c[1], c[2]), c[3], c[0].unit + ' ' + c[1] + '..' + c[2]);
    });
  });

  test('the buckets of a range stop one past the count of the step', function () {
    var keys = T.keys({ unit: 'day', step: 1, count: 3 }, '2024-01-01', '2024-12-31');
    assert.deepEqual(keys, ['2024-01-01', '2024-01-02', '2024-01-03', '2024-01-04']);
  });

  test('the buckets handed out are the caller\'s own', function () {
    var first = T.keys(MONTH, '2024-01-01', '2024-03-31');
    first.push('changed');
    assert.deepEqual(T.keys(MONTH, '2024-01-01', '2024-03-31'), ['2024-01', '2024-02', '2024-03']);
  });

  test('buckets are labelled in the language', function () {
    var ru = MK.lang === 'ru';
    assert.equal(T.label(YEARS6, '2022'), '2022–2027');
    assert.equal(T.label(YEAR, '2024'), '2024');
    assert.equal(T.label(MONTH, '2024-02'), ru ? 'февр. 2024\u202fг.' : 'Feb 2024');
    assert.equal(T.label(WEEK, '2024-12-30', true), ru ? 'неделя с 30 дек. 2024\u202fг.' : 'week of Dec 30, 2024');
  });

  test('the days the date filters let through', function () {
    var march = ['2024-03-01', '2024-03-31'];
    function passing(filters) {
      Object.keys(filters).forEach(function (key) { yvDataBridge.constrain(key, filters[key]); });
      var n = T.passingDays(march[0], march[1]);
      Object.keys(filters).forEach(function (key) { yvDataBridge.constrain(key, []); });
      return n;
    }
    assert.equal(passing({}), 31);
    assert.equal(passing({ weekday: ['0', '6'] }), 10, 'weekends');
    assert.equal(passing({ weekday: ['0', '6'], period: ['2024-03-10', '2024-03-20'] }), 3, 'weekends of a period');
    assert.equal(passing({ period: ['2024-05-01', '2024-05-31'] }), 0, 'a period outside the range');
    assert.equal(passing({ slot: ['6-10'] }), 5, 'Saturdays at ten');
    assert.equal(passing({ hour: ['10'] }), 31, 'an hour leaves every day');
    assert.equal(passing({ month: ['2024-02', '2024-03'] }), 31, 'months clipped to the range');
    assert.equal(passing({ week: ['2024-02-26'], weekday: ['1', '5'] }), 1, 'a week reaching into the range');
    assert.equal(passing({ day: ['2024-03-02', '2024-04-01'] }), 1, 'days outside the range');
  });

  test('the buckets chosen by a filter on another step', function () {
    yvDataBridge.constrain('week', ['2024-01-29']);
    assert.deepEqual(T.chosenKeys(MONTH), { '2024-01': true, '2024-02': true });
    yvDataBridge.constrain('week', []);
    yvDataBridge.constrain('month', ['2024-02']);
    assert.deepEqual(Object.keys(T.chosenKeys(WEEK)),
      ['2024-01-29', '2024-02-05', '2024-02-12', '2024-02-19', '2024-02-26']);
  });

  test('the data period is the calendar\'s first and last day', function () {
    yvDataBridge.answer(/from Calendar/, [['2024-01-01', '2024-02-29', 60]]);
    assert.equal(MK.dataPeriod(), MK.lang === 'ru'
      ? '1 янв. 2024\u202fг. – 29 февр. 2024\u202fг. (60 дн.)' : 'Jan 1, 2024 – Feb 29, 2024 (60 days)');
  });
})();
