// The change of a key figure against a comparison: its sign, arrow and colour, and a change that
// reads as none left uncoloured.
(function () {
  'use strict';

  function card() {
    var box = document.createElement('div');
    box.setAttribute('data-kpi', 'tst');
    document.body.appendChild(box);
    return box;
  }

  // [now, before, points, better, class, text]
  test('a change is good or bad news by its sign, and one that reads as none is neither', function () {
    var box = card();
    yvDataBridge.constrain('period', ['2024-03-01', '2024-03-31']);
    stub(MK.period, 'data', function () { return { from: '2023-01-01', to: '2024-03-31' }; });
    var en = MK.lang !== 'ru', d = en ? '.' : ',';
    [
      [110, 100, false, 'up', 'mk-cmp-good', '\u25b2 +10' + d + '0%'],
      [90, 100, false, 'up', 'mk-cmp-bad', '\u25bc \u221210' + d + '0%'],
      [100, 100, false, 'up', 'mk-cmp-flat', '\u25cf 0' + d + '0%'],
      [100.004, 100, false, 'up', 'mk-cmp-flat', '\u25cf 0' + d + '0%'],
      [99.996, 100, false, 'up', 'mk-cmp-flat', '\u25cf 0' + d + '0%'],
      [0, 0, false, 'up', 'mk-cmp-flat', '\u25cf 0' + d + '0%'],
      [5, 0, false, 'up', 'mk-cmp-good', '\u25b2 ' + (en ? 'new' : 'новое')],
      [0.05, 0.04, true, 'down', 'mk-cmp-bad', '\u25b2 +1' + d + '0'],
      [0.0400004, 0.04, true, 'down', 'mk-cmp-flat', '\u25cf 0' + d + '0']
    ].forEach(function (c) {
      MK.compare.show([{ id: 'tst', value: c[0], format: function (v) { return MK.fmt.num(v, 2); }, better: c[3], points: c[2] }],
        { prev: [[c[1]]] }, function (rows) { return [rows[0][0]]; });
      var value = box.querySelector('[data-part="prev"] .mk-cmp-value');
      var name = c.slice(0, 3).join(' ');
      assert.equal(value.className, 'mk-cmp-value ' + c[4], name);
      assert.equal(value.textContent.indexOf(c[5]), 0, name + ': ' + value.textContent);
    });
    box.parentNode.removeChild(box);
  });
})();
