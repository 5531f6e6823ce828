// Filters that leave values out (Alt+click, the chip's menu) beside those that accept them, and
// top lists that show the whole.
(function () {
  'use strict';

  function constraint(key) { return yvDataBridge.ConstraintOf(key); }

  test('Alt+click leaves values out, one more each time, and a second one brings a value back', function () {
    MK.exclude('item', '5');
    assert.deepEqual(constraint('item'), { Table: 'item', Data: ['5'], Not: true });
    assert.deepEqual(MK.values('item'), [], 'accepts nothing alone');
    MK.exclude('item', '7');
    MK.exclude('item', '5');
    assert.deepEqual(MK.excluded('item'), ['7']);
    assert.deepEqual(MK.filterState(), { item: { not: ['7'] } });
    assert.equal(MK.putState('item', { not: ['7'] }), 0, 'the state in force takes no step');
    assert.ok(MK.filtered('item'), 'a filter that only leaves out is a filter');
    MK.exclude('item', '7');
    assert.deepEqual(constraint('item'), {});
  });

  test('a filter turns round both ways, and a click that accepts takes the place of one that excludes', function () {
    MK.select('item', '3');
    MK.invertFilter('item');
    assert.deepEqual(constraint('item'), { Table: 'item', Data: ['3'], Not: true });
    MK.invertFilter('item');
    assert.deepEqual(constraint('item'), { Table: 'item', Data: ['3'], Not: false });
    MK.exclude('item', '4');
    MK.select('item', '9');
    assert.deepEqual(constraint('item'), { Table: 'item', Data: ['9'], Not: false });
    MK.removeFilter('item');
  });

  test('days are chosen, never left out: Alt+click on one is a plain click', function () {
    MK.exclude('day', '2024-01-01');
    assert.deepEqual(constraint('day'), { Table: 'day', Data: ['2024-01-01'], Not: false });
    MK.invertFilter('day');
    assert.deepEqual(MK.values('day'), ['2024-01-01']);
    MK.removeFilter('day');
  });

  test('a top list: the first rows, the others as one sum, and the whole', function () {
    var rows = [['a', 50], ['b', 30], ['c', 15], ['d', 5]];
    var bars = MK.topBars(rows, 2, function (r) { return r[1]; });
    assert.deepEqual(bars.top, rows.slice(0, 2));
    assert.deepEqual(bars.other, { count: 2, value: 20 });
    assert.equal(bars.total, 100);
    assert.equal(MK.topBars(rows, 4, function (r) { return r[1]; }).other, null, 'nothing left out');
  });

  test('a name shared by two rows gets each row its code', function () {
    var rows = [['1', 'Milk', '100'], ['2', 'Milk', '200'], ['3', 'Bread', '300']];
    var label = MK.namesWithCodes(rows, function (r) { return r[1]; }, function (r) { return r[2]; });
    assert.deepEqual(rows.map(label), ['Milk (100)', 'Milk (200)', 'Bread']);
  });
})();
