// Values in statement text (the bridge has no bound parameters), the filter marker a statement
// carries, and the texts of answers as they arrive from the bridge.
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

  // Statements the page sends for a widget: exactly one "where (" where the filters go.
  var widgets = 0;
  function sendFor(stmt, filtered) {
    var id = 'marker' + ++widgets;
    MK.widget({ id: id, el: null, filtered: filtered, sql: function () { return stmt; }, render: function () {} });
    MK.reload(id);
  }

  test('a filtered statement carries exactly one marker', function () {
    var good = 'select count(*) from Documents where (1) and doc_n_type = 1';
    sendFor(good);
    assert.deepEqual(yvDataBridge.sent(), [good]);
    [
      'select count(*) from Documents',
      'select 1 from Documents where (1) union select 1 from Documents where (1)',
      'select count(*) from Documents WHERE (1)'
    ].forEach(function (stmt) {
      assert.throws(function () { sendFor(stmt); }, /filter markers/, stmt);
    });
    assert.equal(yvDataBridge.sent().length, 1, 'no statement with a wrong marker is sent');
  });

  test('a statement the filters do not apply to carries none, in any case of letters', function () {
    sendFor('select count(*) from Stores', false);
    assert.equal(MK.runSync("select str_s_name from Stores WHERE str_id_strid in ('1')").length, 0);
    ['select 1 from Stores where (1)', 'select 1 from Stores WHERE (1)', 'select 1 from Stores Where (1)']
      .forEach(function (stmt) {
        assert.throws(function () { MK.runSync(stmt); }, /filter markers/, stmt);
        assert.throws(function () { sendFor(stmt, false); }, /filter markers/, stmt);
      });
    assert.equal(yvDataBridge.sent().length, 2);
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
