// Values in statement text (the bridge has no bound parameters), statements as the bridge weaves
// them, and the texts of answers as they arrive from the bridge.
(function () {
  'use strict';

  test('string literals double their quotes and nothing else', function () {
    [
      ["O'Brien's corner", "'O''Brien''s corner'"],
      ['Juice "D\'Artagnan" 1 l', "'Juice \"D''Artagnan\" 1 l'"],
      ["''", "''''''"],
      ['a\\b', "'a\\b'"],
      ['', "''"],
      [null, "''"],
      [undefined, "''"],
      [12, "'12'"]
    ].forEach(function (c) {
      assert.equal(MK.sql.str(c[0]), c[1], String(c[0]));
    });
  });

  test('a search text matches itself: wildcards and the escape character are escaped', function () {
    [
      ['milk', "'%milk%' escape '\\'"],
      ['50%_off', "'%50\\%\\_off%' escape '\\'"],
      ["D'Art", "'%D''Art%' escape '\\'"],
      ['a\\b', "'%a\\\\b%' escape '\\'"],
      ['', "'%%' escape '\\'"]
    ].forEach(function (c) {
      assert.equal(MK.sql.likeContains(c[0]), c[1], c[0]);
    });
  });

  test('lists are literals joined by commas', function () {
    assert.equal(MK.sql.list(['1', "D'Art", 3]), "'1', 'D''Art', '3'");
    assert.equal(MK.sql.list([]), '');
  });

  // A widget's statement goes out as the bridge wove it, under the overrides of its part.
  var widgets = 0;
  function sendFor(stmt, def) {
    var w = { id: 'woven' + ++widgets, el: null, sql: function () { return stmt; }, render: function () {} };
    Object.keys(def || {}).forEach(function (k) { w[k] = def[k]; });
    MK.widget(w);
    MK.reload(w.id);
    return w.id;
  }

  test('a statement runs as the bridge wove it, under its own overrides unless unfiltered', function () {
    var asked = [];
    stub(yvDataBridge, 'WeaveStmt', function (stmt, overrides) {
      asked.push([stmt, overrides]);
      return stmt.replace('{from}', 'FigStoreDays');
    });
    var template = 'select {m:rev} from {from} where ({page})';
    var period = { Table: 'period', Stmt: 'doc_dt_date', Data: ['2024-01-01', '2024-01-31'], Range: true };
    sendFor(template, { parts: function () { return [{ part: 'main', overrides: [period] }]; } });
    sendFor('select count(*) from SrvImport', { filtered: false,
      parts: function () { return [{ part: 'main', overrides: [period] }]; } });
    assert.deepEqual(asked, [[template, [period]], ['select count(*) from SrvImport', []]]);
    assert.deepEqual(yvDataBridge.sent(), ['select {m:rev} from FigStoreDays where ({page})',
      'select count(*) from SrvImport']);
  });

  test('a statement the bridge cannot weave is its widget\'s error, and nothing is sent', function () {
    stub(yvDataBridge, 'WeaveStmt', function () { return ''; });
    var errors = marlekErrors.length;
    var id = sendFor('select {m:profit} from {from} where ({page})');
    assert.deepEqual(yvDataBridge.sent(), []);
    assert.equal(marlekErrors.length, errors + 1);
    assert.equal(marlekErrors[errors], id + ': ' + MK.t('stmtNotWoven'));
    assert.ok(marlekPending().indexOf(id) < 0, 'the page does not wait for it');
  });

  test('the library\'s own lookups run as they are written', function () {
    var stmt = 'select str_s_name from Stores where (str_id_strid in (\'1\'))';
    yvDataBridge.answer(stmt, [['Main']]);
    assert.deepEqual(MK.runSync(stmt), [['Main']]);
    assert.deepEqual(yvDataBridge.sent(), [stmt]);
  });

  test('texts of answers arrive as UTF-8 bytes and are decoded once each', function () {
    var bytes = unescape(encodeURIComponent("Магазин «O'Brien»"));
    assert.equal(MK.utf8(bytes), "Магазин «O'Brien»");
    assert.equal(MK.utf8(bytes), "Магазин «O'Brien»", 'the second time');
    assert.equal(MK.utf8('plain'), 'plain');
    assert.equal(MK.utf8('\xff\xfe'), '\xff\xfe', 'bytes that are no UTF-8 stay as they are');
    assert.equal(MK.utf8(42), 42);
    assert.deepEqual(MK.decodeRows([[bytes, 1, null], 'one']), [["Магазин «O'Brien»", 1, null], ['one']]);
    assert.deepEqual(MK.decodeRows(null), []);
  });

  test('markup characters are escaped for the page', function () {
    assert.equal(MK.html('<b title="x">Tom & Jerry\'s</b>'),
      '&lt;b title=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;');
    assert.equal(MK.html(null), '');
    assert.equal(MK.html(0), '0');
  });
})();
