// Numbers, sums, dates and counted texts as the pages write them, in the page's language: each
// row holds the English and the Russian text.
(function () {
  'use strict';

  var NB = '\u00a0';
  var NNB = '\u202f'; // the narrow no-break space the engine writes before "г."
  var MINUS = '\u2212';

  function inLanguage(row) {
    return MK.lang === 'ru' ? row.ru : row.en;
  }

  function check(rows, format) {
    rows.forEach(function (row) {
      assert.equal(format.apply(null, row.args), inLanguage(row), JSON.stringify(row.args));
    });
  }

  test('numbers group thousands and round to the digits asked for', function () {
    check([
      { args: [1234567], en: '1,234,567', ru: '1' + NB + '234' + NB + '567' },
      { args: [-1234.56, 1], en: MINUS + '1,234.6', ru: MINUS + '1' + NB + '234,6' },
      { args: [999.5], en: '1,000', ru: '1' + NB + '000' },
      { args: [-0.004, 2], en: '0.00', ru: '0,00' },
      { args: ['42.5', 1], en: '42.5', ru: '42,5' },
      { args: [null], en: '0', ru: '0' },
      { args: ['n/a'], en: '0', ru: '0' },
      // As a table formatter it is given the row after the value.
      { args: [12.6, ['row']], en: '13', ru: '13' }
    ], MK.fmt.num);
  });

  test('sums have two decimals, a negative one the minus sign', function () {
    check([
      { args: [1234.5], en: '1,234.50', ru: '1' + NB + '234,50' },
      { args: [0], en: '0.00', ru: '0,00' },
      { args: [-15], en: MINUS + '15.00', ru: MINUS + '15,00' },
      { args: [-0.001], en: '0.00', ru: '0,00' }
    ], MK.fmt.money);
  });

  test('compact sums take the unit of their size', function () {
    check([
      { args: [1234567890], en: '1.2B', ru: '1,2' + NB + 'млрд' },
      { args: [-2500000], en: MINUS + '2.5M', ru: MINUS + '2,5' + NB + 'млн' },
      { args: [12345], en: '12K', ru: '12' + NB + 'тыс.' },
      { args: [9999], en: '9,999', ru: '9' + NB + '999' },
      { args: [150.5], en: '151', ru: '151' },
      { args: [12.5], en: '12.50', ru: '12,50' },
      { args: [12], en: '12', ru: '12' }
    ], MK.fmt.compact);
  });

  test('thousands and shares', function () {
    check([
      { args: [1234], en: '1.2', ru: '1,2' },
      { args: [123456], en: '123', ru: '123' },
      { args: [-5000], en: MINUS + '5.0', ru: MINUS + '5,0' }
    ], MK.fmt.thousands);
    check([
      { args: [0.1234], en: '12.3%', ru: '12,3%' },
      { args: [0.5, 0], en: '50%', ru: '50%' },
      { args: [-0.0001], en: '0.0%', ru: '0,0%' },
      { args: [1.5, 2], en: '150.00%', ru: '150,00%' }
    ], MK.fmt.pct);
  });

  test('hours are written with two digits and wrap at midnight', function () {
    assert.equal(MK.fmt.hour(7), '07:00');
    assert.equal(MK.fmt.hour('13'), '13:00');
    assert.equal(MK.fmt.hourRange('09'), '09:00–10:00');
    assert.equal(MK.fmt.hourRange(23), '23:00–00:00');
  });

  test('days are written in the language, with and without the year', function () {
    check([
      { args: ['2024-02-29'], en: 'Feb 29, 2024', ru: '29 февр. 2024' + NNB + 'г.' },
      { args: ['2024-02-29', false], en: 'Feb 29', ru: '29 февр.' },
      { args: ['2024-12-31 23:59:00'], en: 'Dec 31, 2024', ru: '31 дек. 2024' + NNB + 'г.' },
      { args: [''], en: '', ru: '' },
      { args: [null], en: '', ru: '' },
      { args: ['unknown'], en: 'unknown', ru: 'unknown' }
    ], MK.fmt.date);
  });

  test('a range of days names the year once when both days share it', function () {
    check([
      { args: ['2024-03-02', '2024-04-05'], en: 'Mar 2 – Apr 5, 2024', ru: '2 мар. – 5 апр. 2024' + NNB + 'г.' },
      { args: ['2024-12-30', '2025-01-02'], en: 'Dec 30, 2024 – Jan 2, 2025',
        ru: '30 дек. 2024' + NNB + 'г. – 2 янв. 2025' + NNB + 'г.' },
      { args: ['2024-02-29', '2024-02-29'], en: 'Feb 29, 2024', ru: '29 февр. 2024' + NNB + 'г.' }
    ], MK.fmt.dateRange);
  });

  test('weekdays follow the numbers of the database, Sunday first', function () {
    check([
      { args: [0], en: 'Sun', ru: 'вс' },
      { args: ['6'], en: 'Sat', ru: 'сб' },
      { args: [1, true], en: 'Monday', ru: 'понедельник' }
    ], MK.fmt.weekday);
  });

  test('dates with other options, and the same options again', function () {
    var opts = { month: 'long', year: 'numeric' };
    var want = MK.lang === 'ru' ? 'декабрь 2024' + NNB + 'г.' : 'December 2024';
    assert.equal(MK.dateText(new Date(2024, 11, 31), opts), want);
    assert.equal(MK.dateText(new Date(2024, 11, 1), { month: 'long', year: 'numeric' }), want);
  });

  test('a day of the database is read as the local midnight of that day', function () {
    [['2024-02-29', 2024, 1, 29], ['2024-03-31 02:30:00', 2024, 2, 31], ['1970-01-01', 1970, 0, 1]]
      .forEach(function (c) {
        var d = MK.parseDate(c[0]);
        assert.deepEqual([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes()],
          [c[1], c[2], c[3], 0, 0], c[0]);
      });
    ['', null, undefined, '24-02-29', '29.02.2024', 'today'].forEach(function (text) {
      assert.equal(MK.parseDate(text), null, String(text));
    });
  });

  MK.texts({
    testLines: ['{0} line|{0} lines', '{0} строка|{0} строки|{0} строк'],
    testDays: ['{0} day|{0} days', '{0} дн.'],
    testOf: ['{0} of {1}', '{0} из {1}'],
    testEnglish: ['English only']
  });

  test('counted texts take the plural form of the count', function () {
    var en = { 0: 'lines', 1: 'line', 2: 'lines', 5: 'lines', 11: 'lines', 21: 'lines', 101: 'lines' };
    var ru = {
      0: 'строк', 1: 'строка', 2: 'строки', 4: 'строки', 5: 'строк', 11: 'строк', 12: 'строк', 14: 'строк',
      21: 'строка', 22: 'строки', 25: 'строк', 101: 'строка', 111: 'строк', 112: 'строк', 1000: 'строк'
    };
    var forms = MK.lang === 'ru' ? ru : en;
    Object.keys(forms).forEach(function (n) {
      assert.equal(MK.tn('testLines', Number(n), n), n + ' ' + forms[n], 'count ' + n);
    });
    assert.equal(MK.tn('testLines', -1, -1), '-1 ' + forms[1], 'a negative count');
  });

  test('a text with fewer forms than the language has takes its last', function () {
    assert.equal(MK.tn('testDays', 5, 5), MK.lang === 'ru' ? '5 дн.' : '5 days');
    assert.equal(MK.tn('testDays', 1, 1), MK.lang === 'ru' ? '1 дн.' : '1 day');
  });

  test('texts fill their arguments and fall back to English, then to the key', function () {
    assert.equal(MK.t('testOf', 3, 7), MK.lang === 'ru' ? '3 из 7' : '3 of 7');
    assert.equal(MK.t('testOf', 3), MK.lang === 'ru' ? '3 из {1}' : '3 of {1}');
    assert.equal(MK.t('testEnglish'), 'English only');
    assert.equal(MK.t('noSuchText'), 'noSuchText');
  });
})();
