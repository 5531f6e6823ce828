// The figures the import keeps beside the item lines: every statement of every report page gives
// the same rows whether it reads the figures or the item lines, under each kind of filter, on
// awkward receipts imported in several runs and on a generated year imported in two halves and
// once more; a session imported before the figures existed is read from the item lines and gets
// its figures whole on its next import, one imported before the figures over the whole period
// existed is read from the figures per day until then, and one imported before the figures per
// day, store and hour existed is read from FigReceipts until then; a store's rows read day by day
// miss no day the calendar lacks.
#include "import/reportfixture.h"
#include "session/cyvcache.h"
#include "support/pagestatements.h"
#include "support/pagetemplates.h"
#include "tests/support/testlog.h"
#include "web/yvanalysisview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <algorithm>

using namespace pagestatements;

namespace
{

// Returns the program's exit code, or -1 if it did not start, crashed or ran longer than five
// minutes, so a caller need only compare with 0. Its output and errors go to the null device.
int runCli(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"), args);
    if (!process.waitForFinished(300000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Repeated calls with the same session add to it. The create option is passed each time, so the
// program has to accept it for a session that already exists.
bool import(const QString &session, const QString &reports)
{
    return runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                   QStringLiteral("Figures"), QStringLiteral("--no-pace"), session, reports}) == 0;
}

// Changes the session's database file directly, behind the back of the application. The tests use
// it before they open that session in the view.
bool sql(const QString &session, const QString &statements)
{
    return runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"),
                   session + QStringLiteral("/cache.dat"), statements}) == 0;
}

// Receipts that test the sums: returns, a receipt of returns only, weighed goods, an item twice
// in one receipt, a receipt without item lines, a store without a bar in its field, a cashier
// without a name, and an item line that arrives with a later import for a receipt of an earlier
// one.
bool writeTrickyReports(const QString &first, const QString &second)
{
    using namespace fixture;
    QStringList a = receipt(1, 1, 3);
    Line giveBack = item(10, 2, QStringLiteral("101"));
    // A receipt with this line alone, so its total in the item lines is negative.
    giveBack.type = 12;
    giveBack.sum = QStringLiteral("-10,50");
    Line weighed = item(20, 3, QStringLiteral("102"), QStringLiteral("18:31:00"));
    weighed.qty = QStringLiteral("0,755");
    weighed.sum = QStringLiteral("7,93");
    Line nameless = close(21, 3, QStringLiteral("7,93"), QStringLiteral("18:32:00"));
    // The bar is kept and nothing follows it: the cashier has a number but an empty name.
    nameless.cashier = QStringLiteral("9|");
    nameless.till = 3;
    a << open(9, 2).text() << giveBack.text() << close(11, 2, QStringLiteral("10,50")).text()
      << open(19, 3, QStringLiteral("18:30:00")).text() << weighed.text() << nameless.text()
      << open(30, 4).text() << close(31, 4).text();
    QStringList b = receipt(40, 5, 2);
    // Goes in before the receipt's last line, so that it does not trail behind the end of the
    // receipt.
    b.insert(b.size() - 1, item(44, 5, QStringLiteral("100")).text()); // the same item twice
    // Runs before the late line and the receipt of the next day are added, so these keep the store
    // as the fixture writes it and the second report holds both spellings.
    for (QString &line : b)
        line.replace(QStringLiteral("7|Главный"), QStringLiteral("Склад"));
    // Belongs to receipt 1, which is in the first report; the two reports lie in separate
    // directories so that they can be imported one after the other.
    Line late = item(50, 1, QStringLiteral("103"));
    b << late.text();
    Line nextDay = item(61, 6, QStringLiteral("100"), QStringLiteral("20:01:00"));
    nextDay.date = QStringLiteral("06.01.2012");
    Line nextOpen = open(60, 6, QStringLiteral("20:00:00")),
         nextClose = close(62, 6, QStringLiteral("21,00"), QStringLiteral("20:02:00"));
    // All three lines of receipt 6 must carry the same date, or the receipt would be spread over
    // two days.
    nextOpen.date = nextClose.date = nextDay.date;
    b << nextOpen.text() << nextDay.text() << nextClose.text();
    return QDir().mkpath(first) && QDir().mkpath(second) &&
           writeReport(first + QStringLiteral("/7_a.txt"), a) &&
           writeReport(second + QStringLiteral("/7_b.txt"), b);
}

// Splits the generated reports (named <store>_<yyyyMMdd>.txt) at a day into two directories.
bool splitReports(const QString &all, const QString &early, const QString &late, const QString &day)
{
    QDir dir(all);
    if (!QDir().mkpath(early) || !QDir().mkpath(late))
        return false;
    for (const QString &name : dir.entryList(QDir::Files)) {
        // Compares the rest of the name, extension included, as text. With the day 20240701,
        // "20240630.txt" is smaller and goes to the early part, while "20240701.txt" is longer
        // than the day it starts with, hence greater, and goes to the late part.
        const bool before = name.section(QLatin1Char('_'), 1) < day;
        // Moves the files, so the source directory is left without them. The list of names was
        // taken before the first move.
        if (!QFile::rename(dir.filePath(name), (before ? early : late) + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

// A page's statement with what the user chooses left out: the text searched for, how many rows a
// list shows and the time a bucket of a timeline spans.
QString choicesLeftOut(QString stmt)
{
    static const QRegularExpression search(
        QStringLiteral("\\{page\\} and \\(.*\\)\\) group by tas_id_itmid")),
        limit(QStringLiteral(" limit \\d+$")), bucket(QStringLiteral("^select .* as bucket, "));
    return stmt.replace(search, QStringLiteral("{page} and (…)) group by tas_id_itmid"))
        .replace(limit, QStringLiteral(" limit …"))
        .replace(bucket, QStringLiteral("select … as bucket, "));
}

} // namespace

class tst_Figures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statementsAgree_data();
    void statementsAgree();
    void templatesAgree_data();
    void templatesAgree();
    void templatesOnEveryRoad();
    void sessionWithoutFiguresReadsLinesUntilImport();
    void sessionWithoutWholePeriodFiguresReadsDaysUntilImport();
    void figuresOfAnOlderProgramAreReadFromLinesUntilImport();
    void sessionWithoutStoreHoursReadsReceiptsUntilImport();
    void sessionWithoutItemFiguresReadsLinesUntilImport();
    void sessionWithoutItemStaffSumsReadsItemStaffUntilImport();
    void chosenReceiptIsSoughtUnderEachFilter_data();
    void chosenReceiptIsSoughtUnderEachFilter();
    void daysOutsideTheCalendarStillCount_data();
    void daysOutsideTheCalendarStillCount();

private:
    bool open(const QString &session);
    bool load(int page);
    QVariant js(const QString &script);
    QStringList templates();
    QStringList statements(bool lines, bool everyPart = false);
    bool reads(const char *table);
    void setFilters(const QString &preset);
    void compareStatements(const QString &preset);

    QTemporaryDir tmp;
    QString tricky, year;
    CYvCache *cache = nullptr;
    QWebView *view = nullptr;
    YVAnalysisView *analysis = nullptr;
};

void tst_Figures::initTestCase()
{
    QVERIFY(tmp.isValid());
    tricky = tmp.filePath(QStringLiteral("tricky"));
    const QString a = tmp.filePath(QStringLiteral("tricky-a")), b = tmp.filePath(QStringLiteral("tricky-b"));
    QVERIFY(writeTrickyReports(a, b));
    QVERIFY(import(tricky, a));
    QVERIFY(import(tricky, b));
    // The first reports once more, after the second: a repeat that added to the figures but not to
    // the item lines would make the two disagree in the tests below.
    QVERIFY(import(tricky, a));

    year = tmp.filePath(QStringLiteral("year"));
    const QString all = tmp.filePath(QStringLiteral("year-all"));
    const QString early = tmp.filePath(QStringLiteral("year-1")),
                  late = tmp.filePath(QStringLiteral("year-2"));
    QCOMPARE(runCli({QStringLiteral("sample"), all, QStringLiteral("--days"), QStringLiteral("365"),
                     QStringLiteral("--stores"), QStringLiteral("1")}),
             0);
    QVERIFY(splitReports(all, early, late, QStringLiteral("20240701")));
    QVERIFY(import(year, early));
    QVERIFY(import(year, late));
    QVERIFY(import(year, early));

    view = new QWebView;
    analysis = new YVAnalysisView(view, qEnvironmentVariable("MARLEK_DATA_DIR"), view);
    // Must be set before the view is shown; the page is then laid out at the size given here
    // without a window appearing on the screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1280, 900);
    view->show();
    cache = new CYvCache;
    analysis->setBridge(cache);
}

void tst_Figures::cleanupTestCase()
{
    // The view goes before the cache, which its analysis was given as the bridge.
    delete view;
    delete cache;
}

bool tst_Figures::open(const QString &session)
{
    // One cache serves all the sessions, so the last one is closed first, and the filters are
    // reset so that none carries over from an earlier test.
    cache->CloseWorkingDirectory();
    if (!cache->OpenWorkingDirectory(session, QString(), false, false))
        return false;
    cache->ResetConstraint();
    return true;
}

QVariant tst_Figures::js(const QString &script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

bool tst_Figures::load(int page)
{
    QSignalSpy finished(view, &QWebView::loadFinished);
    analysis->load(page);
    if (!finished.wait(30000) || !finished.first().first().toBool() || !analysis->waitUntilReady(60000))
        return false;
    // The item search takes part once it has something to look for.
    js(QStringLiteral("var s = document.getElementById('search'); if (s) s.value = '10';"));
    return analysis->isReady();
}

QStringList tst_Figures::templates()
{
    QStringList stmts;
    for (const QVariant &t : js(QStringLiteral("marlekStatements()")).toList())
        stmts << t.toMap().value(QStringLiteral("stmt")).toString();
    return stmts;
}

// The page's statements as the bridge runs them, reading the figures or (lines) the item lines: the
// first of each widget, or those of all its parts.
QStringList tst_Figures::statements(bool lines, bool everyPart)
{
    cache->SetFiguresFromLinesOnly(lines);
    QStringList woven;
    const QString script = QStringLiteral("marlekStatements(%1)").arg(everyPart ? "true" : "false");
    for (const QVariant &t : js(script).toList()) {
        const QVariantMap stmt = t.toMap();
        woven << cache->WeaveStmt(stmt.value(QStringLiteral("stmt")).toString(),
                                  stmt.value(QStringLiteral("overrides")).toList());
    }
    cache->SetFiguresFromLinesOnly(false);
    return woven;
}

// Whether a statement of the page reads the table, as it reads the figures.
bool tst_Figures::reads(const char *table)
{
    return statements(false)
        .join(QLatin1Char('\n'))
        .contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(table))));
}

// Each preset filters on the dimensions it names, with values taken from the session.
void tst_Figures::setFilters(const QString &preset)
{
    pagestatements::setFilters(
        cache, preset, [this](const QString &key) { return js(QStringLiteral("MK.dims.%1.stmt").arg(key)); });
}

void tst_Figures::compareStatements(const QString &preset)
{
    setFilters(preset);
    const QStringList figures = statements(false), lines = statements(true);
    QCOMPARE(figures.size(), lines.size());
    QVERIFY(!figures.isEmpty());
    for (int i = 0; i < figures.size(); ++i) {
        QVERIFY2(!figures.at(i).isEmpty() && !lines.at(i).isEmpty(), qPrintable(preset));
        const QVariantList a = cache->RunWovenStmtSync(figures.at(i)),
                           b = cache->RunWovenStmtSync(lines.at(i));
        QVERIFY2(!preset.isEmpty() || !b.isEmpty(), qPrintable(lines.at(i)));
        QString why;
        QVERIFY2(sameRows(a, b, &why), qPrintable(preset + QStringLiteral(": ") + why + QLatin1Char('\n') +
                                                  figures.at(i) + QLatin1Char('\n') + lines.at(i)));
    }
    if (preset.isEmpty())
        for (const QString &stmt : figures)
            QVERIFY2(!stmt.contains(QLatin1String("Transactions")), qPrintable(stmt));
    // An item alone reads its own rows of the tables of an item alone, never the whole table.
    if (preset == QLatin1String("item"))
        for (const QString &stmt : figures)
            for (const QVariant &step :
                 cache->RunWovenStmtSync(QStringLiteral("explain query plan ") + stmt)) {
                const QString detail = asRow(step).last().toString();
                QVERIFY2(!detail.contains(
                             QRegularExpression(QStringLiteral("^SCAN FigItem(Docs|Hours|Staff)\\b"))),
                         qPrintable(detail + QLatin1Char('\n') + stmt));
            }
}

void tst_Figures::statementsAgree_data()
{
    QTest::addColumn<bool>("generated");
    QTest::addColumn<int>("page");
    // Each page is a row of its own for either session, ten in all, so a failure names the session
    // and the page.
    for (int page = 1; page <= 5; ++page) {
        QTest::addRow("tricky p%d", page) << false << page;
        QTest::addRow("year p%d", page) << true << page;
    }
}

void tst_Figures::statementsAgree()
{
    QFETCH(bool, generated);
    QFETCH(int, page);
    QVERIFY(open(generated ? year : tricky));
    QVERIFY(load(page));
    if (generated) { // the pages write their figures' statements as the templates above
        QStringList known;
        for (const PageTemplate &t : pageTemplates)
            known << choicesLeftOut(QString::fromUtf8(t.text));
        for (const QString &stmt : templates())
            QVERIFY2(!stmt.contains(QLatin1String("{from}")) || known.contains(choicesLeftOut(stmt)),
                     qPrintable(stmt));
    }
    const QStringList presets = filterPresets();
    for (const QString &preset : presets) {
        compareStatements(preset);
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_Figures::templatesAgree_data()
{
    QTest::addColumn<bool>("generated");
    QTest::newRow("tricky") << false;
    QTest::newRow("year") << true;
}

// The page statements written with placeholders give the same rows from the table the bridge
// chooses as from the item lines, under each kind of filter and under a period put in for one
// statement (a comparison).
void tst_Figures::templatesAgree()
{
    QFETCH(bool, generated);
    QVERIFY(open(generated ? year : tricky));
    QVERIFY(load(1)); // the page library names the filters' column expressions
    const QVariantList period{
        QVariantMap{{QStringLiteral("Table"), QStringLiteral("period")},
                    {QStringLiteral("Stmt"), QStringLiteral("doc_dt_date")},
                    {QStringLiteral("Range"), true},
                    {QStringLiteral("Data"),
                     QVariantList{firstValue(cache, QStringLiteral("select min(doc_dt_date) from Documents")),
                                  QStringLiteral("2024-03-31")}}}};
    const QStringList presets = filterPresets();
    for (const QString &preset : presets) {
        setFilters(preset);
        for (const PageTemplate &t : pageTemplates) {
            const QString stmt = QString::fromUtf8(t.text);
            for (const QVariantList &overrides : {QVariantList(), period}) {
                cache->SetFiguresFromLinesOnly(false);
                const QString figures = cache->WeaveStmt(stmt, overrides);
                cache->SetFiguresFromLinesOnly(true);
                const QString lines = cache->WeaveStmt(stmt, overrides);
                cache->SetFiguresFromLinesOnly(false);
                QVERIFY2(!figures.isEmpty() && lines.contains(QLatin1String("Transactions")),
                         qPrintable(stmt));
                // An item alone reads figures too, under a period as well.
                if ((preset.isEmpty() && overrides.isEmpty()) || preset == QLatin1String("item"))
                    QVERIFY2(!figures.contains(QLatin1String("Transactions")), qPrintable(figures));
                const QVariantList a = cache->RunWovenStmtSync(figures), b = cache->RunWovenStmtSync(lines);
                QVERIFY2(!preset.isEmpty() || !b.isEmpty() || stmt.contains(QLatin1String("itm_s_barcode")),
                         qPrintable(lines));
                QString why;
                QVERIFY2(sameRows(a, b, &why),
                         qPrintable(preset + QStringLiteral(": ") + why + QLatin1Char('\n') + figures +
                                    QLatin1Char('\n') + lines));
            }
        }
    }
}

// Every road of a statement resolves its placeholders the same way; one that cannot be resolved
// is never run, and a page hears why.
void tst_Figures::templatesOnEveryRoad()
{
    QVERIFY(open(tricky));
    QVERIFY(load(1));
    setFilters(QStringLiteral("store"));
    const QString stmt = QString::fromUtf8(pageTemplates[1].text);
    const QVariantList rows = cache->RunSqlStmtSync(stmt);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(cache->RunSqlStmt(stmt), rows);
    QCOMPARE(cache->RunWovenStmtSync(cache->WeaveStmt(stmt, QVariantList())), rows);
    QSignalSpy solved(cache, &CYvCache::StmtSolved), failed(cache, &CYvCache::StmtFailed);
    QVERIFY(cache->RunSqlStmtAsync(7, stmt));
    QVERIFY(cache->RunSqlStmtAsyncWith(8, stmt, QVariantList()));
    QVERIFY(cache->RunWovenStmtAsync(9, cache->WeaveStmt(stmt, QVariantList())));
    QTRY_COMPARE(solved.count(), 3);
    for (const QList<QVariant> &answer : solved) {
        QString why;
        QVERIFY2(sameRows(answer.at(1).toList(), rows, &why), qPrintable(why));
    }

    const QString faulty = QStringLiteral("select {m:profit} from {from} where ({page})");
    TestLog log;
    QVERIFY(cache->RunSqlStmtSync(faulty).isEmpty());
    QVERIFY(cache->WeaveStmt(faulty, QVariantList()).isEmpty());
    QVERIFY(cache->RunSqlStmtAsync(10, faulty));
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toInt(), 10);
    QCOMPARE(failed.first().at(1).toString(), QStringLiteral("no figure source has the measure {m:profit}"));
    QCOMPARE(log.count(QStringLiteral("can't be resolved"), QStringLiteral("Warning")), 3);
    QCOMPARE(solved.count(), 3);
}

void tst_Figures::sessionWithoutFiguresReadsLinesUntilImport()
{
    const QString session = tmp.filePath(QStringLiteral("old"));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    // As a session imported before the figures existed.
    QVERIFY(sql(session, QStringLiteral("drop table FigDocs; drop table FigReceipts; drop table FigItems; "
                                        "drop table FigStatus")));
    QVERIFY(open(session));
    {
        TestLog log;
        QVERIFY(load(1));
        QCOMPARE(log.count(QStringLiteral("no such table"), QStringLiteral("Warning")), 0);
    }
    QCOMPARE(statements(false), statements(true));
    QVERIFY(js(QStringLiteral("document.querySelector('[data-kpi=\"receipts\"] .mk-kpi-value').textContent"))
                .toString() == QLatin1String("2"));
    cache->CloseWorkingDirectory();

    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-b"))));
    QVERIFY(open(session));
    QVERIFY(load(1));
    QVERIFY(statements(false) != statements(true));
    compareStatements(QString());
}

// Figure tables made before the quantities returned and net of returns: the pages read the item
// lines, and the next import builds the tables again whole.
void tst_Figures::figuresOfAnOlderProgramAreReadFromLinesUntilImport()
{
    const QString session = tmp.filePath(QStringLiteral("outdated"));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(sql(session, QStringLiteral("alter table FigItems drop column fit_n_retqty; "
                                        "alter table FigItems drop column fit_n_netqty")));
    QVERIFY(open(session));
    {
        TestLog log;
        QVERIFY(load(2));
        QCOMPARE(log.count(QStringLiteral("no such column"), QStringLiteral("Warning")), 0);
    }
    QCOMPARE(statements(false), statements(true));
    cache->CloseWorkingDirectory();

    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-b"))));
    QVERIFY(open(session));
    QVERIFY(load(2));
    QVERIFY(statements(false) != statements(true));
    compareStatements(QString());
    compareStatements(QStringLiteral("store"));
}

void tst_Figures::sessionWithoutWholePeriodFiguresReadsDaysUntilImport()
{
    const QString session = tmp.filePath(QStringLiteral("older"));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    // As a session imported before the figures over the whole period existed.
    QVERIFY(sql(session, QStringLiteral("drop table FigStaff; drop table FigStoreItems; "
                                        "delete from FigStatus where fgs_n_version = 2")));
    // Asks the page anew at each call, so the answer holds for the filters in force at that
    // moment. The word boundaries keep longer table names from matching.
    const auto readsWhole = [this]() {
        return statements(false)
            .join(QLatin1Char('\n'))
            .contains(QRegularExpression(QStringLiteral("\\bFigStaff\\b|\\bFigStoreItems\\b")));
    };
    QVERIFY(open(session));
    for (int page = 1; page <= 5; ++page) {
        TestLog log;
        // The previous page ended with the store filter, and the check below is meant for the
        // unfiltered statements.
        cache->ResetConstraint();
        QVERIFY(load(page));
        QCOMPARE(log.count(QStringLiteral("no such table"), QStringLiteral("Warning")), 0);
        // Together with the unfiltered comparison below, which forbids the item lines, this leaves
        // the figures per day as the source.
        QVERIFY2(!readsWhole(), qPrintable(QString::number(page)));
        for (const QString &preset : {QString(), QStringLiteral("store")})
            compareStatements(preset);
    }
    cache->CloseWorkingDirectory();

    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-b"))));
    QVERIFY(open(session));
    for (int page : {2, 3}) {
        cache->ResetConstraint();
        QVERIFY(load(page));
        for (const QString &preset : {QString(), QStringLiteral("store"), QStringLiteral("item")}) {
            compareStatements(preset);
            // No item on the staff's figures; the items' figures of a store serve the store.
            const bool whole = preset == QLatin1String("store") || (page == 3 && preset.isEmpty());
            // Must follow the comparison, which sets the filters. Page 2 is expected to read the
            // whole period for the store filter alone, page 3 for the store filter and without a
            // filter, and neither of them for an item.
            QVERIFY2(readsWhole() == whole, qPrintable(QStringLiteral("p%1 %2").arg(page).arg(preset)));
        }
    }
}

void tst_Figures::sessionWithoutStoreHoursReadsReceiptsUntilImport()
{
    const QString session = tmp.filePath(QStringLiteral("before-hours"));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-b"))));
    // As a session whose figures were complete before those per day, store and hour existed.
    QVERIFY(sql(session,
                QStringLiteral("drop table FigStoreHours; delete from FigStatus where fgs_n_version = 3")));
    const QStringList presets{QStringLiteral("store"), QStringLiteral("store+hour")};
    QVERIFY(open(session));
    {
        TestLog log;
        QVERIFY(load(1));
        QCOMPARE(log.count(QStringLiteral("no such table"), QStringLiteral("Warning")), 0);
    }
    for (const QString &preset : presets) {
        compareStatements(preset);
        QVERIFY2(!reads("FigStoreHours") && reads("FigReceipts"), qPrintable(preset));
    }
    cache->CloseWorkingDirectory();

    // An import that adds no line builds them whole from the figures already there.
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(open(session));
    cache->ResetConstraint();
    QVERIFY(load(1));
    for (const QString &preset : presets) {
        compareStatements(preset);
        QVERIFY2(reads("FigStoreHours") && !reads("FigReceipts"), qPrintable(preset));
    }
}

// A session whose figures were complete before those per item and receipt existed reads the item
// lines for an item alone, and gets them whole on its next import, even one that adds no line.
void tst_Figures::sessionWithoutItemFiguresReadsLinesUntilImport()
{
    const QString session = tmp.filePath(QStringLiteral("before-item-receipts"));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-b"))));
    QVERIFY(sql(session,
                QStringLiteral("drop table FigItemDocs; drop table FigItemHours; drop table FigItemStaff; "
                               "delete from FigStatus where fgs_n_version = 4")));
    const QRegularExpression itemTables(QStringLiteral("\\bFigItem(Docs|Hours|Staff)\\b"));
    // Each page statement under an item alone as it reads the figures, checked against the lines.
    const auto itemAlone = [this]() {
        setFilters(QStringLiteral("item"));
        QStringList woven;
        for (const PageTemplate &t : pageTemplates) {
            const QString stmt = QString::fromUtf8(t.text);
            const QString figures = cache->WeaveStmt(stmt, QVariantList());
            cache->SetFiguresFromLinesOnly(true);
            const QString lines = cache->WeaveStmt(stmt, QVariantList());
            cache->SetFiguresFromLinesOnly(false);
            QString why;
            if (!sameRows(cache->RunWovenStmtSync(figures), cache->RunWovenStmtSync(lines), &why))
                return QStringLiteral("differs: ") + why + QLatin1Char('\n') + figures;
            woven << figures;
        }
        return woven.join(QLatin1Char('\n'));
    };
    QVERIFY(open(session));
    {
        TestLog log;
        QVERIFY(load(1));
        const QString before = itemAlone();
        QVERIFY2(!before.startsWith(QLatin1String("differs")) && !before.contains(itemTables),
                 qPrintable(before));
        QCOMPARE(log.count(QStringLiteral("no such table"), QStringLiteral("Warning")), 0);
    }
    cache->CloseWorkingDirectory();

    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(open(session));
    QVERIFY(load(1));
    const QString after = itemAlone();
    QVERIFY2(!after.startsWith(QLatin1String("differs")) && after.contains(itemTables) &&
                 !after.contains(QLatin1String("Transactions")),
             qPrintable(after));
}

// The staff page of an item alone reads its sums per cashier and per till once an import has made
// them, its rows per store, till and cashier before, with the same figures either way.
void tst_Figures::sessionWithoutItemStaffSumsReadsItemStaffUntilImport()
{
    const QString session = tmp.filePath(QStringLiteral("before-item-staff-sums"));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-b"))));
    QVERIFY(sql(session, QStringLiteral("drop table FigItemCashiers; drop table FigItemTills; "
                                        "delete from FigStatus where fgs_n_version = 5")));
    QVERIFY(open(session));
    {
        TestLog log;
        QVERIFY(load(3));
        compareStatements(QStringLiteral("item"));
        QVERIFY(reads("FigItemStaff") && !reads("FigItemCashiers") && !reads("FigItemTills"));
        QCOMPARE(log.count(QStringLiteral("no such table"), QStringLiteral("Warning")), 0);
    }
    cache->CloseWorkingDirectory();

    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(open(session));
    QVERIFY(load(3));
    compareStatements(QStringLiteral("item"));
    QVERIFY(!reads("FigItemStaff") && reads("FigItemCashiers") && reads("FigItemTills"));
}

// The receipts page asks whether the receipt chosen in its list still passes the filters; it says
// so as the item lines do under each filter, and for an item alone reads only that receipt's row
// of the item's figures.
void tst_Figures::chosenReceiptIsSoughtUnderEachFilter_data()
{
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<int>("underItem");
    const QString item = QStringLiteral("(select min(itm_id_itmid) from Items)");
    QTest::newRow("holding the item")
        << QStringLiteral("select max(tas_id_docid) from Transactions where tas_id_itmid = %1").arg(item)
        << 1;
    QTest::newRow("without it") << QStringLiteral(
                                       "select max(doc_id_docid) from Documents where doc_id_docid "
                                       "not in (select tas_id_docid from Transactions where "
                                       "tas_id_itmid = %1)")
                                       .arg(item)
                                << 0;
}

void tst_Figures::chosenReceiptIsSoughtUnderEachFilter()
{
    QFETCH(QString, receipt);
    QFETCH(int, underItem);
    QVERIFY(open(year));
    const QString chosen = firstValue(cache, receipt);
    QVERIFY(!chosen.isEmpty());
    analysis->setLocalStoragePath(cache->LocalStoragePath());
    QVERIFY(load(4));
    js(QStringLiteral("localStorage.setItem('marlek.receipts.selected', '%1')").arg(chosen));
    QVERIFY(load(4));
    for (const QString &preset : {QString(), QStringLiteral("item"), QStringLiteral("item*2"),
                                  QStringLiteral("store+item"), QStringLiteral("day")}) {
        setFilters(preset);
        const QStringList figures = statements(false, true), lines = statements(true, true);
        const int at =
            figures.indexOf(QRegularExpression(QStringLiteral("^select doc_id_docid from .* limit 1$")));
        QVERIFY2(at >= 0 && figures.size() == lines.size(), qPrintable(figures.join(QLatin1Char('\n'))));
        const QVariantList a = cache->RunWovenStmtSync(figures.at(at)),
                           b = cache->RunWovenStmtSync(lines.at(at));
        QString why;
        QVERIFY2(sameRows(a, b, &why), qPrintable(preset + QStringLiteral(": ") + why + QLatin1Char('\n') +
                                                  figures.at(at) + QLatin1Char('\n') + lines.at(at)));
        if (preset.isEmpty())
            QCOMPARE(a.size(), 1);
        if (preset == QLatin1String("item")) {
            QCOMPARE(a.size(), underItem);
            // By its key, not among every row of the item.
            QStringList plan;
            for (const QVariant &step :
                 cache->RunWovenStmtSync(QStringLiteral("explain query plan ") + figures.at(at)))
                plan << asRow(step).last().toString();
            QVERIFY2(
                plan.filter(QRegularExpression(QStringLiteral("^SEARCH FigItemDocs .*doc_id_docid=\\?\\)")))
                        .size() == 1,
                qPrintable(plan.join(QLatin1Char('\n'))));
        }
    }
    js(QStringLiteral("localStorage.removeItem('marlek.receipts.selected')"));
    analysis->setLocalStoragePath(QString());
}

// A store's rows are read day by day, the days listed from the calendar where it holds every day
// of the figures; a day with receipts the calendar lacks (no closing record that day) has the
// days listed from the figures, and counts all the same.
void tst_Figures::daysOutsideTheCalendarStillCount_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::newRow("the first day") << "(select min(doc_dt_date) from FigHours)";
    QTest::newRow("a day in between")
        << "(select doc_dt_date from FigHours group by 1 order by 1 limit 1 offset 1)";
}

void tst_Figures::daysOutsideTheCalendarStillCount()
{
    QFETCH(QString, dropped);
    const QString session = tmp.filePath(QStringLiteral("calendar-%1").arg(QTest::currentDataTag()));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-a"))));
    QVERIFY(import(session, tmp.filePath(QStringLiteral("tricky-b"))));
    const auto fromCalendar = [this]() {
        return statements(false).join(QLatin1Char('\n')).contains(QLatin1String("from Calendar"));
    };
    QVERIFY(open(session));
    QVERIFY(load(1));
    setFilters(QStringLiteral("store"));
    QVERIFY(fromCalendar());
    cache->CloseWorkingDirectory();

    QVERIFY(sql(session, QStringLiteral("delete from Calendar where cld_dt_date = %1").arg(dropped)));
    QVERIFY(open(session));
    for (int page = 1; page <= 5; ++page) {
        cache->ResetConstraint();
        QVERIFY(load(page));
        compareStatements(QStringLiteral("store"));
        QVERIFY2(!fromCalendar(), qPrintable(QString::number(page)));
    }
}

QTEST_MAIN(tst_Figures)
#include "tst_figures.moc"
