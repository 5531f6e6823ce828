// The report pages on a generated session, in the web view, page class, package network access
// and bridge the program uses: they load without script errors, draw their charts, filter each
// other on click while a chart keeps its own context, undo and redo, keep filters across pages
// and reopening, label what the filters leave, fit the window in both languages, print whole,
// stay bounded on a calendar of decades, search safely; and marlek-cli report renders them.
#include "query/ccolumnexpression.h"
#include "session/cyvcache.h"
#include "web/yvanalysisview.h"
#include "web/yvwebpage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace
{

// Records every console message of the page, so that a script error fails the test.
class CCapturePage : public yvWebPage
{
public:
    using yvWebPage::yvWebPage;
    // Filled by javaScriptConsoleMessage() and emptied by init() before each test. waitReady()
    // demands that it is empty, so one message written early in a test fails every later wait of
    // that test as well.
    QStringList messages;

protected:
    // The message is kept as source:line: text, the form in which waitReady() prints it. The base
    // class is not called, so the list is the one place where this class puts a message.
    void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override
    {
        messages << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

// The folder comes from the MARLEK_BIN_DIR environment variable. When it is unset the path becomes
// "/marlek-cli", which as a rule cannot be started, and runCli() then gives -1.
QString cli()
{
    return qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli");
}

// Runs marlek-cli to its end and returns its exit code. It returns -1 when the program could not
// start, crashed or took longer than three minutes, so comparing with the expected code covers
// those cases too. Standard output and error arrive merged in output, which stays untouched when
// the program did not finish. The wait blocks without running the event loop, so a page open in
// the view stands still meanwhile.
int runCli(const QStringList &args, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cli(), args);
    // The limit is given because the default of waitForFinished() is 30 seconds, which an import
    // or a rendering of all pages may exceed. A program that failed to start also ends up here.
    if (!process.waitForFinished(180000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // After a crash exitCode() carries no meaning, so it is used for a normal exit only.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// The tests share one generated session, one view and one bridge, made in initTestCase() and
// restored to a common state by init(). What a test writes into the session itself, such as a
// saved view, stays for the tests after it, which run in the order they are declared here. A test
// that needs other data makes its own view and bridge with createView() under the guard of an
// OwnView. Helpers that use QVERIFY return only from themselves on failure: the test is then
// marked failed but its body goes on.
class tst_ReportPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pageLoadsAndDraws_data();
    void pageLoadsAndDraws();
    void clickFiltersOtherWidgetsAndUndoRestores();
    void filtersSurvivePageChangeAndReopen();
    void searchTextIsQuotedAndEscaped_data();
    void searchTextIsQuotedAndEscaped();
    void labelWithQuoteFiltersAndShows();
    void clickedChartKeepsItsContext_data();
    void clickedChartKeepsItsContext();
    void undoRedoAndClearAllAsOneStep();
    void labelsDescribeTheFilteredSet();
    void everyDimensionIsAcceptedAsAFilterColumn();
    void measuresNamedAndDefinedOnce();
    void fitsTheWindow_data();
    void fitsTheWindow();
    void barsStayOnTopOfScrollingRows();
    void printShowsTheWholeStory_data();
    void printShowsTheWholeStory();
    void calendarOfDecadesStaysBounded();
    void reportCommand_data();
    void reportCommand();
    void reportOfDamagedSessionFails();
    void periodPickerSetsAnUndoablePeriod();
    void comparisonShowsChangeAndLikeForLike();
    void keptAnswersGiveWayToAnImport();
    void timeStepsDrillDownAndOverlay();
    void tablesSortTotalAndCount();
    void longListBuildsRowsAsTheyScrollIn();
    void redrawnInPlaceAsDrawnAnew_data();
    void redrawnInPlaceAsDrawnAnew();
    void heatTipTellsTheSlotsFigures();
    void heatFiguresFitTheirCells();
    void listKeepsRowsThatShowTheSame();
    void failedStatementIsShownNotAwaited();
    void csvExportAndSavedViews();
    void periodAndComparisonInBothLanguages_data();
    void periodAndComparisonInBothLanguages();
    void commandLine_data();
    void commandLine();

private:
    void createView();
    void openSession(const QString &dir = QString());
    void load(int page);
    QVariant js(const QString &script);
    QJsonObject jsObject(const QString &script);
    void waitReady();
    QString kpi(const QString &id);
    QString lateStoreSession();
    // The suite's view, analysis view and bridge, put back when a test that made its own ends.
    struct OwnView {
        // The three pointers beside it are copies taken before createView() overwrites the suite's
        // members. The guard is therefore built first and createView() called right after it.
        tst_ReportPages *test;
        QWebView *view;
        YVAnalysisView *analysis;
        CYvCache *cache;
        // Runs on each way out of the test, also when a QVERIFY returns early. It deletes whatever
        // the suite's members point to at that moment, so createView() must have replaced them by
        // then, or the suite's own view and bridge would be the ones deleted.
        ~OwnView()
        {
            delete test->view;
            delete test->cache;
            test->view = view;
            test->analysis = analysis;
            test->cache = cache;
        }
    };
    int chips();
    void clickBar(const QString &canvas, int index, Qt::KeyboardModifiers modifiers);
    void saveScreenshot(const QString &name);
    // The page behind the view now: a session's storage comes with a page of its own.
    CCapturePage *page() const { return static_cast<CCapturePage *>(analysis->page()); }

    // Holds each session, report folder and output file of the suite, apart from the screenshots,
    // and is removed with the test object.
    QTemporaryDir tmp;
    // Path of the main session: 21 days from 1 January 2024 in two stores, with one item and one
    // store renamed to hold quotes. The dates and counts expected throughout the tests follow from
    // it.
    QString session;
    // Path of the session with sales in January 1970 and January 2024 and nothing between, used by
    // calendarOfDecadesStaysBounded().
    QString decades;
    // The bridge of the view in use. Tests also ask it directly for filters and query results, to
    // compare them with what the page shows.
    CYvCache *cache = nullptr;
    QWebView *view = nullptr;
    // Loads the report pages into view and gives access to the page object. view, analysis and
    // cache belong together and are replaced together, by createView() or by an OwnView.
    YVAnalysisView *analysis = nullptr;
};

void tst_ReportPages::initTestCase()
{
    QVERIFY(tmp.isValid());
    session = tmp.filePath(QStringLiteral("session"));
    const QString reports = tmp.filePath(QStringLiteral("reports"));
    QString out;
    // The 21 days start on Monday 1 January 2024, so the data makes three whole weeks. Other
    // lengths or store counts would change the expected texts in most of the tests below.
    QCOMPARE(runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("21"),
                     QStringLiteral("--stores"), QStringLiteral("2")},
                    &out),
             0);
    // The session name given here comes back in the printed header ("Session: Test shops") and at
    // the start of the name suggested for an exported CSV file.
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                     QStringLiteral("Test shops"), QStringLiteral("--no-pace"), session, reports},
                    &out),
             0);
    // Names holding quotes: they reach statements only as doubled literals.
    const QString db = session + QStringLiteral("/cache.dat");
    // Within the SQL text a doubled quote stands for one, so item 1 becomes Juice "D'Artagnan" 1 l
    // and store 1 becomes O'Brien's corner. The search, label and command line tests look for
    // exactly these names. The change is made before the bridge opens the session.
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"), db,
                     QStringLiteral(
                         "update Items set itm_s_name = 'Juice \"D''Artagnan\" 1 l' where itm_id_itmid = 1;"
                         "update Stores set str_s_name = 'O''Brien''s corner' where str_id_strid = 1")},
                    &out),
             0);

    // A second session whose calendar spans decades: one store's day moved to 1 January 1970.
    const QString oldReports = tmp.filePath(QStringLiteral("old"));
    // One store for one week is enough here, as the test of this session looks only at years and
    // months.
    QCOMPARE(runCli({QStringLiteral("sample"), oldReports, QStringLiteral("--days"), QStringLiteral("7"),
                     QStringLiteral("--stores"), QStringLiteral("1")},
                    &out),
             0);
    // The sample command names a report after its store and day, here store 101 on 1 January 2024.
    QFile day(oldReports + QStringLiteral("/101_20240101.txt"));
    QVERIFY(day.open(QIODevice::ReadOnly));
    QByteArray bytes = day.readAll();
    day.close();
    // Works on the raw bytes and replaces ASCII text only, so the names in the file keep their
    // encoding. The store code changes along with the date, from 101 to 199, which makes the old
    // day a report of another store.
    bytes.replace("01.01.2024", "01.01.1970").replace(";101|", ";199|");
    // The new file name agrees with the store and date now inside the file. The report it was
    // copied from stays in the folder, so the session gets a day in 1970 as well as the week in
    // 2024.
    QFile old(oldReports + QStringLiteral("/199_19700101.txt"));
    // A short write would leave a cut report for the import, hence the comparison with the full
    // size.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(bytes) == bytes.size());
    // Closing writes out what is still buffered, before another process reads the file.
    old.close();
    decades = tmp.filePath(QStringLiteral("decades"));
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                     QStringLiteral("Since 1970"), QStringLiteral("--no-pace"), decades, oldReports},
                    &out),
             0);

    // The view and bridge have to exist first, because openSession() opens the directory through
    // cache and hands the storage path to analysis.
    createView();
    openSession();
}

// Makes a view, its analysis view and a bridge, and stores them in the suite's members without
// deleting what was there. initTestCase() calls it for the suite, and tests with a session of
// their own call it under an OwnView.
void tst_ReportPages::createView()
{
    view = new QWebView;
    // The function passed last makes the page objects. It has to return a CCapturePage, because
    // page() casts to that type without a check.
    analysis = new YVAnalysisView(view, qEnvironmentVariable("MARLEK_DATA_DIR"), view,
                                  [](QWebView *owner) { return new CCapturePage(owner); });
    // The widget counts as shown and is laid out, but no window appears. It must be set before
    // show().
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1280, 900);
    view->show();
    cache = new CYvCache;
    analysis->setBridge(cache);
    // The page switch of the main window: the bridge asks, the view loads.
    YVAnalysisView *target = analysis;
    // The lambda captures this view's own loader and not the analysis member, which later points
    // elsewhere while a test uses another view. Each bridge thus keeps switching the pages of the
    // view it was made with.
    connect(cache, &CYvCache::ChangePageSignal, this, [target](int n) {
        // Page numbers start at 1; a request with zero or a negative number loads nothing.
        if (n > 0)
            target->load(n);
    });
}

// Runs before each test function and before each row of a data-driven one. Filters and page
// options live in the session, so without the reset they would reach the next test. No page is
// loaded here: each test that looks at a page loads the one it needs. Local storage is not
// cleared, which is why the receipt list tests remove their chosen receipt themselves.
void tst_ReportPages::init()
{
    cache->ResetConstraint();
    cache->SetPageOptions(QStringLiteral("{}"));
    page()->messages.clear();
    // Several tests narrow the window to 1024 pixels, and clicks on bars and the screenshots named
    // 1280 count on this size.
    view->resize(1280, 900);
}

// The members hold the suite's own pair again by now, since each OwnView put them back. The view
// goes first, as its page still refers to the bridge.
void tst_ReportPages::cleanupTestCase()
{
    delete view;
    delete cache;
}

// An empty dir stands for the suite's main session. Tests also call this to reopen the session
// after closing it for a command line run or to imitate a restart of the program.
void tst_ReportPages::openSession(const QString &dir)
{
    QVERIFY(cache->OpenWorkingDirectory(dir.isEmpty() ? session : dir, QString(), false, false));
    // The storage path is known only once the session is open. Setting it can bring a new page
    // object, so a test loads its page after this call and does not keep a page() pointer across
    // it.
    analysis->setLocalStoragePath(cache->LocalStoragePath());
}

// Evaluates the script in the main frame and waits for its value. The page is looked up on each
// call, so the script runs in whichever view and session are current.
QVariant tst_ReportPages::js(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}

// Waits until the page has drawn all its widgets, then fails the test if anything went wrong on
// the way: a widget still pending after 60 seconds, any console message since init(), or an entry
// in the page's own error list. Nearly every change made to a page in these tests is followed by
// this call, since its queries and drawing go on after the script that started them has returned.
void tst_ReportPages::waitReady()
{
    QElapsedTimer clock;
    clock.start();
    // A filter change clears the flag at once; the page sets it again when every widget has drawn.
    while (!js(QStringLiteral("window.marlekReady === true")).toBool() && clock.elapsed() < 60000)
        QTest::qWait(20);
    // Asked once more because the loop also ends on the time limit. In that case the failure text
    // lists the widgets still pending.
    QVERIFY2(js(QStringLiteral("window.marlekReady === true")).toBool(),
             qPrintable(js(QStringLiteral("marlekPending().join(',')")).toString()));
    // Any message counts, not script errors alone, so a page that logs something harmless fails
    // here too.
    QVERIFY2(page()->messages.isEmpty(), qPrintable(page()->messages.join(QLatin1Char('\n'))));
    QCOMPARE(js(QStringLiteral("marlekErrors.length")).toInt(), 0);
}

// Loads a report page and returns when it is ready to be looked at. The end of loading alone is
// not enough: loadFinished tells that the document is there, while the widgets draw only when
// their answers have come.
void tst_ReportPages::load(int n)
{
    // Created before the load starts, so that a quick finish cannot be missed.
    QSignalSpy finished(view, &QWebView::loadFinished);
    analysis->load(n);
    QVERIFY(finished.wait(30000));
    // The signal carries whether the load succeeded; a page that could not be loaded also
    // finishes, with false.
    QVERIFY(finished.first().first().toBool());
    waitReady();
}

// The script must be an expression, because it is placed inside JSON.stringify(). Going through
// JSON text keeps numbers, booleans and nested arrays typed. A value that is no object comes back
// as an empty QJsonObject.
QJsonObject tst_ReportPages::jsObject(const QString &script)
{
    return QJsonDocument::fromJson(js(QStringLiteral("JSON.stringify(%1)").arg(script)).toString().toUtf8())
        .object();
}

// A real mouse click on bar index of the chart drawn in canvas (a selector).
void tst_ReportPages::clickBar(const QString &canvas, int index, Qt::KeyboardModifiers modifiers)
{
    // The chart is found by its canvas, and the bar is taken from the last data set. The point is
    // the middle of the bar's body: for an upright bar, x is its centre and y lies halfway between
    // its top and its base; for a horizontal one the roles are swapped, so with the base at 100
    // and the end at 300 the click lands 200 pixels from the canvas's left edge.
    const QJsonObject at = jsObject(
        QStringLiteral(
            "(function () { var c = document.querySelector('%1'); var chart = Object.keys(Chart.instances)"
            ".map(function (k) { return Chart.instances[k]; }).filter(function (x) { return x.canvas === c; "
            "})[0];"
            "  var m = chart.getDatasetMeta(chart.data.datasets.length - 1).data[%2]._model;"
            "  var box = c.getBoundingClientRect();"
            "  var horizontal = chart.config.type === 'horizontalBar';"
            "  return { x: box.left + (horizontal ? (m.x + m.base) / 2 : m.x),"
            "           y: box.top + (horizontal ? m.y : (m.y + m.base) / 2) }; })()")
            .arg(canvas)
            .arg(index));
    // The rectangle was measured from the corner of the visible area, which is what mouseClick()
    // expects of a point in the view. Nothing is scrolled here, so the bar has to be in view
    // already.
    QTest::mouseClick(view, Qt::LeftButton, modifiers,
                      QPoint(qRound(at.value(QStringLiteral("x")).toDouble()),
                             qRound(at.value(QStringLiteral("y")).toDouble())));
}

// The view as the user sees it, beside the window screenshots.
void tst_ReportPages::saveScreenshot(const QString &name)
{
    // The pictures go into a folder beside the test program and not into tmp, so they are still
    // there after the run.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QTest::qWait(50); // pending layout requests first
    QVERIFY(view->grab().save(dir + QStringLiteral("/report-") + name + QStringLiteral(".png")));
}

// Counts the filters in force as the filter bar shows them. A dimension has one chip however many
// values are chosen, and a period with its two dates is one chip as well.
int tst_ReportPages::chips()
{
    return js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt();
}

// Gives the figure as the page formats it, with commas between thousands. That is enough to see
// whether it changed; a test that needs the number removes the commas first.
QString tst_ReportPages::kpi(const QString &id)
{
    return js(QStringLiteral("document.querySelector('[data-kpi=\"%1\"] .mk-kpi-value').textContent").arg(id))
        .toString();
}

void tst_ReportPages::pageLoadsAndDraws_data()
{
    // The number of charts counts canvas elements. The heat map and the calendar of the imports
    // page are built from ordinary elements, so they do not count.
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("charts");
    QTest::addColumn<int>("emptyStates");
    QTest::newRow("overview") << 1 << "Overview" << 2 << 0;
    QTest::newRow("items") << 2 << "Items" << 3 << 1;
    QTest::newRow("staff") << 3 << "Staff and tills" << 2 << 0;
    QTest::newRow("receipts") << 4 << "Receipts" << 0 << 1;
    QTest::newRow("imports") << 5 << "Imports" << 0 << 0;
}

void tst_ReportPages::pageLoadsAndDraws()
{
    QFETCH(int, number);
    QFETCH(QString, title);
    QFETCH(int, charts);
    QFETCH(int, emptyStates);
    load(number);
    QCOMPARE(view->title(), title);
    // Every canvas holds drawn pixels.
    const QVariant drawn =
        js(QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('canvas'), function (c) {"
                          "  var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                          "  for (var i = 3; i < d.length; i += 4) if (d[i]) return true;"
                          "  return false; }).length"));
    // A canvas counts as drawn when at least one pixel is not fully transparent; the script looks
    // at every fourth byte, the alpha value, from index 3 on. Together with the next check this
    // means that the page has exactly the expected charts and none of them is blank.
    QCOMPARE(drawn.toInt(), charts);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('canvas').length")).toInt(), charts);
    // Only the prompts of the search box and of the receipt view are empty states.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-empty').length")).toInt(), emptyStates);
    // No widget may still carry the mark of one that waits for its answer, although the page
    // reports itself ready.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-loading').length")).toInt(), 0);
}

void tst_ReportPages::clickFiltersOtherWidgetsAndUndoRestores()
{
    load(1);
    const QString revenue = kpi(QStringLiteral("revenue"));
    const QString receipts = kpi(QStringLiteral("receipts"));
    // With no filter set yet there is nothing to take back.
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-btn-undo').disabled")).toBool());

    // A click on the busiest heat-map cell filters the key figures on that time slot.
    js(QStringLiteral("document.querySelector('.mk-heat-cell[data-slot=\"5-18\"]').click()"));
    waitReady();
    QVERIFY(kpi(QStringLiteral("revenue")) != revenue);
    QVERIFY(kpi(QStringLiteral("receipts")) != receipts);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip[data-dim=\"slot\"]').length")).toInt(),
             1);
    // Looks behind the chip at what the bridge holds. The second argument is the SQL expression of
    // the dimension, and the value joins weekday and hour: SQLite counts weekdays from Sunday as
    // 0, so "5-18" means Fridays from 18:00.
    QCOMPARE(cache->GetConstraint(
                 QStringLiteral("slot"),
                 QStringLiteral("strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2)")),
             QVariantList{QStringLiteral("5-18")});

    js(QStringLiteral("document.querySelector('.mk-btn-undo').click()"));
    waitReady();
    // The texts are compared with those read before the click, so undo has to restore the figures
    // and not only remove the chip.
    QCOMPARE(kpi(QStringLiteral("revenue")), revenue);
    QCOMPARE(kpi(QStringLiteral("receipts")), receipts);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt(), 0);

    // The cross of a chip takes its filter away, that one only.
    js(QStringLiteral("MK.select('slot', '5-18'); MK.select('weekday', '5')"));
    waitReady();
    // Two different dimensions give two chips, although the weekday is also part of the slot.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt(), 2);
    js(QStringLiteral("document.querySelector('.mk-chip[data-dim=\"slot\"] .mk-chip-x').click()"));
    waitReady();
    // Checks the remaining filter by value as well, since a count of one chip would also fit if
    // the wrong filter had gone.
    QCOMPARE(js(QStringLiteral("MK.values('slot').length")).toInt(), 0);
    QCOMPARE(js(QStringLiteral("MK.values('weekday')")).toStringList(), QStringList{QStringLiteral("5")});
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt(), 1);
}

void tst_ReportPages::filtersSurvivePageChangeAndReopen()
{
    load(3);
    // Takes the second column of the first row, which the table's CSV heads "Store". The chip of
    // the workplace filter starts with this text, which is how the other page is recognised as
    // showing the same choice.
    const QString firstTill =
        js(QStringLiteral("document.querySelector('#table-tills tbody tr td:nth-child(2)').textContent"))
            .toString();
    // Counted before the click, to prove afterwards that the table did not shrink to the chosen
    // row.
    const int tills = js(QStringLiteral("document.querySelectorAll('#table-tills tbody tr').length")).toInt();
    js(QStringLiteral("document.querySelector('#table-tills tbody tr').click()"));
    waitReady();
    // The tills keep their context: all of them, the chosen one marked.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#table-tills tbody tr').length")).toInt(), tills);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#table-tills tbody tr.mk-row-selected').length"))
                 .toInt(),
             1);

    // Through the bridge's page change, as the navigation does.
    QSignalSpy finished(view, &QWebView::loadFinished);
    // A click on the tab and not load(), so that the whole path is tested: the page asks the
    // bridge, the bridge emits ChangePageSignal and the handler from createView() loads the page.
    // The spy exists before the click for the same reason as in load().
    js(QStringLiteral("document.querySelector('.mk-tab[data-page=\"1\"]').click()"));
    QVERIFY(finished.wait(30000));
    waitReady();
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('.mk-chip[data-dim=\"workplace\"] .mk-chip-values').textContent"))
                .toString()
                .startsWith(firstTill));
    // The store chart has to draw under a filter that was set on a page without that chart.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#chart-stores canvas').length")).toInt(), 1);

    // Closing and opening again stands for a restart of the program: the filter now has to come
    // from the session's files.
    cache->CloseWorkingDirectory();
    openSession();
    load(5);
    QCOMPARE(
        js(QStringLiteral("document.querySelectorAll('.mk-chip[data-dim=\"workplace\"]').length")).toInt(),
        1);
    // The undo history is read back too, so the filter chosen before the restart can still be
    // taken back.
    QVERIFY(!js(QStringLiteral("document.querySelector('.mk-btn-undo').disabled")).toBool());
}

void tst_ReportPages::searchTextIsQuotedAndEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    // Matches the one item that initTestCase() renamed. The next row also has to get a double
    // quote through.
    QTest::newRow("quote inside a name") << "D'Artagnan" << 1;
    QTest::newRow("quote and double quote") << "\"D'Art" << 1;
    // As wildcards these would match "Творог 5% 200 г" and "Juice".
    QTest::newRow("percent is no wildcard") << "5%2" << 0;
    // As a wildcard the underscore would stand for any one letter and find "Juice". In the row
    // above, the item's name has a space between "%" and "200", so the literal text "5%2" occurs
    // nowhere.
    QTest::newRow("underscore is no wildcard") << "Juic_" << 0;
    // Were the text put into the statement as it is, its quote and bracket would close the search
    // condition and the rest would run as a second statement.
    QTest::newRow("statement-breaking text") << "x'); drop table Items; --" << 0;
}

// Types a text into the search box of the items page and counts the rows found. Percent-encoding
// turns quotes into %27 and %22, so the text cannot end the script's own string literal, and
// decodeURIComponent() restores it inside the page.
void tst_ReportPages::searchTextIsQuotedAndEscaped()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    load(2);
    // Percent-encoded, so the text reaches the input box unchanged whatever it holds.
    js(QStringLiteral("var s = document.getElementById('search'); s.value = decodeURIComponent('%1');"
                      "s.dispatchEvent(new Event('input'));")
           .arg(QString::fromLatin1(QUrl::toPercentEncoding(text))));
    // Gives the input handler time to start its query. If the ready flag were still set from the
    // load, waitReady() alone would return at once with the old result.
    QTest::qWait(400);
    waitReady();
    // Either there are rows and no empty state, or no rows and exactly one empty state that says
    // so.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#search-result tbody tr').length")).toInt(), rows);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#search-result .mk-empty').length")).toInt(),
             rows ? 0 : 1);
    // The table is still there after the hostile text.
    QVERIFY(cache->RunSqlStmtSync(QStringLiteral("select count(*) from Items")).value(0).toInt() > 1);
}

void tst_ReportPages::labelWithQuoteFiltersAndShows()
{
    load(1);
    js(QStringLiteral("MK.select('store', '1', false)"));
    waitReady();
    // The filter holds the id 1, while the chip shows the store's name, with its quotes as they
    // are and not as HTML entities.
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('.mk-chip[data-dim=\"store\"] .mk-chip-values').textContent"))
                 .toString(),
             QStringLiteral("O'Brien's corner"));
    // The line of active filters for print is built separately from the chip, so it is checked on
    // its own.
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-print-filters').textContent"))
                .toString()
                .contains(QStringLiteral("O'Brien's")));

    // Names in Cyrillic come as UTF-8 bytes and are shown as text, on every row that repeats them
    // and in every answer.
    cache->ResetConstraint();
    // A new load after the filters were dropped through the bridge, on the page whose list repeats
    // the store names in many rows.
    load(4);
    // Yields one "key=name" text for each store link in the list, so the same store must show the
    // same name on each row and in each answer.
    const QString names = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('#list .mk-link[data-dim=\"store\"]'),"
        " function (a) { return a.getAttribute('data-key') + '=' + a.textContent; })");
    const QStringList shown = js(names).toStringList();
    // True when the text has a character from U+0400 to U+04FF, the Cyrillic block.
    const auto cyrillic = [](const QString &s) {
        return std::any_of(s.begin(), s.end(),
                           [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x500; });
    };
    // Store 1 now has a Latin name, so the Cyrillic one comes from the other store. Without this
    // check the loop below could pass on Latin names alone.
    QVERIFY(std::any_of(shown.begin(), shown.end(), cyrillic));
    // UTF-8 bytes taken for single characters would land in U+0080 to U+00FF: the letter Т,
    // U+0422, is the bytes D0 A2 and would show as two characters of that range.
    for (const QString &s : shown)
        QVERIFY2(std::none_of(s.begin(), s.end(),
                              [](QChar c) { return c.unicode() >= 0x80 && c.unicode() < 0x100; }),
                 qPrintable(s));
    js(QStringLiteral("MK.refresh()"));
    waitReady();
    const QStringList again = js(names).toStringList();
    // An empty list would pass the loop below without checking anything.
    QVERIFY(!again.isEmpty());
    for (const QString &s : again)
        QVERIFY2(shown.contains(s), qPrintable(s));
}

namespace
{
// The chart drawn in the canvas matched by selector %1, as a script expression.
QString chartOf(const QString &canvas)
{
    // The result is an expression, so callers append to it, for instance ".data.labels.length".
    // The selector goes between single quotes and must not contain one itself. When no chart is
    // drawn in that canvas the expression is undefined.
    return QStringLiteral(
               "(function () { var c = document.querySelector('%1'); return Object.keys(Chart.instances)"
               ".map(function (k) { return Chart.instances[k]; })"
               ".filter(function (x) { return x.canvas === c; })[0]; })()")
        .arg(canvas);
}
} // namespace

// The column "other" is the selector of a widget whose text has to change with the click. It is
// left empty for the top items, where that comparison is skipped.
void tst_ReportPages::clickedChartKeepsItsContext_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("canvas");
    QTest::addColumn<QString>("dim");
    QTest::addColumn<QString>("other");
    QTest::newRow("stores") << 1 << "#chart-stores canvas"
                            << "store"
                            << "[data-kpi=\"revenue\"] .mk-kpi-value";
    QTest::newRow("days") << 1 << "#chart-days canvas"
                          << "day"
                          << "#heat";
    QTest::newRow("cashiers") << 3 << "#chart-cashiers canvas"
                              << "cashier"
                              << "#table-tills tbody";
    QTest::newRow("top items") << 2 << "#chart-top-rev canvas"
                               << "item"
                               << "";
}

void tst_ReportPages::clickedChartKeepsItsContext()
{
    QFETCH(int, number);
    QFETCH(QString, canvas);
    QFETCH(QString, dim);
    QFETCH(QString, other);
    load(number);
    // Read before and after the clicks. The chart ignores the filter of its own dimension, so the
    // number of bars must not change.
    const QString bars = chartOf(canvas) + QStringLiteral(".data.labels.length");
    // Bars not dimmed: the chosen ones while the chart's dimension is filtered.
    const QString lit =
        chartOf(canvas) + QStringLiteral(".data.datasets[0].backgroundColor.filter(function (c) {"
                                         " return c !== MK.palette.dimmed; }).length");
    const int count = js(bars).toInt();
    // The test clicks bars 0 and 1, so there have to be at least two.
    QVERIFY(count >= 2);
    const QString otherText =
        other.isEmpty()
            ? QString()
            : js(QStringLiteral("document.querySelector('%1').textContent").arg(other)).toString();

    // A real mouse event and not a script call, so the chart's own hit test and click handler take
    // part.
    clickBar(canvas, 0, Qt::NoModifier);
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.values('%1').length").arg(dim)).toInt(), 1);
    QCOMPARE(js(bars).toInt(), count);
    // Exactly one bar keeps its colour; the others are drawn in the palette's dimmed colour.
    QCOMPARE(js(lit).toInt(), 1);
    if (!other.isEmpty())
        QVERIFY(js(QStringLiteral("document.querySelector('%1').textContent").arg(other)).toString() !=
                otherText);

    // Ctrl+click on the same chart adds a bar to the filter, the rest stays to compare with.
    clickBar(canvas, 1, Qt::ControlModifier);
    waitReady();
    // With Ctrl the second value joins the first instead of replacing it, and accordingly two bars
    // are lit below.
    QCOMPARE(js(QStringLiteral("MK.values('%1').length").arg(dim)).toInt(), 2);
    QCOMPARE(js(bars).toInt(), count);
    QCOMPARE(js(lit).toInt(), 2);
    saveScreenshot(QStringLiteral("p%1-en-1280-two-%2-chosen").arg(number).arg(dim));
}

// Follows the filter history through clicks, keys, a restart and periods. Each count of chips
// depends on the steps before it, so a step put in between changes the expected numbers after it.
void tst_ReportPages::undoRedoAndClearAllAsOneStep()
{
    load(1);
    js(QStringLiteral("MK.select('store', '1', false)"));
    waitReady();
    js(QStringLiteral("MK.select('slot', '5-18', false)"));
    waitReady();
    QCOMPARE(chips(), 2);
    // A new filter is the latest step, so there is nothing to redo.
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-btn-redo').disabled")).toBool());

    js(QStringLiteral("document.querySelector('.mk-btn-clear').click()"));
    waitReady();
    QCOMPARE(chips(), 0);
    QVERIFY(!js(QStringLiteral("document.querySelector('.mk-btn-undo').disabled")).toBool());

    // One key press and the number of chips that has to be there after it.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int chips;
    };
    // Undo the clear (both filters back at once), undo the slot, redo it, redo the clear.
    const Step steps[] = {{Qt::Key_Z, Qt::ControlModifier, 2},
                          {Qt::Key_Z, Qt::ControlModifier, 1},
                          {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 2},
                          {Qt::Key_Y, Qt::ControlModifier, 0},
                          {Qt::Key_Z, Qt::ControlModifier, 2}};
    // From 0 chips after the clear the counts run 2, 1, 2, 0, 2. Ctrl+Shift+Z and Ctrl+Y both have
    // to work as redo. The last undo leaves both filters set and the clear waiting to be redone,
    // which the rest of the test builds on.
    for (const Step &step : steps) {
        QTest::keyClick(view, step.key, step.modifiers);
        waitReady();
        QCOMPARE(chips(), step.chips);
    }
    QVERIFY(!js(QStringLiteral("document.querySelector('.mk-btn-redo').disabled")).toBool());

    // While typing, Ctrl+Z belongs to the text box.
    load(2);
    js(QStringLiteral("document.getElementById('search').focus()"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // There is no change to wait for when all is well. The pause gives a shortcut wrongly taken by
    // the page the chance to clear the ready flag before waitReady() looks at it.
    QTest::qWait(50);
    waitReady();
    QCOMPARE(chips(), 2);

    // Both histories survive a restart.
    cache->CloseWorkingDirectory();
    // After reopening, redo repeats the clear (0 chips), the first undo brings both filters back
    // (2) and the second takes the slot away (1): the order of steps before the restart was kept
    // in both directions.
    openSession();
    load(5);
    QCOMPARE(chips(), 2);
    js(QStringLiteral("document.querySelector('.mk-btn-redo').click()"));
    waitReady();
    QCOMPARE(chips(), 0);
    js(QStringLiteral("document.querySelector('.mk-btn-undo').click()"));
    waitReady();
    QCOMPARE(chips(), 2);
    js(QStringLiteral("document.querySelector('.mk-btn-undo').click()"));
    waitReady();
    QCOMPARE(chips(), 1);

    // A period is one step of its own: after a clear of two filters, undo takes the period back
    // and leaves the clear; undo again brings both filters back.
    js(QStringLiteral("MK.clearFilters(); MK.select('store', '1', false); MK.select('slot', '5-18', true)"));
    waitReady();
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
    js(QStringLiteral("var p = MK.period.presets()[8]; MK.period.set(p.from, p.to)"));
    waitReady();
    // The period's two dates make one chip, and the cleared filters do not come back with it.
    QCOMPARE(chips(), 1);
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(chips(), 0);
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(chips(), 2);
    // The first redo repeats the clear of two filters, the second sets the period again, so the
    // period is all that remains active.
    js(QStringLiteral("MK.redo(); MK.redo()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.activeFilters().map(function (f) { return f.key; }).join()")).toString(),
             QStringLiteral("period"));
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
}

// Filters read back from the session file are kept only when their column is one a page writes.
void tst_ReportPages::everyDimensionIsAcceptedAsAFilterColumn()
{
    load(1);
    // The SQL expressions come from the page's own table of dimensions, so a dimension added there
    // is tested without a change here. CColumnExpression has to accept it, or its filter would be
    // dropped when the session is opened again.
    const QStringList columns =
        js(QStringLiteral("Object.keys(MK.dims).map(function (k) { return MK.dims[k].stmt; })"))
            .toStringList();
    // Guards against a script that returns nothing: with an empty list the loop below would pass.
    QVERIFY(columns.size() >= 9);
    for (const QString &column : columns)
        QVERIFY2(CColumnExpression::IsAccepted(column), qPrintable(column));
}

void tst_ReportPages::labelsDescribeTheFilteredSet()
{
    // Three separate days are named as days, not as the range around them.
    load(1);
    js(QStringLiteral("MK.setFilter('day', ['2024-01-03', '2024-01-10', '2024-01-17'])"));
    waitReady();
    // The dates are spelled out one by one because they are a week apart. A text made from the
    // first and last would claim fifteen days.
    QCOMPARE(js(QStringLiteral("document.getElementById('period').textContent")).toString(),
             QStringLiteral("Jan 3, 2024, Jan 10, 2024, Jan 17, 2024"));
    // The chart of days ignores the filter on days and so still counts all 21, with the three
    // marked as selected.
    QCOMPARE(js(QStringLiteral("document.getElementById('days-sub').textContent")).toString(),
             QStringLiteral("21 days, sales on every day · 3 selected"));

    // Mondays only: the other days are left out, not days without sales.
    cache->ResetConstraint();
    // The filters were reset through the bridge and not by the page's own script, so the page is
    // loaded anew to start from none.
    load(1);
    js(QStringLiteral("MK.setFilter('weekday', ['1'])"));
    waitReady();
    // The Mondays among the 21 days are 1, 8 and 15 January. That makes 3 days with sales and
    // leaves 18 filtered out, the number also expected below and in the calendar of page 5.
    QCOMPARE(js(QStringLiteral("document.getElementById('period').textContent")).toString(),
             QStringLiteral("3 days with sales, Jan 1, 2024 – Jan 15, 2024"));
    QCOMPARE(js(QStringLiteral("document.getElementById('days-sub').textContent")).toString(),
             QStringLiteral("3 days, sales on every day · 18 filtered out"));
    load(5);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-day.mk-day-out').length")).toInt(), 18);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-day-zero').length")).toInt(), 0);
    // Days outside the filter must not count as gaps, or this figure would be 18.
    QCOMPARE(kpi(QStringLiteral("gaps")), QStringLiteral("0"));
    QCOMPARE(js(QStringLiteral("document.querySelector('[data-kpi=\"gaps\"] .mk-kpi-note').textContent"))
                 .toString(),
             QStringLiteral("of 3 days the filters let through"));
    // A period leaves the days around it out in the same way.
    cache->ResetConstraint();
    load(5);
    js(QStringLiteral("MK.setFilter('period', ['2024-01-08', '2024-01-14'])"));
    waitReady();
    // 8 to 14 January is 7 days, so 21 - 7 = 14 cells are marked as left out.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-day.mk-day-out').length")).toInt(), 14);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-day-zero').length")).toInt(), 0);
    QCOMPARE(js(QStringLiteral("document.querySelector('[data-kpi=\"gaps\"] .mk-kpi-note').textContent"))
                 .toString(),
             QStringLiteral("of 7 days the filters let through"));

    // A top list says it is one, of how many.
    cache->ResetConstraint();
    load(2);
    const int items =
        cache->RunSqlStmtSync(QStringLiteral("select count(distinct tas_id_itmid) from Transactions"))
            .value(0)
            .toInt();
    // The total is the number of different items with sales lines, taken from Transactions, and
    // not the number of rows in Items, which can hold items that were never sold.
    QCOMPARE(js(QStringLiteral("document.getElementById('chart-top-rev-title').textContent")).toString(),
             QStringLiteral("Items by revenue: top 15 of %1").arg(items));

    // Cashiers of the same name are told apart by code, in the table and in the filter chip.
    load(3);
    // Finds one cashier who shares a name with another. The test needs the sample data to contain
    // such a pair; the size check below fails if it does not.
    const QVariantList twins = cache->RunSqlStmtSync(QStringLiteral(
        "select chs_id_chsid, chs_n_code from Cashiers where chs_s_name in (select chs_s_name from Cashiers "
        "group by chs_s_name having count(*) > 1) order by chs_id_chsid limit 1"));
    QCOMPARE(twins.size(), 1);
    // The Store column helps to tell the two apart, so it has to be among the headers.
    QVERIFY(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#table-cashiers th'),"
                              " function (th) { return th.textContent; }).indexOf('Store') >= 0"))
                .toBool());
    // A row of several columns is read here as a list inside the list: first the id, which the
    // filter takes, then the code, which the chip shows in brackets after the name.
    js(QStringLiteral("MK.select('cashier', '%1', false)").arg(twins.first().toList().value(0).toString()));
    waitReady();
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('.mk-chip[data-dim=\"cashier\"] .mk-chip-values').textContent"))
                .toString()
                .endsWith(QStringLiteral("(%1)").arg(twins.first().toList().value(1).toString())));
}

void tst_ReportPages::measuresNamedAndDefinedOnce()
{
    // Once without a filter and once for store 2, so a page that ignored the filter for this
    // measure would be noticed.
    for (const QString &store : {QString(), QStringLiteral("2")}) {
        cache->ResetConstraint();
        // The bridge takes a filter as a map: the dimension's key, the SQL expression it applies
        // to, and the list of values.
        if (!store.isEmpty())
            cache->SetConstraint({{QStringLiteral("Table"), QStringLiteral("store")},
                                  {QStringLiteral("Stmt"), QStringLiteral("doc_id_strid")},
                                  {QStringLiteral("Data"), QVariantList{store}}});
        // Sales lines divided by distinct receipts. The factor 1.0 forces a division with
        // fractions: 12 lines on 5 receipts give 2.4, where whole numbers would give 2. The bridge
        // puts the filters in force in place of the (1), so the same text serves both rounds.
        const QVariantList sql = cache->RunSqlStmtSync(QStringLiteral(
            "select count(*) * 1.0 / count(distinct tas_id_docid) as v_n_lines from Transactions "
            "join Documents on doc_id_docid = tas_id_docid where (1)"));
        // One decimal, as the pages show it.
        const QString expected = QString::number(sql.value(0).toDouble(), 'f', 1);
        load(1);
        QCOMPARE(
            js(QStringLiteral("document.querySelector('[data-kpi=\"lines\"] .mk-kpi-label').textContent"))
                .toString(),
            QStringLiteral("Lines per receipt"));
        // The overview and the receipts page both have to show the same figure, the one as a key
        // figure and the other in a note.
        QCOMPARE(kpi(QStringLiteral("lines")), expected);
        load(4);
        QCOMPARE(
            js(QStringLiteral("document.querySelector('[data-kpi=\"average\"] .mk-kpi-note').textContent"))
                .toString(),
            QStringLiteral("%1 lines per receipt").arg(expected));
    }
}

void tst_ReportPages::fitsTheWindow_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("locale");
    // Two languages, two widths and five pages give 20 rows, with tags such as "p3 ru_RU 1024".
    for (const char *locale : {"en_US", "ru_RU"})
        for (int width : {1024, 1280})
            for (int number = 1; number <= 5; ++number)
                QTest::addRow("p%d %s %d", number, locale, width)
                    << number << width << QString::fromLatin1(locale);
}

// Loads a page at a given width and language, puts a very wide amount into its first key figure
// and lists whatever is cut off or sticks out. The list is the failure text, so one run names all
// the elements concerned.
void tst_ReportPages::fitsTheWindow()
{
    QFETCH(int, number);
    QFETCH(int, width);
    QFETCH(QString, locale);
    // The page takes its language from the default locale while it loads, so this has to come
    // before load().
    QLocale::setDefault(QLocale(locale));
    view->resize(width, 768);
    load(number);
    // Set back before any check of this function can return early, so that the locale does not
    // reach other tests. A failed check inside load() returns from load() only, and this line
    // still runs.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(js(QStringLiteral("MK.lang")).toString(), locale.left(2));
    // Taken before the wide figure is put in, so the picture shows the real data.
    saveScreenshot(QStringLiteral("p%1-%2-%3").arg(number).arg(locale.left(2)).arg(width));
    // The widest figure a year of twenty stores gives, in the first key figure there is.
    js(QStringLiteral(
        "var k = document.querySelector('[data-kpi]');"
        "if (k) MK.setKpis([{ id: k.getAttribute('data-kpi'), value: MK.fmt.money(516107779.73) }]);"));
    // Fitted with the rest of the drawing, before the page is ready.
    waitReady();
    // An element is cut when its content is wider than its box; one pixel is allowed for rounding.
    // The page itself gets no allowance, as any excess brings a horizontal scroll bar. A table
    // does not report its own overflow in this way, so its right edge is compared with the inner
    // edge of the card around it.
    const QString cut =
        js(QStringLiteral(
               "(function () {"
               "  var cut = [];"
               "  var root = document.documentElement;"
               "  if (root.scrollWidth > root.clientWidth) cut.push('page ' + root.scrollWidth + ' > ' + "
               "root.clientWidth);"
               "  Array.prototype.forEach.call(document.querySelectorAll("
               "      '.mk-card, .mk-kpi, .mk-kpi-value, .mk-kpi-note, .mk-header, .mk-filterbar, .mk-tab, "
               "h2, .mk-sub, .mk-seg'),"
               "    function (e) {"
               "      if (e.scrollWidth > e.clientWidth + 1) cut.push((e.id || e.className) + ' ' + "
               "e.scrollWidth + ' > ' + e.clientWidth);"
               "    });"
               "  Array.prototype.forEach.call(document.querySelectorAll('table'), function (t) {"
               "    var card = t.parentNode.closest('.mk-card');"
               "    var right = card.getBoundingClientRect().right - "
               "parseFloat(getComputedStyle(card).paddingRight);"
               "    if (t.getBoundingClientRect().right > right + 1) cut.push('table in ' + card.id);"
               "  });"
               "  return cut.join('; ');"
               "})()"))
            .toString();
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

// Scrolls the receipt list and asks the page which element lies at two points: one inside the top
// bar and one just below it, where the header row of the list should stay.
void tst_ReportPages::barsStayOnTopOfScrollingRows()
{
    view->resize(1024, 768);
    load(4);
    js(QStringLiteral("window.scrollTo(0, 1500)"));
    // Lets the page lay out and handle the scroll before it is measured.
    QTest::qWait(50);
    const QJsonObject seen = jsObject(QStringLiteral(
        "(function () {"
        "  var top = document.querySelector('.mk-top'), h = top.getBoundingClientRect().bottom;"
        "  var th = document.elementFromPoint(300, h + 6);"
        "  var tab = document.elementFromPoint(300, 20);"
        "  return { scrolled: window.pageYOffset, barTop: top.getBoundingClientRect().top,"
        "           header: !!(th && th.closest('thead')), bar: !!(tab && tab.closest('.mk-top')),"
        "           background: th ? getComputedStyle(th.closest('th')).backgroundColor : '' };"
        "})()"));
    // The exact value also shows that the page was long enough to scroll that far; otherwise the
    // checks below would look at the wrong place.
    QCOMPARE(seen.value(QStringLiteral("scrolled")).toInt(), 1500);
    QCOMPARE(seen.value(QStringLiteral("barTop")).toDouble(), 0.0);
    QVERIFY(seen.value(QStringLiteral("bar")).toBool());
    // The list's header row sits right under the bar, over the rows, and hides them.
    QVERIFY(seen.value(QStringLiteral("header")).toBool());
    // An opaque colour is reported as "rgb(", one with transparency as "rgba(". With the latter
    // the rows would shine through the header.
    QVERIFY2(seen.value(QStringLiteral("background")).toString().startsWith(QStringLiteral("rgb(")),
             qPrintable(seen.value(QStringLiteral("background")).toString()));
}

void tst_ReportPages::printShowsTheWholeStory_data()
{
    // "bars" is the number of bars that one of the page's charts must have on paper, with 0 for no
    // such check. "listRows" counts the rows of the receipt list, which only page 4 has.
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("bars");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("listRows");
    QTest::newRow("items") << 2 << 15 << "" << 0;
    // 4,092 is the number of receipts that the sample command makes for two stores over 21 days,
    // so it has to follow any change in the sample data.
    QTest::newRow("receipts") << 4 << 0 << "Showing the first 100 of 4,092" << 100;
    // Two bars although the test filters on one store, because the store chart keeps showing all
    // stores.
    QTest::newRow("overview") << 1 << 2 << "" << 0;
}

// Prints a page to a PDF file and checks how it looked while it was laid out for paper. A listener
// in the page records the state at that moment in printSeen, since on return from printing the
// page is back in its screen form and can no longer tell.
void tst_ReportPages::printShowsTheWholeStory()
{
    QFETCH(int, number);
    QFETCH(int, bars);
    QFETCH(QString, note);
    QFETCH(int, listRows);
    load(number);
    if (number == 1)
        js(QStringLiteral("MK.select('store', '2', false)"));
    // An empty search box is only an input: its card stays off the paper.
    if (number == 2)
        js(QStringLiteral(
            "var s = document.getElementById('search'); s.value = ''; s.dispatchEvent(new Event('input'));"));
    // Time for the search box to react to the emptied text, before waitReady() looks at the flag.
    QTest::qWait(400);
    waitReady();
    // Looked at while the page is laid out for paper, once the library has redrawn its charts.
    js(QStringLiteral(
        "window.printSeen = null;"
        "document.addEventListener('marlekmedia', function (ev) { if (!ev.detail.print) return;"
        "  var shown = function (e) { return getComputedStyle(e).display !== 'none' && e.offsetParent !== "
        "null; };"
        "  printSeen = {"
        "    header: document.querySelector('.mk-print-header').textContent,"
        "    rowsLeftOut: document.querySelectorAll('.mk-later').length,"
        "    listRows: document.querySelectorAll('#list tbody tr').length,"
        "    hints: Array.prototype.filter.call(document.querySelectorAll('.mk-hint, [data-t=\"clickHint\"], "
        ".mk-search,"
        "      .mk-top, .mk-show-more'), shown).length,"
        "    prompt: !!document.getElementById('card-search') && "
        "shown(document.getElementById('card-search')),"
        "    notes: Array.prototype.filter.call(document.querySelectorAll('.mk-table-note'), shown)"
        "      .map(function (e) { return e.textContent; }).join('|'),"
        "    tablesOut: Array.prototype.filter.call(document.querySelectorAll('table'), function (t) {"
        "      var card = t.closest('.mk-card'); return shown(t) && t.getBoundingClientRect().right > "
        "card.getBoundingClientRect().right; }).length,"
        "    charts: Object.keys(Chart.instances).map(function (k) { var c = Chart.instances[k];"
        "      var value = c.scales[c.config.type === 'horizontalBar' ? 'x-axis-0' : 'y-axis-0'] || "
        "c.scales.value;"
        "      return { bars: c.data.labels.length, height: c.height, box: c.canvas.parentNode.clientHeight,"
        "               width: c.width, boxWidth: c.canvas.parentNode.clientWidth, pixels: c.canvas.width / "
        "c.width,"
        "               ticks: value.ticks.length, axisInside: value.bottom <= c.height && value.right <= "
        "c.width }; })"
        "  }; });"));
    QPrinter printer(QPrinter::HighResolution);
    // Output to a file needs no printer on the machine that runs the tests.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp.filePath(QStringLiteral("print-%1.pdf").arg(number)));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The listener must be registered before this call. When it returns, the media event has been
    // handled and printSeen is filled.
    view->print(&printer);
    const QJsonObject seen = jsObject(QStringLiteral("printSeen"));
    // Still null, and so empty here, if the page never announced its print layout.
    QVERIFY(!seen.isEmpty());
    const QString header = seen.value(QStringLiteral("header")).toString();
    QVERIFY2(header.contains(QStringLiteral("Session: Test shops")), qPrintable(header));
    QVERIFY2(header.contains(QStringLiteral("Data period: Jan 1, 2024 – Jan 21, 2024 (21 days)")),
             qPrintable(header));
    // Only the overview was given a filter above; the other pages have to say in words that there
    // is none.
    QVERIFY2(header.contains(number == 1 ? QStringLiteral("Active filters: Store = ")
                                         : QStringLiteral("Active filters: none")),
             qPrintable(header));
    // Every row is on paper, those a long list builds only as they scroll in too.
    QCOMPARE(seen.value(QStringLiteral("rowsLeftOut")).toInt(), 0);
    // On the screen fewer rows are built until the user scrolls, so 100 here means that printing
    // completed the list.
    QCOMPARE(seen.value(QStringLiteral("listRows")).toInt(), listRows);
    QCOMPARE(seen.value(QStringLiteral("hints")).toInt(), 0);
    QVERIFY(!seen.value(QStringLiteral("prompt")).toBool());
    // An empty note is contained in any text, so this tests something for the receipts row only.
    QVERIFY2(seen.value(QStringLiteral("notes")).toString().contains(note),
             qPrintable(seen.value(QStringLiteral("notes")).toString()));
    QCOMPARE(seen.value(QStringLiteral("tablesOut")).toInt(), 0);
    // Pages without charts skip this loop, as the receipts page does.
    for (const QJsonValue &value : seen.value(QStringLiteral("charts")).toArray()) {
        const QJsonObject chart = value.toObject();
        // Drawn anew for the paper's layout, with its value axis inside the canvas.
        QCOMPARE(chart.value(QStringLiteral("height")).toInt(), chart.value(QStringLiteral("box")).toInt());
        QCOMPARE(chart.value(QStringLiteral("width")).toInt(),
                 chart.value(QStringLiteral("boxWidth")).toInt());
        // An axis with fewer than two ticks gives the reader no scale.
        QVERIFY(chart.value(QStringLiteral("ticks")).toInt() >= 2);
        QVERIFY(chart.value(QStringLiteral("axisInside")).toBool());
        // Sharp on paper, at twice the resolution of a plain screen.
        QCOMPARE(chart.value(QStringLiteral("pixels")).toDouble(), 2.0);
    }
    // Back on the screen, at the screen's own resolution; pictures of the page (the report
    // command's) are drawn sharp like paper.
    const QString pixels = QStringLiteral("Object.keys(Chart.instances).map(function (k) { var c = "
                                          "Chart.instances[k]; return c.canvas.width / c.width; })");
    // Must be read before marlekDrawAll() below, which raises the ratio to 2. The expected value
    // of 1 assumes a screen with a device pixel ratio of 1.
    for (const QVariant &ratio : js(pixels).toList())
        QCOMPARE(ratio.toDouble(), 1.0);
    js(QStringLiteral("marlekDrawAll()"));
    for (const QVariant &ratio : js(pixels).toList())
        QCOMPARE(ratio.toDouble(), 2.0);
    // It is enough that one chart on the page has the expected number of bars, as the page's other
    // charts show other things.
    if (bars) {
        bool found = false;
        for (const QJsonValue &value : seen.value(QStringLiteral("charts")).toArray())
            found = found || value.toObject().value(QStringLiteral("bars")).toInt() == bars;
        QVERIFY(found);
    }
}

void tst_ReportPages::calendarOfDecadesStaysBounded()
{
    // In a view and bridge of their own; the first ones come back however this test ends.
    OwnView restore{this, view, analysis, cache};
    createView();
    openSession(decades);
    load(1);
    // For such a span the time chart chooses years by itself; one bar per day would mean some
    // twenty thousand.
    QCOMPARE(js(QStringLiteral("document.getElementById('days-title').textContent")).toString(),
             QStringLiteral("Revenue by year"));
    // 2024 - 1970 + 1 = 55 bars: years without sales have their place on the axis too.
    QCOMPARE(
        js(chartOf(QStringLiteral("#chart-days canvas")) + QStringLiteral(".data.labels.length")).toInt(),
        2024 - 1970 + 1);
    saveScreenshot(QStringLiteral("p1-en-1280-since-1970"));
    load(5);
    // Two years with sales, a cell per month; the years between folded into one line.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-mon').length")).toInt(), 24);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-day').length")).toInt(), 0);
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-years-gap').textContent")).toString(),
             QStringLiteral("1971–2023: no sales"));
    saveScreenshot(QStringLiteral("p5-en-1280-since-1970"));
    js(QStringLiteral("document.querySelector('.mk-mon[data-month=\"1970-01\"]').click()"));
    waitReady();
    // January 1970 has 31 days, of which only the 1st has sales, so 30 are gaps.
    QCOMPARE(kpi(QStringLiteral("gaps")), QStringLiteral("30"));
    cache->ResetConstraint();
}

void tst_ReportPages::reportCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("png") << QStringList{QStringLiteral("2"), QStringLiteral("out.png")} << 0 << "out.png";
    QTest::newRow("pdf") << QStringList{QStringLiteral("4"), QStringLiteral("out.pdf")} << 0 << "out.pdf";
    // Exit code 1 stands for a run that began and failed, as with a page that does not exist. The
    // rows with 2 are refused for their arguments: page 0 gets the usage text, and the .jpg name a
    // message about the formats.
    QTest::newRow("missing page") << QStringList{QStringLiteral("9"), QStringLiteral("none.png")} << 1
                                  << "can't load page 9";
    QTest::newRow("page zero") << QStringList{QStringLiteral("0"), QStringLiteral("none.png")} << 2
                               << "usage:";
    QTest::newRow("other format") << QStringList{QStringLiteral("1"), QStringLiteral("out.jpg")} << 2
                                  << "must end in .png or .pdf";
}

// Runs marlek-cli report on the main session and examines the file it writes. The suite's own
// bridge closes the session for the time of the run and opens it again for the tests that follow.
void tst_ReportPages::reportCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QString printed;
    const QString out = tmp.filePath(args.at(1));
    cache->CloseWorkingDirectory();
    QCOMPARE(
        runCli(QStringList{QStringLiteral("report"), QStringLiteral("--plain"), session, args.at(0), out},
               &printed),
        exitCode);
    openSession();
    QVERIFY2(printed.contains(output), qPrintable(printed));
    if (exitCode != 0) {
        // A run that failed must not leave a file behind that could be taken for a report.
        QVERIFY(!QFile::exists(out));
        return;
    }
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (out.endsWith(QLatin1String(".pdf"))) {
        QVERIFY(bytes.startsWith("%PDF"));
        // "/Type /Page" alone would also match "/Type /Pages", the node of the page tree, so the
        // character after it is part of the comparison.
        QVERIFY(bytes.contains("/Type /Page\n") || bytes.contains("/Type /Page\r") ||
                bytes.contains("/Type /Page "));
        return;
    }
    const QImage image = QImage::fromData(bytes, "PNG");
    QCOMPARE(image.width(), 1280);
    // Taller than the 900 pixels of the test's window: the picture holds the whole page, not only
    // what fits on a screen.
    QVERIFY(image.height() > 900);
    // Not blank: the header, the cards and the bars give many colours.
    QSet<QRgb> colours;
    // Every seventh pixel in each direction is enough to tell a drawn page from an empty one, at
    // about a fiftieth of the work.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 50);
}

// The presets count back from the session's last day with data (2024-01-21), not from today.

// A session that has lost a table its pages read: the report command says which part failed and
// why, and writes no file as if the page were whole.
void tst_ReportPages::reportOfDamagedSessionFails()
{
    // The damage is done to a copy, so the main session stays whole for the other tests.
    const QString damaged = tmp.filePath(QStringLiteral("damaged"));
    QVERIFY(QDir().mkpath(damaged));
    // Hidden files are included, so that the copy does not differ from the original in anything
    // but the missing table.
    for (const QString &name : QDir(session).entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::copy(session + QLatin1Char('/') + name, damaged + QLatin1Char('/') + name));
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"),
                     damaged + QStringLiteral("/cache.dat"), QStringLiteral("drop table FigStaff")}),
             0);
    QString printed;
    const QString out = tmp.filePath(QStringLiteral("damaged.png"));
    // Page 3 is one that reads FigStaff, so the missing table shows up in its widgets.
    QCOMPARE(runCli({QStringLiteral("report"), QStringLiteral("--plain"), damaged, QStringLiteral("3"), out},
                    &printed),
             1);
    QVERIFY2(printed.contains(QLatin1String("page 3 could not be drawn whole: ")) &&
                 printed.contains(QLatin1String("no such table: FigStaff")),
             qPrintable(printed));
    QVERIFY(!QFile::exists(out));
}
// Sets periods from the presets and as a custom range, and checks that each is stored, shown and
// undone as one step. Expected dates follow from 21 January 2024, the last day with data.
void tst_ReportPages::periodPickerSetsAnUndoablePeriod()
{
    load(1);
    const QString allRevenue = kpi(QStringLiteral("revenue"));
    js(QStringLiteral("document.querySelector('.mk-btn-period').click()"));
    // The last seven days include the last day itself: 21 - 6 = 15, so 15 to 21 January.
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('[data-preset=\"presetLast7\"] .mk-preset-dates').textContent"))
                 .toString(),
             QStringLiteral("Jan 15 – Jan 21, 2024"));
    // The month before the one the data ends in, offered although the session has no sales in it.
    QCOMPARE(
        js(QStringLiteral(
               "document.querySelector('[data-preset=\"presetLastMonth\"] .mk-preset-dates').textContent"))
            .toString(),
        QStringLiteral("Dec 1 – Dec 31, 2023"));
    js(QStringLiteral("document.querySelector('[data-preset=\"presetLast7\"]').click()"));
    waitReady();
    // A period is stored as a pair, first and last day, and not as a list of the days in it.
    QCOMPARE(cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")),
             (QVariantList{QStringLiteral("2024-01-15"), QStringLiteral("2024-01-21")}));
    // The figure is the one SQL gives for those days.
    const QVariantList rows = cache->RunSqlStmtSync(QStringLiteral(
        "select sum(case when tas_n_type = 12 then -abs(tas_n_sum_real) else tas_n_sum_real end) as v_n_r "
        "from Transactions join Documents on doc_id_docid = tas_id_docid where (1)"));
    // The commas are taken out before the text becomes a number, and the sum is rounded to two
    // decimals like the text: 1,234.56 is compared with 1234.56.
    QCOMPARE(kpi(QStringLiteral("revenue")).remove(QLatin1Char(',')).toDouble(),
             std::round(rows.value(0).toDouble() * 100) / 100);
    QVERIFY(kpi(QStringLiteral("revenue")) != allRevenue);
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('.mk-chip[data-dim=\"period\"] .mk-chip-values').textContent"))
                 .toString(),
             QStringLiteral("Jan 15 – Jan 21, 2024"));
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-print-filters').textContent"))
                .toString()
                .contains(QStringLiteral("Period = Jan 15 – Jan 21, 2024")));
    // The same preset again changes nothing; a custom range replaces it; undo goes back step by step.
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    js(QStringLiteral(
        "document.querySelector('.mk-btn-period').click();"
        "var d = document.querySelectorAll('.mk-custom .mk-date'); d[0].value = '03.01.2024';"
        "d[1].value = '2024-01-05'; document.querySelector('.mk-custom .mk-btn-primary').click()"));
    waitReady();
    // The first date was typed as 03.01.2024 and means 3 January; the second was typed in the ISO
    // form. Both are stored in the ISO form.
    QCOMPARE(cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")),
             (QVariantList{QStringLiteral("2024-01-03"), QStringLiteral("2024-01-05")}));
    js(QStringLiteral("document.querySelector('.mk-btn-period').click();"
                      "var d = document.querySelectorAll('.mk-custom .mk-date'); d[0].value = '2024-02-30';"
                      "document.querySelector('.mk-custom .mk-btn-primary').click()"));
    // 30 February does not exist: the picker shows an error and leaves the period as it was.
    QVERIFY(
        !js(QStringLiteral("document.querySelector('.mk-custom-error').textContent")).toString().isEmpty());
    js(QStringLiteral("MK.closeDropdowns(); MK.undo()"));
    waitReady();
    // One undo leads from the custom range straight back to the week before it. Had the repeated
    // preset or the rejected date made a step of its own, another period would be here or the
    // custom range would still stand.
    QCOMPARE(
        cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")).value(0).toString(),
        QStringLiteral("2024-01-15"));
    js(QStringLiteral("MK.undo()"));
    waitReady();
    // The second undo takes back the first period, and the figure for all days returns.
    QCOMPARE(kpi(QStringLiteral("revenue")), allRevenue);
}

// A session whose second store opens a week late, for like-for-like stores.
QString tst_ReportPages::lateStoreSession()
{
    const QString dir = tmp.filePath(QStringLiteral("late"));
    const QString reports = tmp.filePath(QStringLiteral("late-reports"));
    // A folder that is already there is the session made by an earlier call, which is used again.
    if (QFile::exists(dir))
        return dir;
    if (runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("21"),
                QStringLiteral("--stores"), QStringLiteral("2")}) != 0)
        return QString();
    // The pattern covers the reports of store 102 for 1 to 7 January, so its first day in the
    // session is the 8th.
    for (const QString &name : QDir(reports).entryList({QStringLiteral("102_2024010[1-7]*")}, QDir::Files))
        QFile::remove(QDir(reports).filePath(name));
    if (runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                QStringLiteral("Late store"), QStringLiteral("--no-pace"), dir, reports}) != 0)
        return QString();
    return dir;
}

void tst_ReportPages::comparisonShowsChangeAndLikeForLike()
{
    load(1);
    // Without a period there is nothing to compare with, and the page says what to do instead of
    // showing empty changes.
    QVERIFY(js(QStringLiteral("document.getElementById('mk-cmp-hint').textContent"))
                .toString()
                .startsWith(QStringLiteral("Choose a period")));
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    const QString previous =
        js(QStringLiteral(
               "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"prev\"]').textContent"))
            .toString();
    // An arrow, the change in percent with one decimal, the difference with two in brackets and
    // the length of the period, for example "▲ +3.2% (+1,234.50) vs prev. 7 d.". The minus
    // accepted here is the typographic sign and not a hyphen.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^[▲▼] [+−]\\d+\\.\\d% \\([+−][\\d,]+\\.\\d\\d\\) vs prev\\. 7 d\\.$"))
                 .match(previous)
                 .hasMatch(),
             qPrintable(previous));
    // The session begins in January 2024, so nothing lies a year before this week.
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"year\"]').textContent"))
                 .toString(),
             QStringLiteral("no data vs a year earlier"));
    // A rise in the share of returns is bad news, a rise in revenue good news.
    const QString cls =
        js(QStringLiteral("document.querySelector('[data-kpi=\"revenue\"] .mk-cmp-value').className"))
            .toString();
    // The revenue may have risen or fallen; either way the class for good news must go with the
    // arrow pointing up.
    QCOMPARE(cls.contains(QLatin1String("mk-cmp-good")), previous.startsWith(QStringLiteral("▲")));

    const QString late = lateStoreSession();
    QVERIFY(!late.isEmpty());
    OwnView restore{this, view, analysis, cache};
    createView();
    openSession(late);
    load(1);
    // The week before this one is 1 to 7 January, when the second store has no reports. Only the
    // first store has sales in both weeks, which gives the "1 of 2 stores" below.
    js(QStringLiteral("MK.period.set('2024-01-08', '2024-01-14')"));
    waitReady();
    const QString revenue = kpi(QStringLiteral("revenue"));
    js(QStringLiteral("document.querySelector('.mk-lfl input').click()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-lfl-count').textContent")).toString(),
             QStringLiteral(" (1 of 2 stores)"));
    // The figure drops the store that cannot be compared, so it has to differ from the one for
    // both stores.
    QVERIFY(kpi(QStringLiteral("revenue")) != revenue);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#chart-stores canvas').length")).toInt(), 1);
    // The CSV text ends with a line break, so one store splits into three parts: the header, its
    // line and an empty rest.
    QCOMPARE(js(QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'chart-stores'; "
                               "})[0].csv.split('\\r\\n').length"))
                 .toInt(),
             3);
    js(QStringLiteral("document.querySelector('.mk-lfl input').click()"));
    waitReady();
    // Switching the option off has to restore the figure for both stores.
    QCOMPARE(kpi(QStringLiteral("revenue")), revenue);
}

// A page keeps its answers while a statement and its filters stay the same: the store chart,
// which shows every store whatever the store filter, is drawn again from its answer after a click
// on a store. An import in the meantime makes the kept answers old.
void tst_ReportPages::keptAnswersGiveWayToAnImport()
{
    const QString dir = tmp.filePath(QStringLiteral("growing"));
    const QString first = tmp.filePath(QStringLiteral("growing-1")),
                  more = tmp.filePath(QStringLiteral("growing-2"));
    QCOMPARE(runCli({QStringLiteral("sample"), first, QStringLiteral("--days"), QStringLiteral("3"),
                     QStringLiteral("--stores"), QStringLiteral("2")}),
             0);
    // Three days first and then six days of the same two stores, so the second import brings new
    // days and larger sums.
    QCOMPARE(runCli({QStringLiteral("sample"), more, QStringLiteral("--days"), QStringLiteral("6"),
                     QStringLiteral("--stores"), QStringLiteral("2")}),
             0);
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                     QStringLiteral("Growing"), QStringLiteral("--no-pace"), dir, first}),
             0);
    OwnView restore{this, view, analysis, cache};
    createView();
    openSession(dir);
    load(1);
    // Store ids are given by the import, so the test asks for one instead of assuming it.
    const QString store =
        cache->RunSqlStmtSync(QStringLiteral("select min(str_id_strid) from Stores")).value(0).toString();
    const QString storesCsv =
        QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'chart-stores'; })[0].csv");
    const QString before = js(storesCsv).toString();
    js(QStringLiteral("MK.select('store', '%1')").arg(store));
    waitReady();
    // The chart does not take the store filter into account, so its data must be the same as
    // before the click.
    QCOMPARE(js(storesCsv).toString(), before);

    // Imports from another process while this view still has the session open, so the page has to
    // find out about the new data by itself.
    QCOMPARE(
        runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--no-pace"), dir, more}),
        0);
    // Without the filter the statement and its filters are those of the first load again. This is
    // the case in which an old kept answer would fit and be used.
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
    const QString after = js(storesCsv).toString();
    QVERIFY2(after != before, qPrintable(after));
    load(1);
    // A page loaded anew has no old answers, so it confirms that the figures after the import were
    // right and not merely different.
    QCOMPARE(js(storesCsv).toString(), after);
}

void tst_ReportPages::timeStepsDrillDownAndOverlay()
{
    load(1);
    // The CSV splits into the header, one line per bar and an empty text after the last line
    // break, hence minus 2: 21 days give 23 parts.
    const QString bars = QStringLiteral("MK.exports.all().filter(function (s) { return s.id === "
                                        "'chart-days'; })[0].csv.split('\\r\\n').length - 2");
    QCOMPARE(js(bars).toInt(), 21);
    // The chart takes each new step and comparison in place: the same chart, drawn anew.
    const QString chart = chartOf(QStringLiteral("#chart-days canvas"));
    const QString pixels = QStringLiteral("document.querySelector('#chart-days canvas').toDataURL()");
    // Kept on the window object, which lasts until the next load. The page is not loaded again in
    // this test, so later comparisons really are with this chart and these pixels.
    js(QStringLiteral("window.daysChart = %1; window.daysPixels = %2").arg(chart, pixels));
    // A redraw under a filter keeps the tool bar as it is; a new step builds it again.
    js(QStringLiteral(
        "window.stepBar = document.querySelector('.mk-timeline-bar .mk-seg'); MK.select('store', '1')"));
    waitReady();
    // Compares the element itself and not its text: a bar built anew with the same buttons would
    // fail.
    QVERIFY(
        js(QStringLiteral("document.querySelector('.mk-timeline-bar .mk-seg') === window.stepBar")).toBool());
    js(QStringLiteral("MK.undo()"));
    waitReady();
    // Gives three things in one call: whether the chart is still the object kept above, how many
    // data sets it has, and how many elements the last one holds.
    const QString drawn =
        QStringLiteral("(function (c) { return [c === window.daysChart, c.data.datasets.length,"
                       " c.getDatasetMeta(c.data.datasets.length - 1).data.length]; })(%1)")
            .arg(chart);
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"week\"]').click()"));
    waitReady();
    QCOMPARE(js(bars).toInt(), 3); // Jan 1 2024 was a Monday: three whole weeks
    // The same chart object with one data set of three bars. The next check compares the picture,
    // since the data could change without a redraw.
    QCOMPARE(js(drawn).toList(), (QVariantList{true, 1, 3}));
    QVERIFY(js(pixels + QStringLiteral(" !== window.daysPixels")).toBool());
    QVERIFY(
        js(QStringLiteral("document.querySelector('.mk-timeline-bar .mk-seg') !== window.stepBar")).toBool());
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"week\"]').className"))
                .toString()
                .contains(QLatin1String("mk-on")));
    // A click on the second week opens its days, with a way back.
    js(QStringLiteral("MK.timeline.drill('2024-01-08', '2024-01-14', 'week')"));
    waitReady();
    // The days of the second week, 8 to 14 January, replace the three weeks.
    QCOMPARE(js(bars).toInt(), 7);
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-btn-back').textContent")).toString(),
             QStringLiteral("‹ Back to weeks"));
    js(QStringLiteral("document.querySelector('.mk-btn-back').click()"));
    waitReady();
    // Going back returns to the three weeks, so opening one week did not lose the chosen step.
    QCOMPARE(js(bars).toInt(), 3);
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"auto\"]').click()"));
    waitReady();
    // The previous period drawn over the bars.
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"prev\"]').click()"));
    waitReady();
    // The seven days before 15 to 21 January. The note names them because the axis shows the dates
    // of the chosen period.
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-timeline-note').textContent")).toString(),
             QStringLiteral("Line: Jan 8 – Jan 14, 2024"));
    // Two data sets now, the bars and the line over them, with seven points for the seven days.
    QCOMPARE(js(drawn).toList(), (QVariantList{true, 2, 7}));
    QVERIFY(
        js(QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'chart-days'; })[0].csv"))
            .toString()
            .contains(QLatin1String("Comparison period")));
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"none\"]').click()"));
    waitReady();
    // Without the comparison the second data set has to go from the chart kept in place, or its
    // line would stay on the picture.
    QCOMPARE(js(drawn).toList(), (QVariantList{true, 1, 7}));
}

void tst_ReportPages::tablesSortTotalAndCount()
{
    load(3);
    // Reads the third column as numbers in the order shown, with the commas between thousands
    // removed.
    const QString revenues = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('#table-tills tbody tr td:nth-child(3)'),"
        "function (td) { return Number(td.textContent.replace(/,/g, '')); })");
    // The first click on a header of figures sorts the largest first. The rows are already there,
    // so the order is read without waitReady().
    js(QStringLiteral("document.querySelector('#table-tills th:nth-child(3)').click()"));
    const QVariantList desc = js(revenues).toList();
    QVERIFY(desc.size() > 2);
    for (int i = 1; i < desc.size(); ++i)
        QVERIFY(desc.at(i - 1).toDouble() >= desc.at(i).toDouble());
    js(QStringLiteral("document.querySelector('#table-tills th:nth-child(3)').click()"));
    // The second click turns the order round; comparing the two ends is enough to see that.
    QVERIFY(js(revenues).toList().first().toDouble() <= js(revenues).toList().last().toDouble());
    double sum = 0;
    for (const QVariant &v : desc)
        sum += v.toDouble();
    // The footer's total has to agree with the rows above it. The sum is rounded to two decimals
    // because adding many fractions as doubles leaves tiny remainders.
    QCOMPARE(js(QStringLiteral("document.querySelector('#table-tills tfoot td:nth-child(3)').textContent"))
                 .toString()
                 .remove(QLatin1Char(','))
                 .toDouble(),
             std::round(sum * 100) / 100);
    QCOMPARE(
        js(QStringLiteral("document.querySelector('#table-tills .mk-table-note').textContent")).toString(),
        QStringLiteral("%1 rows").arg(desc.size()));
    // The sort is kept with the page.
    load(3);
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('#table-tills th:nth-child(3)').getAttribute('data-sorted')"))
                 .toString(),
             QStringLiteral("asc"));
}

// The window's save dialog is the receiver of ExportRequested; here the test answers for it.
// A grid (the heat map, the calendar) that keeps its cells under a new filter takes the new
// cells' content in place, and a chart that only changes its colours (its own dimension filtered)
// takes the new colours in place: either way the page shows what drawing it anew shows.
void tst_ReportPages::redrawnInPlaceAsDrawnAnew_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("grid");   // the container of a grid kept in place
    QTest::addColumn<QString>("charts"); // containers of charts drawn again, comma-separated
    QTest::newRow("p1 store") << 1 << "MK.select('store', '1')"
                              << "heat"
                              << "chart-stores,chart-days";
    QTest::newRow("p1 weekday") << 1 << "MK.select('weekday', '3')"
                                << "heat"
                                << "chart-stores";
    // The item id is read from the session by the page itself, as the first column of the first
    // row, so the row needs no fixed id.
    QTest::newRow("p2 item")
        << 2 << "MK.select('item', MK.runSync('select min(itm_id_itmid) as v_n_i from Items')[0][0])"
        << ""
        << "chart-top-rev,chart-top-qty,chart-abc";
    QTest::newRow("p5 store") << 5 << "MK.select('store', '2')"
                              << "coverage"
                              << "";
}

// Takes a snapshot of the grid and charts after a filter was applied in place, loads the page
// again with the same filter and expects the same snapshot.
void tst_ReportPages::redrawnInPlaceAsDrawnAnew()
{
    QFETCH(int, number);
    QFETCH(QString, filter);
    QFETCH(QString, grid);
    QFETCH(QString, charts);
    load(number);
    // For a grid its HTML; for a chart its axis ticks and, for each bar, colour, height rounded to
    // whole pixels, and the title and text of its tooltip. The tooltip callbacks are called
    // directly, so a text left over from the old data is found without moving the mouse.
    const QString shown =
        QStringLiteral("JSON.stringify({ grid: '%1' ? document.getElementById('%1').innerHTML : '',"
                       "  charts: '%2'.split(',').filter(Boolean).map(function (id) {"
                       "    var c = Chart.instances[Object.keys(Chart.instances).filter(function (k) {"
                       "      return Chart.instances[k].canvas.parentNode.id === id; })[0]];"
                       "    var tips = c.options.tooltips.callbacks;"
                       "    return { ticks: Object.keys(c.scales).sort().map(function (k) { return "
                       "c.scales[k].ticks; }),"
                       "      bars: c.data.datasets.map(function (d, i) {"
                       "        return c.getDatasetMeta(i).data.map(function (e, j) {"
                       "          var item = { index: j, datasetIndex: i };"
                       "          return [e._view.backgroundColor, Math.round(e._view.y),"
                       "            tips.title([item]), tips.label(item)]; }); }) };"
                       "  }) })")
            .arg(grid, charts);
    const QString before = js(shown).toString();
    // A property set on an element from a script is lost when the element is replaced, so finding
    // it again after the filter proves that the grid kept its cells.
    js(QStringLiteral("if ('%1') document.getElementById('%1').firstChild.mkKept = true").arg(grid));
    js(filter);
    waitReady();
    QVERIFY(js(QStringLiteral("MK.activeFilters().length")).toInt() == 1);
    if (!grid.isEmpty())
        QVERIFY(js(QStringLiteral("document.getElementById('%1').firstChild.mkKept === true").arg(grid))
                    .toBool());
    const QString inPlace = js(shown).toString();
    load(number); // the filter stays with the session: the same page drawn anew
    // If the filter had changed nothing visible, the comparison with the page drawn anew would
    // prove nothing.
    QVERIFY(inPlace != before);
    QCOMPARE(js(shown).toString(), inPlace);
}

// A heat-map cell's tip, written as the pointer moves over it, names its slot and tells its
// revenue and receipts; a map patched under a filter tells the new figures, as one drawn anew.
void tst_ReportPages::heatTipTellsTheSlotsFigures()
{
    // Moves the pointer over the cell of a slot and returns the tip it then has. The cell is
    // scrolled into view first, as the position is that within the visible area. dx shifts the
    // pointer, so that a second visit to the same cell is a move and not a repeat of the last
    // position.
    const auto tipAt = [this](const QString &slot, int dx) {
        const QJsonObject box = jsObject(
            QStringLiteral("(function () { var c = document.querySelector('.mk-heat-cell[data-slot=\"%1\"]');"
                           " c.scrollIntoView(false); var r = c.getBoundingClientRect();"
                           " return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()")
                .arg(slot));
        QMouseEvent move(QEvent::MouseMove,
                         QPointF(box.value(QStringLiteral("x")).toDouble() + dx,
                                 box.value(QStringLiteral("y")).toDouble()),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent() returns when the page has handled the move, so the title can be read at
        // once.
        QApplication::sendEvent(view, &move);
        return js(QStringLiteral("document.querySelector('.mk-heat-cell[data-slot=\"%1\"]').title").arg(slot))
            .toString();
    };
    load(1);
    // No cell has a tip until the pointer reaches it, so a tip found later was written by the
    // move.
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-heat-cell[title]') === null")).toBool());
    const QString all = tipAt(QStringLiteral("5-18"), 0);
    // The expected beginning is built with the page's own texts and formats for weekday 5 and hour
    // 18, so it holds in any language.
    QVERIFY2(
        all.startsWith(
            js(QStringLiteral("MK.fmt.weekday(5, true) + ' ' + MK.fmt.hourRange(18) + ': '")).toString()),
        qPrintable(all));
    QVERIFY2(all.contains(js(QStringLiteral("MK.t('receiptsShort')")).toString()), qPrintable(all));

    js(QStringLiteral("MK.select('store', '1')"));
    waitReady();
    // The pointer still over the cell: its next move tells the figures of the map in view.
    const QString patched = tipAt(QStringLiteral("5-18"), 1);
    // The tip of the first move must not remain after the store filter has changed the cell's
    // figures.
    QVERIFY(patched != all);
    load(1); // the filter stays with the session: the map drawn anew
    QCOMPARE(tipAt(QStringLiteral("5-18"), 0), patched);
}

// A heat-map figure wider than its cell is left out rather than running over the next cells.
void tst_ReportPages::heatFiguresFitTheirCells()
{
    view->resize(1024, 768);
    load(1);
    // Draws the map directly from made-up rows of weekday, hour, revenue and receipts. The first
    // amount, 5e11, is far too wide for a cell at this window width; the other two are ordinary.
    js(QStringLiteral(
        "MK.heatMap(document.getElementById('heat'), [['1', '00', 5e11, 10], ['1', '01', 1500, 2],"
        " ['1', '23', 2500, 3]])"));
    // The cell stays in the map without its figure, so the grid keeps its shape.
    QCOMPARE(js(QStringLiteral("document.querySelector('[data-slot=\"1-00\"]').textContent")).toString(),
             QString());
    QCOMPARE(js(QStringLiteral("document.querySelector('[data-slot=\"1-01\"]').textContent")).toString(),
             js(QStringLiteral("MK.fmt.thousands(1500)")).toString());
    // Looks at all cells, with one pixel allowed for rounding.
    QCOMPARE(js(QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('.mk-heat-cell'),"
                               " function (c) { return c.scrollWidth > c.clientWidth + 1; }).length"))
                 .toInt(),
             0);
}

// A list drawn again keeps its leading rows where they show the same (a period that ends on the
// last day with data shows the same newest receipts), and shows what a list drawn anew shows.
void tst_ReportPages::listKeepsRowsThatShowTheSame()
{
    cache->ResetConstraint();
    load(4);
    // The rows in view, which are there once the list is drawn (those below follow a frame later).
    const QString body =
        QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#list tbody tr[data-i]'),"
                       " function (tr) { return tr.getBoundingClientRect().top < innerHeight; })"
                       ".map(function (tr) { return tr.outerHTML; }).join('')");
    const QString keptRows =
        QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#list tbody tr[data-i]'),"
                       " function (tr) { return tr.mkKept === true; }).length");
    // Sets the mark on all rows built so far. The mark is a script property and not an attribute,
    // so it does not appear in the HTML that is compared.
    const auto markRows = [&] {
        js(QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll('#list tbody tr[data-i]'),"
                          " function (tr) { tr.mkKept = true; })"));
    };
    // A receipt chosen: its row is marked, in kept rows too.
    js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"1\"] td').click()"));
    waitReady();
    // Marked after the choice has been drawn, so that only the change of period can take the marks
    // away.
    markRows();
    js(QStringLiteral("var p = MK.period.presets()[8]; MK.period.set(p.from, p.to)"));
    waitReady();
    // The rows in view are kept.
    const int inView =
        js(QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#list tbody tr[data-i]'),"
                          " function (tr) { return tr.getBoundingClientRect().top < innerHeight; }).length"))
            .toInt();
    // More than one, because the row looked at below is the one with index 1.
    QVERIFY(inView > 1);
    QVERIFY2(js(keptRows).toInt() >= inView, qPrintable(js(keptRows).toString()));
    // The chosen receipt is still marked, in a row that was not built again.
    QVERIFY(js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"1\"]').classList"
                              ".contains('mk-row-selected')"))
                .toBool());
    const QString inPlace = js(body).toString();
    load(4); // the period stays with the session: the list drawn anew
    QCOMPARE(js(body).toString(), inPlace);

    // Another store than the newest receipt's: no row is kept, and the list is what a list drawn
    // anew shows.
    markRows();
    // Reads the store of the first row and filters on a different one, so the row that led the
    // list cannot be in the new one. MK.sql.str() turns the key into an SQL literal.
    js(QStringLiteral(
        "var newest = document.querySelector('#list tbody tr[data-i=\"0\"] [data-dim=\"store\"]')"
        ".getAttribute('data-key');"
        "MK.select('store', MK.runSync('select min(str_id_strid) from Stores where str_id_strid <> ' +"
        " MK.sql.str(newest))[0][0])"));
    waitReady();
    // The first row differs, so no leading rows can be kept and the whole list is built again.
    QCOMPARE(js(keptRows).toInt(), 0);
    const QString other = js(body).toString();
    QVERIFY(other != inPlace);
    load(4);
    QCOMPARE(js(body).toString(), other);
    // The chosen receipt is kept in local storage, which init() does not clear. Left there, it
    // would be open again in later tests of the receipts page.
    js(QStringLiteral("localStorage.removeItem('marlek.receipts.selected'); MK.clearFilters()"));
    waitReady();

    // A table that ignores its own filter keeps its rows under it, and marks the row chosen.
    load(3);
    js(QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll('#table-cashiers tbody tr'),"
                      " function (tr) { tr.mkKept = true; })"));
    js(QStringLiteral("document.querySelector('#table-cashiers tbody tr[data-i=\"1\"] td').click()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.values('cashier').length")).toInt(), 1);
    // The filter on cashiers leaves this table's own rows alone, so the clicked row is still the
    // same element.
    QVERIFY(
        js(QStringLiteral("document.querySelector('#table-cashiers tbody tr[data-i=\"1\"]').mkKept === true"))
            .toBool());
    // Joins the indexes of all marked rows, so "1" also says that no other row is marked.
    QCOMPARE(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                               "'#table-cashiers tbody tr.mk-row-selected'), function (tr) {"
                               " return tr.getAttribute('data-i'); }).join()"))
                 .toString(),
             QStringLiteral("1"));
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
}

// A statement the session cannot answer: its widget says what happened instead of waiting for
// ever, the page gets ready, the error is among the page's errors, and a later answer clears it.
void tst_ReportPages::failedStatementIsShownNotAwaited()
{
    load(1);
    // Adds a widget whose statement depends on window.failing: first it names a column that does
    // not exist, later it is a valid count. The same widget can so be seen failing and recovering.
    js(QStringLiteral(
        "window.failing = true;"
        "var box = document.createElement('div'); box.id = 'failing';"
        "document.getElementById('mk-main').appendChild(box);"
        "MK.widget({ id: 'failing', el: box, render: function () { box.setAttribute('data-drawn', '1'); },"
        "  sql: function () { return 'select ' + (window.failing ? 'no_such_column' : 'count(*) as v_n_c') +"
        "    ' from Stores where (1)'; } });"));
    // waitReady() would fail here, since it demands an empty list of page errors and this test
    // causes one on purpose.
    QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("window.marlekReady === true")).toBool(), 30000);
    const QString note =
        js(QStringLiteral("document.querySelector('#failing .mk-failure').textContent")).toString();
    // The text tells the user that the part is missing and also gives the database's reason.
    QVERIFY2(note.startsWith(QLatin1String("This part could not be computed: ")) &&
                 note.contains(QLatin1String("no_such_column")),
             qPrintable(note));
    QCOMPARE(
        js(QStringLiteral("document.querySelector('#failing').classList.contains('mk-loading')")).toBool(),
        false);
    QVERIFY(js(QStringLiteral("marlekErrors.join()")).toString().contains(QLatin1String("failing: ")));
    // The error list is emptied first because the waitReady() that follows checks it. That call
    // checks the console messages too, so the failure must not have been written there.
    js(QStringLiteral("window.failing = false; marlekErrors.length = 0; MK.reload('failing')"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#failing .mk-failure').length")).toInt(), 0);
    QCOMPARE(js(QStringLiteral("document.querySelector('#failing').getAttribute('data-drawn')")).toString(),
             QStringLiteral("1"));
}

// Checks that the receipts page builds only the rows near the view, that the table nevertheless
// has its full height and data, and that a row built later works like the first ones.
void tst_ReportPages::longListBuildsRowsAsTheyScrollIn()
{
    load(4);
    const QString built = QStringLiteral("document.querySelectorAll('#list tbody tr').length");
    const QString height = QStringLiteral("document.querySelector('#list table').offsetHeight");
    // Some rows have to be there at once, but not all of the 100 that the list shows.
    const int first = js(built).toInt();
    QVERIFY2(first > 0 && first < 100, qPrintable(QString::number(first)));
    // Drawn to the bottom of the view, and a margin below once the drawing is on the screen.
    const QString reach =
        QStringLiteral("(function () { var rows = document.querySelectorAll('#list tbody tr');"
                       " return rows[rows.length - 1].getBoundingClientRect().bottom - innerHeight; })()");
    // The last built row ends at or below the lower edge of the view, so no blank area is visible
    // when the page reports itself ready.
    QVERIFY2(js(reach).toDouble() >= 0, qPrintable(js(reach).toString()));
    // Retried, because the rows for the margin of 600 pixels are added only after the first
    // drawing.
    QTRY_VERIFY2(js(reach).toDouble() >= 600, qPrintable(js(reach).toString()));
    QVERIFY(js(built).toInt() < 100);
    const double before = js(height).toDouble();
    // The data offered as CSV is the whole list, built or not.
    QCOMPARE(js(QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'list'; })[0]"
                               ".csv.split('\\r\\n').length"))
                 .toInt(),
             1 + 100 + 1);
    js(QStringLiteral("window.scrollTo(0, document.body.scrollHeight)"));
    // Reaching the end of the page brings the remaining rows, and no placeholder for later rows
    // may be left.
    QTRY_COMPARE(js(built).toInt(), 100);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-later').length")).toInt(), 0);
    // The table was as tall as all its rows before they were built, so the scroll bar was right.
    const double after = js(height).toDouble();
    // A difference of up to 5 percent is allowed, as the height of rows not yet built can only be
    // estimated.
    QVERIFY2(qAbs(after - before) < after * 0.05, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
    // A row built as it scrolled in opens its receipt.
    const QString number =
        js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"99\"] td').textContent"))
            .toString();
    // Index 99 is the last of the 100 rows, counted from 0, and was not among the first ones
    // built.
    js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"99\"] td').click()"));
    waitReady();
    // The space after the number is part of the comparison: without it, receipt 12 would also
    // accept the text for 123.
    QVERIFY2(js(QStringLiteral("document.getElementById('receipt-sub').textContent"))
                 .toString()
                 .startsWith(QStringLiteral("No. %1 ").arg(number)),
             qPrintable(number));
    QVERIFY(js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"99\"]').className"))
                .toString()
                .contains(QStringLiteral("mk-row-selected")));
    // Removes the chosen receipt, which init() would leave in local storage, and returns to the
    // top for the checks below.
    js(QStringLiteral("localStorage.removeItem('marlek.receipts.selected'); window.scrollTo(0, 0)"));

    // The note under the list tells how many receipts of all, under each filter.
    const QString note = QStringLiteral("document.querySelector('#more .mk-table-note').textContent");
    // Counts the receipts of a store straight from Documents with its own condition, apart from
    // how the page filters.
    const auto count = [this](const QString &store) {
        return cache
            ->RunSqlStmtSync(
                QStringLiteral("select count(*) from Documents where doc_id_strid = %1").arg(store))
            .value(0)
            .toInt();
    };
    // One store after the other, so a count kept from the first filter would be wrong for the
    // second.
    for (const QString &store : {QStringLiteral("1"), QStringLiteral("2")}) {
        js(QStringLiteral("MK.clearFilters(); MK.select('store', '%1')").arg(store));
        waitReady();
        QCOMPARE(js(note).toString(),
                 js(QStringLiteral("MK.t('firstRows', MK.fmt.num(100), MK.fmt.num(%1))").arg(count(store)))
                     .toString());
    }
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
}

// Covers the way of an exported table from the button to the saved file's message, and then the
// saved views: recalled from another page, recalled as one undo step, and kept over a restart.
void tst_ReportPages::csvExportAndSavedViews()
{
    QByteArray saved;
    const auto connection =
        connect(cache, &CYvCache::ExportRequested, this, [&](const QString &name, const QByteArray &data) {
            // Session, page and table make up the suggested file name. A failed comparison in here
            // leaves the lambda only, and the later checks on the saved data then fail as well.
            QCOMPARE(name, QStringLiteral("Test shops - Staff and tills - Tills.csv"));
            saved = data;
            // Answers as the window would after saving. Nothing is written to that path; the page
            // only shows it.
            cache->ExportSaved(QStringLiteral("/tmp/Tills.csv"));
        });
    load(3);
    // The lambda runs within this call, so the data and the message are there when it returns.
    js(QStringLiteral("document.querySelector('#card-tills .mk-btn-csv').click()"));
    // The lambda refers to local variables of this function and must not be called after they are
    // gone.
    disconnect(connection);
    // The data starts with the UTF-8 byte order mark, followed by the header line with commas
    // between the columns.
    QVERIFY(saved.startsWith("\xEF\xBB\xBFTill,Store,Revenue,Receipts,"));
    QCOMPARE(js(QStringLiteral("document.getElementById('mk-toast').textContent")).toString(),
             QStringLiteral("Saved to /tmp/Tills.csv"));

    // A view saved on one page comes back from another with its filters and period.
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    js(QStringLiteral("MK.select('store', '1', false)"));
    waitReady();
    QVERIFY(js(QStringLiteral("MK.views.save('Week three')")).toBool());
    QSignalSpy finished(view, &QWebView::loadFinished);
    js(QStringLiteral("MK.clearFilters(); MK.go(5)"));
    // The spy waits for the next page load each time, first for page 5 and then for the page that
    // the view belongs to.
    QVERIFY(finished.wait(30000));
    waitReady();
    js(QStringLiteral("MK.views.recall('Week three')"));
    QVERIFY(finished.wait(30000));
    waitReady();
    // The view brings back the page it was saved on, not only its filters.
    QCOMPARE(view->title(), QStringLiteral("Staff and tills"));
    QCOMPARE(cache->GetConstraint(QStringLiteral("store"), QStringLiteral("doc_id_strid")),
             QVariantList{QStringLiteral("1")});
    QCOMPARE(cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")).size(), 2);

    // Recalled on its own page, a view is one step of the filter history: after a clear of its
    // two filters, undo takes the view back and leaves the clear; undo again brings both back.
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
    js(QStringLiteral("MK.views.recall('Week three')"));
    waitReady();
    const QString active = QStringLiteral("MK.activeFilters().map(function (f) { return f.key; }).join()");
    QCOMPARE(js(active).toString(), QStringLiteral("period,store"));
    js(QStringLiteral("MK.undo()"));
    waitReady();
    // Recalling set two filters at once, and a single undo removes both. The empty list here is
    // the state after the clear.
    QCOMPARE(js(active).toString(), QString());
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(js(active).toString(), QStringLiteral("period,store"));
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
    cache->CloseWorkingDirectory();
    openSession();
    // The view is read back from the session. Only commandLine(), which runs later, saves one
    // besides this test.
    QCOMPARE(cache->SavedViews().size(), 1);
}

void tst_ReportPages::periodAndComparisonInBothLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("counts");
    // English has one form for 1 and another for all other numbers, 0 and 21 included.
    QTest::newRow("en")
        << "en_US"
        << "Last 7 days"
        << "vs prev. 7 d."
        << "1 line, 2 lines, 4 lines, 5 lines, 11 lines, 12 lines, 21 lines, 22 lines, 25 lines, "
           "111 lines, 0 lines";
    // Russian has three forms: one for 1 and 21, one for 2, 4 and 22, and one for 5, 25 and 0 as
    // well as 11, 12 and 111, which do not follow their last digit.
    QTest::newRow("ru") << "ru_RU" << QString::fromUtf8("Последние 7 дней")
                        << QString::fromUtf8("к пред. 7 дн.")
                        << QString::fromUtf8(
                               "1 строка, 2 строки, 4 строки, 5 строк, 11 строк, 12 строк, 21 строка, "
                               "22 строки, 25 строк, 111 строк, 0 строк");
}

void tst_ReportPages::periodAndComparisonInBothLanguages()
{
    QFETCH(QString, locale);
    QFETCH(QString, picker);
    QFETCH(QString, previous);
    QFETCH(QString, counts);
    // Set for the time of the load only, as in fitsTheWindow(), because the page settles its
    // language then.
    QLocale::setDefault(QLocale(locale));
    load(1);
    QLocale::setDefault(QLocale::c());
    // Counted texts take the language's plural form.
    QCOMPARE(js(QStringLiteral(
                    "MK.texts({tstLines: ['{0} line|{0} lines', "
                    "'{0} \u0441\u0442\u0440\u043e\u043a\u0430|{0} \u0441\u0442\u0440\u043e\u043a\u0438|"
                    "{0} \u0441\u0442\u0440\u043e\u043a']});"
                    "[1, 2, 4, 5, 11, 12, 21, 22, 25, 111, 0].map(function (n) {"
                    "  return MK.tn('tstLines', n, n); }).join(', ')"))
                 .toString(),
             counts);
    // The library keeps one date formatter per set of options: its texts are the engine's own.
    QCOMPARE(
        js(QStringLiteral(
               "[{day: 'numeric', month: 'short', year: 'numeric'}, {day: 'numeric', month: 'short'}, "
               "{day: '2-digit', month: '2-digit', year: 'numeric'}, {weekday: 'long'}, {weekday: 'short'}, "
               "{month: 'long', year: 'numeric'}, {month: 'short', year: 'numeric'}].map(function (o) {"
               "  var bad = [];"
               "  for (var i = 0; i < 400; i += 37) {"
               "    var d = new Date(2023, 0, 1 + i);"
               "    if (MK.dateText(d, o) !== d.toLocaleDateString(MK.locale, o)) bad.push(d.toString());"
               "  }"
               "  return bad.join(', ');"
               "}).join('')"))
            .toString(),
        QString());
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"prev\"]').click()"));
    waitReady();
    // Only the end is compared, since the change itself depends on the figures while the wording
    // depends on the language.
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"prev\"]').textContent"))
                .toString()
                .endsWith(previous));
    saveScreenshot(QStringLiteral("p1-%1-comparison").arg(locale.left(2)));
    js(QStringLiteral("document.querySelector('.mk-btn-period').click()"));
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('[data-preset=\"presetLast7\"] .mk-preset-name').textContent"))
                 .toString(),
             picker);
    // The period was set by its dates and not through this preset. The picker marks the preset all
    // the same because its range is equal.
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('[data-preset=\"presetLast7\"]').classList.contains('mk-on')"))
                .toBool());
    saveScreenshot(QStringLiteral("p1-%1-period-picker").arg(locale.left(2)));
    js(QStringLiteral("MK.closeDropdowns()"));
}

void tst_ReportPages::commandLine_data()
{
    // Arguments that start with "@" are placeholders: "@session" becomes the main session and any
    // other the path of that name in the temporary folder, which is not known when the rows are
    // made. Exit code 2 marks a wrong command line, and 1 a correct one that cannot be carried
    // out.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    const QString s = QStringLiteral("@session");
    QTest::newRow("help") << QStringList{"--help"} << "C" << 0 << "usage: marlek-cli COMMAND";
    QTest::newRow("-h") << QStringList{"-h"} << "C" << 0 << "usage: marlek-cli COMMAND";
    QTest::newRow("help command") << QStringList{"help", "sql"} << "C" << 0 << "--raw prints columns";
    QTest::newRow("version") << QStringList{"--version"} << "C" << 0 << "marlek-cli ";
    QTest::newRow("unknown command") << QStringList{"rport"} << "C" << 2 << "unknown command \"rport\"";
    QTest::newRow("unknown option") << QStringList{"report", "--plain", "--fliter", "x", s, "1", "@out.png"}
                                    << "C" << 2 << "unknown option --fliter";
    QTest::newRow("pages listed") << QStringList{"report", "--help"} << "C" << 0 << "  3  Staff and tills";
    // Filters by the store's name and not its id, with the quotes that initTestCase() put into it,
    // together with a period.
    QTest::newRow("filter and period") << QStringList{"report",   "--plain",
                                                      "--filter", "store=O'Brien's corner",
                                                      "--period", "2024-01-15..2024-01-21",
                                                      s,          "1",
                                                      "@out.png"}
                                       << "C" << 0 << "out.png";
    QTest::newRow("unknown filter") << QStringList{"report", "--plain", "--filter", "shop=1",
                                                   s,        "1",       "@out.png"}
                                    << "C" << 2 << "unknown filter shop";
    QTest::newRow("no such store") << QStringList{"report", "--plain", "--filter", "store=Nowhere",
                                                  s,        "1",       "@out.png"}
                                   << "C" << 2 << "no store matches \"Nowhere\"";
    QTest::newRow("bad period") << QStringList{"report", "--plain", "--period", "2024-01-21..2024-01-01",
                                               s,        "1",       "@out.png"}
                                << "C" << 2 << "is after";
    // The pages would walk every day up to it.
    QTest::newRow("day outside the calendar")
        << QStringList{"report", "--plain", "--filter", "day=9999-12-31", s, "1", "@out.png"} << "C" << 2
        << "the day 9999-12-31 lies outside the session's calendar: its first day is 2024-";
    QTest::newRow("period outside the calendar")
        << QStringList{"export", "--plain", "--period", "01.01.2024..31.12.9999", s, "3", "@csv"} << "C" << 2
        << "the day 31.12.9999 lies outside the session's calendar";
    // Code 1 and not 2: the command line is in order, but the session has no view of that name.
    QTest::newRow("no such view") << QStringList{"report", "--plain", "--view", "Nope", s, "@out.png"} << "C"
                                  << 1 << "no saved view \"Nope\"";
    QTest::newRow("view") << QStringList{"report", "--plain", "--view", "Week three", s, "@view.pdf"} << "C"
                          << 0 << "view.pdf";
    QTest::newRow("all pages") << QStringList{"report", "--plain", "--no-filters", s, "all", "@all.pdf"}
                               << "C" << 0 << "all.pdf";
    QTest::newRow("export") << QStringList{"export", "--plain", s, "3", "@csv"} << "C" << 0
                            << "p3-table-tills.csv";
    QTest::newRow("export in Russian")
        << QStringList{"export", "--plain", s, "3", "@csv-ru"} << "ru_RU.UTF-8" << 0 << "p3-table-tills.csv";
}

// Runs marlek-cli with the arguments of a row and checks its exit code, the stream its text goes
// to and, for some commands, the file written. It does not use runCli(), because it needs the two
// output streams apart and a language set for the program.
void tst_ReportPages::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, lang);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    for (QString &arg : args) {
        // Tested before the general case, which "@session" would match too.
        if (arg == QLatin1String("@session"))
            arg = session;
        else if (arg.startsWith(QLatin1Char('@')))
            arg = tmp.filePath(arg.mid(1));
    }
    // The view is saved here too, so that the row does not rely on the test that saves it from a page.
    if (args.contains(QStringLiteral("Week three")))
        QVERIFY(cache->SaveView(QStringLiteral("Week three"), 3));
    // After the view is saved, which needs the session open, and before the command opens it.
    cache->CloseWorkingDirectory();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), lang);
    // LC_ALL takes precedence over LANG, so a value from the surrounding environment would
    // otherwise decide the language.
    env.insert(QStringLiteral("LC_ALL"), lang);
    process.setProcessEnvironment(env);
    process.start(cli(), args);
    QVERIFY(process.waitForFinished(180000));
    // Opened again before the results are compared, so that a wrong result does not leave the
    // session closed for the next row.
    openSession();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exitCode);
    // Asked-for help and results on stdout, mistakes on stderr.
    QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    // Only the export rows that succeed have a file to look at; the one with a period outside the
    // calendar writes none.
    if (args.first() == QLatin1String("export") && exitCode == 0) {
        QFile file(QDir(args.last()).filePath(QStringLiteral("p3-table-tills.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray csv = file.readAll();
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        // In Russian the columns are separated by semicolons because the comma is the decimal
        // sign, as in "1;Name;123,45;6;". Otherwise the same line reads "1,Name,123.45,6,". The
        // line looked at is the first after the header.
        if (lang.startsWith(QLatin1String("ru")))
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+;[^;]+;\\d+,\\d+;\\d+;"))
                         .match(QString::fromUtf8(csv.split('\n').value(1)))
                         .hasMatch(),
                     csv.left(300).constData());
        else
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d+,[^,]+,\\d+\\.\\d+,\\d+,"))
                         .match(QString::fromUtf8(csv.split('\n').value(1)))
                         .hasMatch(),
                     csv.left(300).constData());
    }
    if (args.last().endsWith(QLatin1String("all.pdf"))) {
        QFile file(args.last());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every page on sheets of its own.
        const QByteArray pdf = file.readAll();
        // The first count also includes each "/Type /Pages" of the page tree, so these are taken
        // off. Five report pages need at least five sheets.
        QVERIFY2(pdf.count("/Type /Page") - pdf.count("/Type /Pages") >= 5, pdf.left(200).constData());
    }
}

// Makes the application object that the widgets need and runs the slots of the class. The moc file
// is included after it because the class with Q_OBJECT is declared in this source file and not in
// a header.
QTEST_MAIN(tst_ReportPages)
#include "tst_reportpages.moc"
