// The pages' statements on either engine: every statement of every report page, woven under each
// kind of filter in the SQLite dialect and run on the session database, and woven in the server's
// dialect and run as a reader of the session's schema on a throwaway PostgreSQL server holding a
// copy of the same rows, gives the same answer; so do the library's look-ups of the schema and the
// figures' status.
#include "creportpagetest.h"
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "query/cfiguretables.h"
#include "support/ctestpgcluster.h"
#include "support/ctestpgsessioncopy.h"
#include "support/pagestatements.h"

#include <QRegularExpression>
#include <QtTest>

using namespace pagestatements;

class tst_PgDialect : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesAgree_data();
    void pagesAgree();
    void receiptsInEveryOrder();
    void bucketsAgree_data();
    void bucketsAgree();
    void libraryLookUpsAgree();
    void lookUpsAgree_data();
    void lookUpsAgree();

private:
    bool copySession(const QString &dir, const QString &schema);
    void compare(CPgDB *reader, const QString &preset);
    void compareNow(CPgDB *reader, const QString &preset);
    bool openReader(CPgDB *db, const QString &schema);
    QVariantList statements();
    QStringList woven(const QVariantList &templates, CSqlDialect::Kind kind);

    CTestPgCluster cluster;
    CPgDB admin;
    QString readerPassword;
};

void tst_PgDialect::initTestCase()
{
    setUpSessions();
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    QVERIFY(admin.Open(cluster.Conninfo()));
    readerPassword = CTestPgCluster::NewPassword();
    QVERIFY(admin.ExecStmt(
        QStringLiteral("create role pagereader login password %1").arg(admin.QuoteLiteral(readerPassword))));
    QVERIFY(cluster.AddPassword(QStringLiteral("pagereader"), readerPassword));
    {
        // Receipts of a till without a name: NULLs sort where SQLite puts them.
        CSqliteDB db;
        QVERIFY(db.Open(session + QStringLiteral("/cache.dat"), QString(), false, false));
        QVERIFY(
            db.ExecStmt(QStringLiteral("update Documents set doc_s_wp = null where doc_id_docid % 5 = 0")));
    }
    QVERIFY(copySession(session, QStringLiteral("sess_shops")));
    QVERIFY(copySession(decades, QStringLiteral("sess_decades")));
}

void tst_PgDialect::cleanupTestCase()
{
    tearDown();
}

bool tst_PgDialect::copySession(const QString &dir, const QString &schema)
{
    CSqliteDB sqlite;
    if (!sqlite.Open(dir + QStringLiteral("/cache.dat"), QString(), false, false))
        return false;
    CTestPgSessionCopy copy(&sqlite, &admin);
    if (!copy.Copy(schema)) {
        qWarning() << "tst_PgDialect: the copy failed:" << copy.ErrorString();
        return false;
    }
    CPgSchema made(&admin, schema);
    return copy.Rows() > 0 && made.GrantReader(QStringLiteral("pagereader"), 0);
}

// A reader of the session's schema, as a report reader connects.
bool tst_PgDialect::openReader(CPgDB *db, const QString &schema)
{
    CPgDB::ReadOnly readOnly;
    readOnly.on = true;
    return db->Open(cluster.Conninfo(QStringLiteral("pagereader")) +
                        QStringLiteral(" options='-c search_path=%1'").arg(schema),
                    readOnly);
}

// The statements of every part of the page's widgets as the page writes them now, in the dialect
// the bridge names.
QVariantList tst_PgDialect::statements()
{
    return js(QStringLiteral("marlekStatements(true)")).toList();
}

QStringList tst_PgDialect::woven(const QVariantList &templates, CSqlDialect::Kind kind)
{
    cache->SetDialect(kind);
    QStringList texts;
    for (const QVariant &t : templates) {
        const QVariantMap stmt = t.toMap();
        texts << cache->WeaveStmt(stmt.value(QStringLiteral("stmt")).toString(),
                                  stmt.value(QStringLiteral("overrides")).toList());
    }
    cache->SetDialect(CSqlDialect::SQLite);
    return texts;
}

void tst_PgDialect::pagesAgree_data()
{
    QTest::addColumn<bool>("decadesLong");
    QTest::addColumn<int>("page");
    for (int page = 1; page <= 5; ++page) {
        QTest::addRow("shops p%d", page) << false << page;
        QTest::addRow("since 1970 p%d", page) << true << page;
    }
}

void tst_PgDialect::pagesAgree()
{
    QFETCH(bool, decadesLong);
    QFETCH(int, page);
    cache->CloseWorkingDirectory();
    openSession(decadesLong ? decades : session);
    cache->ResetConstraint();
    load(page);
    // The item search takes part once it has something to look for.
    js(QStringLiteral("var s = document.getElementById('search'); if (s) s.value = '10';"));
    CPgDB reader;
    QVERIFY(openReader(&reader, decadesLong ? QStringLiteral("sess_decades") : QStringLiteral("sess_shops")));
    for (const QString &preset : filterPresets()) {
        compare(&reader, preset);
        if (QTest::currentTestFailed())
            return;
    }
    // A period with the comparisons the pages offer: the period before, the time chart's overlay,
    // like-for-like stores.
    setFilters(cache, QStringLiteral("store"),
               [this](const QString &key) { return js(QStringLiteral("MK.dims.%1.stmt").arg(key)); });
    js(QStringLiteral(
        "var c = MK.calendar(); var to = c.last, from = MK.time.fromDayNumber(MK.time.dayNumber(to) - 6);"
        "yvDataBridge.SetConstraint(MK.period.constraint({ from: from, to: to }));"
        "MK.options.set('timeline.overlay', 'prev'); MK.options.set('compare.lfl', true);"));
    QVERIFY(js(QStringLiteral("marlekStatements(true).length > marlekStatements().length")).toBool() ||
            page > 1);
    compareNow(&reader, QStringLiteral("period, compared"));
    js(QStringLiteral("MK.options.set('timeline.overlay', null); MK.options.set('compare.lfl', false);"));
    if (QTest::currentTestFailed())
        return;
    // ASCII letters in another case than the item's name, in none of the cases the page tries
    // itself, and a quote.
    if (page == 2 && !decadesLong) {
        js(QStringLiteral("document.getElementById('search').value = 'jUICE \"d\\'A';"));
        QVERIFY(js(QStringLiteral("JSON.stringify(marlekStatements())"))
                    .toString()
                    .contains(QLatin1String("d''A")));
        compare(&reader, QString());
        compare(&reader, QStringLiteral("store"));
    }
    cache->ResetConstraint();
}

// Every statement the page asks now under the preset's filters, on either engine.
void tst_PgDialect::compare(CPgDB *reader, const QString &preset)
{
    setFilters(cache, preset,
               [this](const QString &key) { return js(QStringLiteral("MK.dims.%1.stmt").arg(key)); });
    compareNow(reader, preset);
}

// Every statement the page asks under the filters in force, on either engine.
void tst_PgDialect::compareNow(CPgDB *reader, const QString &preset)
{
    static const QRegularExpression sqliteOnly(
        QStringLiteral("strftime\\(|julianday\\(|unixepoch\\(|total\\(|group_concat\\(|sqlite_master|"
                       "'weekday |ifnull\\(|where \\(1\\)| and 1\\)"));
    const QStringList lite = woven(statements(), CSqlDialect::SQLite);
    cache->SetDialect(CSqlDialect::PostgreSQL);
    const QVariantList serverTemplates = statements();
    cache->SetDialect(CSqlDialect::SQLite);
    const QStringList server = woven(serverTemplates, CSqlDialect::PostgreSQL);
    QCOMPARE(server.size(), lite.size());
    QVERIFY(!lite.isEmpty());
    for (int i = 0; i < lite.size(); ++i) {
        const QString context = preset + QLatin1Char('\n') + lite.at(i) + QLatin1Char('\n') + server.at(i);
        QVERIFY2(!lite.at(i).isEmpty() && !server.at(i).isEmpty(), qPrintable(context));
        QVERIFY2(!sqliteOnly.match(server.at(i)).hasMatch(), qPrintable(context));
        QVariantList fromServer;
        QVERIFY2(reader->ExecStmt(server.at(i), &fromServer), qPrintable(reader->LastError() + context));
        const QVariantList fromSqlite = cache->RunWovenStmtSync(lite.at(i));
        QVERIFY2(!preset.isEmpty() || !fromSqlite.isEmpty(), qPrintable(context));
        QString why;
        QVERIFY2(sameRows(fromSqlite, fromServer, &why), qPrintable(why + QLatin1Char('\n') + context));
    }
}

// The receipt list holds a part of the receipts in the order the user chose: the same part on
// either engine, receipts without a till name included.
void tst_PgDialect::receiptsInEveryOrder()
{
    cache->CloseWorkingDirectory();
    openSession(session);
    cache->ResetConstraint();
    load(4);
    CPgDB reader;
    QVERIFY(openReader(&reader, QStringLiteral("sess_shops")));
    QVERIFY(cache
                ->RunWovenStmtSync(
                    QStringLiteral("select count(*) as v_n_c from Documents where doc_s_wp is null"))
                .value(0)
                .toDouble() > 0);
    js(QStringLiteral("var all = window.marlekStatements; window.marlekStatements = function () { return "
                      "all().filter(function (s) { return s.stmt.indexOf(' as num') > 0; }); };"));
    QCOMPARE(statements().size(), 1);
    for (int column = 0; column < 7; ++column)
        for (const bool desc : {false, true}) {
            js(QStringLiteral("MK.options.set('sort.p4.list', { col: %1, desc: %2 })").arg(column).arg(desc));
            compare(&reader, QString());
            compare(&reader, QStringLiteral("store"));
            if (QTest::currentTestFailed())
                return;
        }
}

void tst_PgDialect::bucketsAgree_data()
{
    QTest::addColumn<QString>("unit");
    for (const char *unit : {"day", "week", "month", "year"})
        QTest::newRow(unit) << QString::fromLatin1(unit);
}

// The timeline's buckets of every grain, over decades of days, under each kind of filter.
void tst_PgDialect::bucketsAgree()
{
    QFETCH(QString, unit);
    cache->CloseWorkingDirectory();
    openSession(decades);
    cache->ResetConstraint();
    load(1);
    js(QStringLiteral("window.marlekStatements = function () { return [{ stmt: MK.time.sqlByBucket('%1'), "
                      "overrides: [] }]; };")
           .arg(unit));
    CPgDB reader;
    QVERIFY(openReader(&reader, QStringLiteral("sess_decades")));
    for (const QString &preset : filterPresets()) {
        compare(&reader, preset);
        if (QTest::currentTestFailed())
            break;
    }
    cache->ResetConstraint();
}

// The page library's own look-ups, which run as they are written: the names of the filters'
// values and the values a command line names.
void tst_PgDialect::libraryLookUpsAgree()
{
    cache->CloseWorkingDirectory();
    openSession(session);
    cache->ResetConstraint();
    load(1);
    const QVariantList asked = js(QStringLiteral(R"JS(
        (function () {
          var runs = [], run = MK.runSync;
          MK.runSync = function (stmt) { runs.push(stmt); return run(stmt); };
          ['store', 'cashier', 'workplace', 'item'].forEach(function (key) {
            var some = run('select min(' + MK.dims[key].stmt + '), max(' + MK.dims[key].stmt + ') from ' +
              'Transactions join Documents on doc_id_docid = tas_id_docid')[0];
            MK.dims[key].labels(some);
            ['Anything', some[0], "O'Brien's corner", '1'].forEach(function (text) {
              MK.runOptions.apply({ filters: [[key, text]] });
            });
          });
          MK.runSync = run;
          return runs;
        })())JS"))
                                   .toList();
    cache->ResetConstraint();
    QVERIFY(asked.size() >= 12);
    CPgDB reader;
    QVERIFY(openReader(&reader, QStringLiteral("sess_shops")));
    for (const QVariant &stmt : asked) {
        QVariantList fromServer;
        QVERIFY2(reader.ExecStmt(stmt.toString(), &fromServer),
                 qPrintable(reader.LastError() + stmt.toString()));
        QString why;
        QVERIFY2(sameRows(cache->RunWovenStmtSync(stmt.toString()), fromServer, &why),
                 qPrintable(why + QLatin1Char('\n') + stmt.toString()));
    }
}

void tst_PgDialect::lookUpsAgree_data()
{
    QTest::addColumn<QString>("lookUp");
    QTest::newRow("left-out records kept") << "'select ' + d.hasTable('SrvLeftOut') + ' as v_n_t, ' + "
                                              "d.hasColumn('SrvLeftOut', 'slo_n_sum') + ' as v_n_c'";
    QTest::newRow("a table and a column that are not there")
        << "'select ' + d.hasTable('NoSuchTable') + ' as v_n_t, ' + d.hasColumn('Stores', 'str_n_none') + ' "
           "as "
           "v_n_c'";
    QTest::newRow("days and weeks of the calendar")
        << "'select cld_dt_date, ' + d.weekday('cld_dt_date') + ' as wd, ' + d.week('cld_dt_date') + ' as wk "
           "from Calendar'";
}

// The library's own look-ups of the schema, and the dialect's forms over every day of the
// calendar (back to 1970), and the figures' status read on either engine.
void tst_PgDialect::lookUpsAgree()
{
    QFETCH(QString, lookUp);
    cache->CloseWorkingDirectory();
    openSession(decades);
    load(1);
    const QString lite = js(QStringLiteral("var d = MK.sql.dialects.sqlite; ") + lookUp).toString();
    const QString server = js(QStringLiteral("var d = MK.sql.dialects.postgresql; ") + lookUp).toString();
    CPgDB reader;
    QVERIFY(openReader(&reader, QStringLiteral("sess_decades")));
    QVariantList fromServer;
    QVERIFY2(reader.ExecStmt(server, &fromServer), qPrintable(reader.LastError() + server));
    QString why;
    QVERIFY2(sameRows(cache->RunWovenStmtSync(lite), fromServer, &why), qPrintable(why + server));

    CSqliteDB sqlite;
    QVERIFY(sqlite.Open(decades + QStringLiteral("/cache.dat"), QString(), true, false));
    const CFigureTables::Status local = CFigureTables::ReadStatus(sqlite);
    const CFigureTables::Status remote = CFigureTables::ReadStatus(
        [&reader](const QString &stmt, QVariantList *rows) { return reader.ExecStmt(stmt, rows); },
        CSqlDialect(CSqlDialect::PostgreSQL));
    QVERIFY(!local.marks.isEmpty());
    QCOMPARE(remote.marks, local.marks);
    QCOMPARE(remote.calendarCovers, local.calendarCovers);
}

QTEST_MAIN(tst_PgDialect)
#include "tst_pgdialect.moc"
