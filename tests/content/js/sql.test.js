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

  // What the engines write differently, in each dialect.
  test('each engine\'s form of the constructs that differ', function () {
    var lite = MK.sql.dialects.sqlite, pg = MK.sql.dialects.postgresql;
    [
      [lite.weekday('d'), "strftime('%w', d)"],
      [pg.weekday('d'), 'cast(cast(extract(dow from cast(d as date)) as integer) as text)'],
      [lite.week('d'), "date(d, '-6 days', 'weekday 1')"],
      [pg.week('d'), "to_char(cast(d as date) - cast(extract(isodow from cast(d as date)) as integer) + 1, 'YYYY-MM-DD')"],
      [lite.sumOrZero('x'), 'total(x)'],
      [pg.sumOrZero('x'), 'cast(coalesce(sum(x), 0) as double precision)'],
      [lite.joined("a || ':' || b", 'a'), "group_concat(a || ':' || b)"],
      [pg.joined("a || ':' || b", 'a'), "string_agg(cast(a || ':' || b as text), ',' order by a)"],
      [pg.joined('a'), "string_agg(cast(a as text), ',')"],
      [lite.seconds('t'), 'unixepoch(t)'],
      [pg.seconds('t'), 'floor(extract(epoch from cast(t as timestamp)))'],
      [lite.hasTable("Srv'X"), "(select count(*) from sqlite_master where type = 'table' and name = 'Srv''X')"],
      [pg.hasTable('SrvLeftOut'), '(select count(*) from information_schema.tables where table_schema = ' +
        "current_schema() and table_name = 'srvleftout')"],
      [lite.hasColumn('SrvLeftOut', 'slo_n_sum'), "(select count(*) from sqlite_master where type = 'table' and " +
        "name = 'SrvLeftOut' and instr(sql, 'slo_n_sum ') > 0)"],
      [pg.hasColumn('SrvLeftOut', 'slo_n_sum'), '(select count(*) from information_schema.columns where ' +
        "table_schema = current_schema() and table_name = 'srvleftout' and column_name = 'slo_n_sum')"]
    ].forEach(function (c) { assert.equal(c[0], c[1]); });
  });

  test('a search matches ASCII letters in any case on either engine, and only as a text', function () {
    assert.equal(MK.sql.dialects.sqlite.contains('itm_s_name', "Milk 5%"), "itm_s_name like '%Milk 5\\%%' escape '\\'");
    assert.equal(MK.sql.dialects.postgresql.contains('itm_s_name', "Milk D'Ar_t"),
      "translate(itm_s_name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') like " +
      "'%milk d''ar\\_t%' escape '\\'");
    // Other letters keep their case: the page asks for their usual cases itself.
    assert.equal(MK.sql.dialects.postgresql.contains('c', 'Ёлка'),
      "translate(c, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') like '%Ёлка%' escape '\\'");
  });

  test('the helpers write in the dialect the bridge names, SQLite when it names none it knows', function () {
    [[undefined, 'sqlite'], ['sqlite', 'sqlite'], ['postgresql', 'postgresql'], ['oracle', 'sqlite'],
      ['toString', 'sqlite']].forEach(function (c) {
      stub(yvDataBridge, 'dialect', c[0]);
      assert.equal(MK.sql.dialect(), c[1], String(c[0]));
      assert.equal(MK.sql.weekday('doc_dt_date'), MK.sql.dialects[c[1]].weekday('doc_dt_date'));
      assert.equal(MK.time.expr('week'), MK.sql.dialects[c[1]].week('doc_dt_date'));
      assert.ok(MK.time.sqlByBucket('week').indexOf(MK.sql.dialects[c[1]].week('doc_dt_date')) > 0);
    });
  });

  test('the filters\' column expressions keep SQLite\'s form on a server session', function () {
    stub(yvDataBridge, 'dialect', 'postgresql');
    assert.equal(MK.dims.weekday.stmt, "strftime('%w', doc_dt_date)");
    assert.equal(MK.dims.slot.stmt, "strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2)");
    assert.equal(MK.dims.week.stmt, "date(doc_dt_date, '-6 days', 'weekday 1')");
    assert.equal(MK.dims.month.stmt, 'substr(doc_dt_date, 1, 7)');
  });

  test('the left-out records kept are looked up in the session\'s own catalogue', function () {
    stub(yvDataBridge, 'dialect', 'postgresql');
    yvDataBridge.answer('information_schema.columns', [[1, 1]]);
    var kept = MK.leftOutKept();
    assert.ok(kept.counts && kept.sums);
    assert.ok(yvDataBridge.sent()[0].indexOf("table_name = 'srvleftout'") > 0, yvDataBridge.sent()[0]);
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
