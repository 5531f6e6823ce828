/*
 * Exposes a real CYvCache to a script page as window.yvDataBridge and checks the values that cross
 * between C++ and JavaScript in both directions. initTestCase builds a four-row SQLite table,
 * opens its working directory and loads the page; later tests evaluate a page function or a bridge
 * slot and compare the text that comes back, or ask the cache directly. One cache and one page
 * serve the whole run, so filters, undo history, dialect and last page carry over from test to
 * test. Tests that set constraints therefore end with a reset, and the dialect is put back after
 * use.
 */
#include "db/csqlitedb.h"
#include "session/cyvcache.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

namespace
{
// The page's side of the tests: each check returns "ok" or what it found instead.
const char kPage[] = R"JS(<html><head><script>
var answers = [];
var bridge = window.yvDataBridge;
bridge.StmtSolved.connect(function (signature, rows) { answers.push({signature: signature, rows: rows}); });

function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }
function all(list, test) { for (var i = 0; i < list.length; ++i) if (!test(list[i])) return false; return true; }

function checkShapes() {
  var numbers = bridge.RunSqlStmtSync("select doc_n_sum from doc order by doc_n_sum");
  if (!Array.isArray(numbers) || numbers.length !== 4 || !all(numbers, function (v) { return typeof v === "number"; }))
    return "numbers: " + JSON.stringify(numbers);
  var texts = bridge.RunSqlStmt("select str_s_name from doc order by str_s_name");
  if (!same(texts, ["a", "b", "c", "d"])) return "texts: " + JSON.stringify(texts);
  var pairs = bridge.RunSqlStmtSync("select doc_id_strid, doc_n_sum from doc order by doc_id_strid");
  if (!same(pairs, [["1", 10.5], ["2", 20], ["3", 30], ["4", 40]])) return "pairs: " + JSON.stringify(pairs);
  var failed = bridge.RunSqlStmtSync("select nothing from nowhere");
  if (!Array.isArray(failed) || failed.length !== 0) return "failed: " + JSON.stringify(failed);
  return "ok";
}

var total = "select sum(doc_n_sum) as s_n_total from doc where (1 = 1)";
function checkConstraints() {
  if (bridge.CanUndoConstraint()) return "undo on a fresh session";
  if (!same(bridge.GetConstraint("doc", "doc_id_strid"), [])) return "constraint before set";
  bridge.SetConstraint({Table: "doc", Stmt: "doc_id_strid", Data: ["1", "2"], Label: "two"});
  if (!same(bridge.GetConstraint("doc", "doc_id_strid"), ["1", "2"])) return "get after set";
  if (!same(bridge.RunSqlStmtSync(total), [30.5])) return "filtered: " + JSON.stringify(bridge.RunSqlStmtSync(total));
  if (!bridge.CanUndoConstraint()) return "no undo after set";
  bridge.UndoLastConstraint();
  if (!same(bridge.RunSqlStmtSync(total), [100.5])) return "after undo";
  bridge.SetConstraint({Table: "doc", Stmt: "doc_id_strid", Data: ["3"]});
  bridge.ResetConstraint("doc");           // column defaults to the empty text: no match
  if (!same(bridge.RunSqlStmtSync(total), [30])) return "one-argument reset removed the constraint";
  bridge.ResetConstraint("doc", "doc_id_strid");
  if (!same(bridge.RunSqlStmtSync(total), [100.5])) return "two-argument reset";
  bridge.SetConstraint({Table: "doc", Stmt: "doc_id_strid", Data: ["4"]});
  bridge.ResetConstraint();
  if (bridge.CanUndoConstraint() || !same(bridge.RunSqlStmtSync(total), [100.5])) return "reset of everything";
  return "ok";
}

var asyncStmt = "select doc_id_strid, doc_n_sum from doc where (doc_n_sum > 15) order by doc_id_strid";
function startAsync() {
  bridge.SetConstraint({Table: "doc", Stmt: "str_s_name", Data: ["b", "c", "d"]});
  var queued = [bridge.RunSqlStmtAsync(7, asyncStmt), bridge.RunSqlStmtAsync(null, asyncStmt),
                bridge.RunSqlStmtAsync("bad", "select nothing from nowhere"),
                bridge.RunSqlStmtAsync({id: "x"}, "select count(*) from doc where (1)")];
  bridge.SetConstraint({Table: "doc", Stmt: "str_s_name", Data: ["b", "c", "d"]}); // switched off again
  return same(queued, [true, true, true, true]) ? "ok" : JSON.stringify(queued);
}

function checkAsync() {
  if (answers.length !== 2) return "answers: " + JSON.stringify(answers);
  var byNumber = answers.filter(function (a) { return a.signature === 7; });
  var byObject = answers.filter(function (a) { return typeof a.signature === "object" && a.signature.id === "x"; });
  if (byNumber.length !== 1 || byObject.length !== 1) return "signatures: " + JSON.stringify(answers);
  bridge.SetConstraint({Table: "doc", Stmt: "str_s_name", Data: ["b", "c", "d"]});
  var sync = bridge.RunSqlStmtSync(asyncStmt);
  bridge.ResetConstraint();
  if (!same(byNumber[0].rows, sync) || !same(sync, [["2", 20], ["3", 30], ["4", 40]]))
    return "async " + JSON.stringify(byNumber[0].rows) + " sync " + JSON.stringify(sync);
  if (!same(byObject[0].rows, ["3"])) return "object signature rows: " + JSON.stringify(byObject[0].rows);
  return "ok";
}
</script></head><body>bridge test</body></html>)JS";
} // namespace

// Qt Test runs the slots in the order declared, and that order matters: checkConstraints() starts
// by expecting a session with nothing to undo, so no slot before constraintSlots() may leave a
// constraint set.
class tst_Bridge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resultShapes();
    void constraintSlots();
    void asynchronousAnswersMatchSynchronous();
    void changePage_data();
    void changePage();
    void constraintValuesMustBeSavable_data();
    void constraintValuesMustBeSavable();
    void dateTimesSurviveReopening_data();
    void dateTimesSurviveReopening();
    void dialectNamedToScript();
    void cleanupTestCase();

private:
    // Brings a script result back as text. The page's checks return "ok" or a description of the
    // mismatch, so comparing with "ok" prints that description when a test fails.
    QString run(const QString &script) { return page.mainFrame()->evaluateJavaScript(script).toString(); }

    // Members are destroyed in reverse order: the page goes first, while the cache it has in its
    // window still exists, and the directory is removed last, after the cache that has files open
    // in it.
    QTemporaryDir dir;
    CYvCache cache;
    QWebPage page;
};

void tst_Bridge::initTestCase()
{
    const QString wd = dir.filePath(QStringLiteral("00001"));
    QVERIFY(cache.CreateWorkingDirectory(wd, QString(), QStringLiteral("bridge")));
    {
        // The inner scope ends this connection before the cache opens the same directory below.
        CSqliteDB db;
        QVERIFY(db.Open(wd + QStringLiteral("/cache.dat"), QString(), false, false));
        // The page's expected numbers come from these rows: the sums add up to 100.5, ids 1 and 2
        // give 30.5, and three rows exceed 15. The id column is text, so scripts get "1", while
        // the real column gives the number 10.5.
        QVERIFY(db.ExecStmt(QStringLiteral(
            "create table doc (doc_id_strid text, doc_n_sum real, str_s_name text);"
            "insert into doc values ('1', 10.5, 'a'), ('2', 20, 'b'), ('3', 30, 'c'), ('4', 40, 'd');")));
    }
    QVERIFY(cache.OpenWorkingDirectory(wd, QString(), false, false));
    // WebKit clears the window object for a new document before its scripts run, so the bridge has
    // to be added from this signal. It must be connected before setHtml(), because the page's
    // first script reads window.yvDataBridge at once.
    connect(page.mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, [this] {
        page.mainFrame()->addToJavaScriptWindowObject(QStringLiteral("yvDataBridge"), &cache);
    });
    // Created before setHtml(), otherwise a load that finishes inside that call would go
    // unrecorded.
    QSignalSpy loaded(&page, &QWebPage::loadFinished);
    page.mainFrame()->setHtml(QString::fromUtf8(kPage), QUrl(QStringLiteral("file:///p1.html")));
    QVERIFY(loaded.count() > 0 || loaded.wait(10000)); // setHtml may finish at once
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
    // Shows that the page's script found the bridge and that its slots are callable; without this,
    // the later tests would fail with less telling texts.
    QCOMPARE(run(QStringLiteral("typeof bridge.RunSqlStmtAsync")), QStringLiteral("function"));
}

// A one-column result arrives as a flat array and a two-column result as an array of rows, while a
// failing statement gives an empty array rather than null.
void tst_Bridge::resultShapes()
{
    QCOMPARE(run(QStringLiteral("checkShapes()")), QStringLiteral("ok"));
}

// Follows the filtered total through the slots: 100.5 falls to 30.5 with ids 1 and 2 and returns
// on undo, then id 3 gives 30 until a reset names both table and column.
void tst_Bridge::constraintSlots()
{
    QCOMPARE(run(QStringLiteral("checkConstraints()")), QStringLiteral("ok"));
}

// The filter on b, c and d is in force while the statements are queued and is switched off right
// after, by setting the same constraint again. The count must still be 3, not 4, so the filters of
// the moment of the call apply. The null signature and the failing statement bring no answer,
// which leaves two of four.
void tst_Bridge::asynchronousAnswersMatchSynchronous()
{
    QCOMPARE(run(QStringLiteral("startAsync()")), QStringLiteral("ok"));
    // The macro keeps the event loop running between tries, so the answers can be delivered to the
    // page's handler.
    QTRY_COMPARE_WITH_TIMEOUT(run(QStringLiteral("answers.length")).toInt(), 2, 20000);
    QTest::qWait(200); // room for any answer that should not come
    QCOMPARE(run(QStringLiteral("checkAsync()")), QStringLiteral("ok"));
}

void tst_Bridge::changePage_data()
{
    // The argument is JavaScript source pasted between the parentheses of the call, so a string
    // row carries its own quotes.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<int>("signalled");
    QTest::addColumn<int>("lastPage");
    QTest::newRow("number") << "3" << true << 3 << 3;
    QTest::newRow("numeric string") << "'5'" << true << 5 << 5;
    QTest::newRow("zero keeps the last page") << "0" << true << 0 << 1;
    QTest::newRow("negative keeps the last page") << "-2" << true << -2 << 1;
    QTest::newRow("not a number") << "'abc'" << false << 0 << 1;
}

void tst_Bridge::changePage()
{
    QFETCH(QString, argument);
    QFETCH(bool, emitted);
    // Each row starts from page 1. Zero and negative numbers are signalled but must leave this 1
    // in place, and 'abc' must do neither.
    cache.info[CYvCache::InfoLastPage] = 1;
    QSignalSpy changed(&cache, &CYvCache::ChangePageSignal);
    run(QStringLiteral("bridge.ChangePage(") + argument + QStringLiteral(")"));
    QCOMPARE(changed.count(), emitted ? 1 : 0);
    // Without an emission the spy holds no entry to read.
    if (emitted)
        QTEST(changed.at(0).at(0).toInt(), "signalled");
    QTEST(cache.info.value(CYvCache::InfoLastPage).toInt(), "lastPage");
}

void tst_Bridge::constraintValuesMustBeSavable_data()
{
    // The data column is JavaScript source too; objects such as the bridge or a page element are
    // to be refused at whatever depth they sit.
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("kept");
    QTest::newRow("texts, numbers, booleans, null") << "['a', 1, 2.5, true, null]" << true;
    QTest::newRow("nested lists and maps") << "[{k: ['x', {n: 1}]}, []]" << true;
    QTest::newRow("the bridge itself") << "yvDataBridge" << false;
    QTest::newRow("the bridge inside a list") << "['a', yvDataBridge]" << false;
    QTest::newRow("an element inside a map") << "[{el: document.body}]" << false;
    QTest::newRow("a date") << "[new Date(0), new Date(Date.UTC(2024, 0, 15, 10, 30, 0, 250))]" << true;
}

// A value the control file cannot save is refused with a warning; whatever is kept is saved and
// reads back with the whole history.
void tst_Bridge::constraintValuesMustBeSavable()
{
    QFETCH(QString, data);
    QFETCH(bool, kept);
    run(QStringLiteral("bridge.ResetConstraint()"));
    // A constraint known to be storable goes in first, so the test can tell that a refusal, or the
    // trip through the file, leaves its neighbour alone.
    run(QStringLiteral("bridge.SetConstraint({Table: 'doc', Stmt: 'str_s_name', Data: ['a']})"));
    // Also an assertion: Qt Test fails the row if the announced warning does not appear.
    if (!kept)
        QTest::ignoreMessage(
            QtWarningMsg, "CYvCache::SetConstraint(): refused a constraint with a value that can't be saved");
    run(QStringLiteral("bridge.SetConstraint({Table: 'doc', Stmt: 'doc_id_strid', Data: %1})").arg(data));
    QCOMPARE(cache.GetConstraint(QStringLiteral("doc"), QStringLiteral("doc_id_strid")).isEmpty(), !kept);
    // The reset between writing and reading empties the memory, so what the checks below find can
    // have come from the file alone.
    QVERIFY(cache.writeStmtCtrlFile());
    cache.ResetConstraint();
    QVERIFY(cache.readStmtCtrlFile());
    QCOMPARE(cache.GetConstraint(QStringLiteral("doc"), QStringLiteral("str_s_name")), QVariantList{"a"});
    QCOMPARE(cache.GetConstraint(QStringLiteral("doc"), QStringLiteral("doc_id_strid")).isEmpty(), !kept);
    // A kept constraint makes two steps to undo, a refused one leaves a single step. The second
    // call must then do no harm, and both cases end with an empty list.
    cache.UndoLastConstraint();
    cache.UndoLastConstraint();
    QVERIFY(cache.GetConstraint(QStringLiteral("doc"), QStringLiteral("str_s_name")).isEmpty());
    run(QStringLiteral("bridge.ResetConstraint()"));
}

void tst_Bridge::dateTimesSurviveReopening_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("kept");
    const QDate day(2024, 1, 21);
    // Close to midnight and with milliseconds: a shifted zone would change the day and a dropped
    // fraction would make the values unequal.
    const QTime time(23, 59, 58, 123);
    QTest::newRow("UTC") << QVariant(QDateTime(day, time, Qt::UTC)) << true;
    QTest::newRow("local time") << QVariant(QDateTime(day, time, Qt::LocalTime)) << true;
    QTest::newRow("date") << QVariant(day) << true;
    QTest::newRow("time") << QVariant(time) << true;
    QTest::newRow("in a range with a text")
        << QVariant(QVariantList{QStringLiteral("2024-01-01"), QDateTime(day, time, Qt::UTC)}) << true;
    // The file's format keeps the clock time but not the offset: it would come back another moment.
    QTest::newRow("offset from UTC") << QVariant(QDateTime(day, time, Qt::OffsetFromUTC, 3 * 3600)) << false;
}

// A date-time among the values is kept, saved with the session, and equal after it is opened
// again; one the file cannot give back equal is refused, and the filters in force stay.
void tst_Bridge::dateTimesSurviveReopening()
{
    QFETCH(QVariant, value);
    QFETCH(bool, kept);
    // A row holds either one value or a whole list; a single value is wrapped, since Data is a
    // list.
    const QVariantList data =
        value.userType() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    if (!kept)
        QTest::ignoreMessage(
            QtWarningMsg, "CYvCache::SetConstraint(): refused a constraint with a value that can't be saved");
    cache.SetConstraint({{QStringLiteral("Table"), QStringLiteral("doc")},
                         {QStringLiteral("Stmt"), QStringLiteral("day")},
                         {QStringLiteral("Data"), data}});
    const QVariantList expected = kept ? data : QVariantList();
    // Checked once before closing and again after reopening, which separates a refusal by
    // SetConstraint() from a loss in the file.
    QCOMPARE(cache.GetConstraint(QStringLiteral("doc"), QStringLiteral("day")), expected);
    // Taken while the directory is open, because the path is needed again after closing.
    const QString wd = cache.WorkingDirectory();
    cache.CloseWorkingDirectory();
    QVERIFY(cache.OpenWorkingDirectory(wd, QString(), false, false));
    QCOMPARE(cache.GetConstraint(QStringLiteral("doc"), QStringLiteral("day")), expected);
    cache.ResetConstraint();
}

// The page library reads which engine it writes for; the filters are woven in that engine's form.
void tst_Bridge::dialectNamedToScript()
{
    const QString stmt = QStringLiteral("select 1 from doc where (true)");
    const QString weekday = QStringLiteral("strftime('%w', doc_dt_date)");
    // Table is just half of the constraint's identity here; the text woven into the statement
    // comes from Stmt.
    cache.SetConstraint({{QStringLiteral("Table"), QStringLiteral("weekday")},
                         {QStringLiteral("Stmt"), weekday},
                         {QStringLiteral("Data"), QVariantList{QStringLiteral("1")}}});
    QCOMPARE(run(QStringLiteral("bridge.dialect")), QStringLiteral("sqlite"));
    QCOMPARE(cache.WeaveStmt(stmt, {}),
             QStringLiteral("select 1 from doc where (((%1 = '1')) and true)").arg(weekday));
    cache.SetDialect(CSqlDialect::PostgreSQL);
    // The script's assignment must have no effect: the property still reads as the dialect set
    // from C++.
    QCOMPARE(run(QStringLiteral("bridge.dialect = 'sqlite'; bridge.dialect")), QStringLiteral("postgresql"));
    // The constraint set in SQLite's form is not set again; the same entry is now woven with the
    // weekday expression that CSqlDialect itself gives for PostgreSQL.
    QCOMPARE(cache.WeaveStmt(stmt, {}),
             QStringLiteral("select 1 from doc where (((%1 = '1')) and true)")
                 .arg(CSqlDialect(CSqlDialect::PostgreSQL).Weekday(QStringLiteral("doc_dt_date"))));
    cache.SetDialect(CSqlDialect::SQLite);
    cache.ResetConstraint();
    QCOMPARE(run(QStringLiteral("bridge.dialect")), QStringLiteral("sqlite"));
}

void tst_Bridge::cleanupTestCase()
{
    // Closes the files before the temporary directory is removed with the test object.
    cache.CloseWorkingDirectory();
}

// Creates the QApplication that QWebPage needs. The moc output is included below because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_Bridge)
#include "tst_bridge.moc"
