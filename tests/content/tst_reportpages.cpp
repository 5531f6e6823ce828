// The report pages on a generated session, in the web view, page class, package network access
// and bridge the program uses: they load without script errors, draw their charts, filter each
// other on click, undo, keep filters across pages and reopening, search safely; and marlek-cli
// report renders them.
#include "session/cyvcache.h"
#include "web/yvanalysisview.h"
#include "web/yvwebpage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace
{

// Records every console message of the page, so that a script error fails the test.
class CCapturePage : public yvWebPage
{
public:
    using yvWebPage::yvWebPage;
    QStringList messages;

protected:
    void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override
    {
        messages << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

QString cli()
{
    return qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli");
}

int runCli(const QStringList &args, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cli(), args);
    if (!process.waitForFinished(180000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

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
    void reportCommand_data();
    void reportCommand();

private:
    void openSession();
    void load(int page);
    QVariant js(const QString &script);
    void waitReady();
    QString kpi(const QString &id);
    // The page behind the view now: a session's storage comes with a page of its own.
    CCapturePage *page() const { return static_cast<CCapturePage *>(analysis->page()); }

    QTemporaryDir tmp;
    QString session;
    CYvCache *cache = nullptr;
    QWebView *view = nullptr;
    YVAnalysisView *analysis = nullptr;
};

void tst_ReportPages::initTestCase()
{
    QVERIFY(tmp.isValid());
    session = tmp.filePath(QStringLiteral("session"));
    const QString reports = tmp.filePath(QStringLiteral("reports"));
    QString out;
    QCOMPARE(runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("21"),
                     QStringLiteral("--stores"), QStringLiteral("2")},
                    &out),
             0);
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                     QStringLiteral("Test shops"), QStringLiteral("--no-pace"), session, reports},
                    &out),
             0);
    // Names holding quotes: they reach statements only as doubled literals.
    const QString db = session + QStringLiteral("/cache.dat");
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"), db,
                     QStringLiteral(
                         "update Items set itm_s_name = 'Juice \"D''Artagnan\" 1 l' where itm_id_itmid = 1;"
                         "update Stores set str_s_name = 'O''Brien''s corner' where str_id_strid = 1")},
                    &out),
             0);

    view = new QWebView;
    analysis = new YVAnalysisView(view, qEnvironmentVariable("MARLEK_DATA_DIR"), view,
                                  [](QWebView *owner) { return new CCapturePage(owner); });
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1280, 900);
    view->show();
    cache = new CYvCache;
    analysis->setBridge(cache);
    // The page switch of the main window: the bridge asks, the view loads.
    connect(cache, &CYvCache::ChangePageSignal, this, [this](int n) {
        if (n > 0)
            analysis->load(n);
    });
    openSession();
}

void tst_ReportPages::init()
{
    cache->ResetConstraint();
    page()->messages.clear();
}

void tst_ReportPages::cleanupTestCase()
{
    delete view;
    delete cache;
}

void tst_ReportPages::openSession()
{
    QVERIFY(cache->OpenWorkingDirectory(session, QString(), false, false));
    analysis->setLocalStoragePath(cache->LocalStoragePath());
}

QVariant tst_ReportPages::js(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}

void tst_ReportPages::waitReady()
{
    QElapsedTimer clock;
    clock.start();
    // A filter change clears the flag at once; the page sets it again when every widget has drawn.
    while (!js(QStringLiteral("window.marlekReady === true")).toBool() && clock.elapsed() < 60000)
        QTest::qWait(20);
    QVERIFY2(js(QStringLiteral("window.marlekReady === true")).toBool(),
             qPrintable(js(QStringLiteral("marlekPending().join(',')")).toString()));
    QVERIFY2(page()->messages.isEmpty(), qPrintable(page()->messages.join(QLatin1Char('\n'))));
    QCOMPARE(js(QStringLiteral("marlekErrors.length")).toInt(), 0);
}

void tst_ReportPages::load(int n)
{
    QSignalSpy finished(view, &QWebView::loadFinished);
    analysis->load(n);
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().toBool());
    waitReady();
}

QString tst_ReportPages::kpi(const QString &id)
{
    return js(QStringLiteral("document.querySelector('[data-kpi=\"%1\"] .mk-kpi-value').textContent").arg(id))
        .toString();
}

void tst_ReportPages::pageLoadsAndDraws_data()
{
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
    QCOMPARE(drawn.toInt(), charts);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('canvas').length")).toInt(), charts);
    // Only the prompts of the search box and of the receipt view are empty states.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-empty').length")).toInt(), emptyStates);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-loading').length")).toInt(), 0);
}

void tst_ReportPages::clickFiltersOtherWidgetsAndUndoRestores()
{
    load(1);
    const QString revenue = kpi(QStringLiteral("revenue"));
    const QString receipts = kpi(QStringLiteral("receipts"));
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-btn-undo').disabled")).toBool());

    // A click on the busiest heat-map cell filters the key figures on that time slot.
    js(QStringLiteral("document.querySelector('.mk-heat-cell[data-slot=\"5-18\"]').click()"));
    waitReady();
    QVERIFY(kpi(QStringLiteral("revenue")) != revenue);
    QVERIFY(kpi(QStringLiteral("receipts")) != receipts);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip[data-dim=\"slot\"]').length")).toInt(),
             1);
    QCOMPARE(cache->GetConstraint(
                 QStringLiteral("slot"),
                 QStringLiteral("strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2)")),
             QVariantList{QStringLiteral("5-18")});

    js(QStringLiteral("document.querySelector('.mk-btn-undo').click()"));
    waitReady();
    QCOMPARE(kpi(QStringLiteral("revenue")), revenue);
    QCOMPARE(kpi(QStringLiteral("receipts")), receipts);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt(), 0);
}

void tst_ReportPages::filtersSurvivePageChangeAndReopen()
{
    load(3);
    const QString firstTill =
        js(QStringLiteral("document.querySelector('#table-tills tbody tr td:nth-child(2)').textContent"))
            .toString();
    const int tills = js(QStringLiteral("document.querySelectorAll('#table-tills tbody tr').length")).toInt();
    js(QStringLiteral("document.querySelector('#table-tills tbody tr').click()"));
    waitReady();
    // The tills keep their context: all of them, the chosen one marked.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#table-tills tbody tr').length")).toInt(), tills);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#table-tills tbody tr.mk-row-selected').length")).toInt(),
             1);

    // Through the bridge's page change, as the navigation does.
    QSignalSpy finished(view, &QWebView::loadFinished);
    js(QStringLiteral("document.querySelector('.mk-tab[data-page=\"1\"]').click()"));
    QVERIFY(finished.wait(30000));
    waitReady();
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('.mk-chip[data-dim=\"workplace\"] .mk-chip-values').textContent"))
                .toString()
                .startsWith(firstTill));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#chart-stores canvas').length")).toInt(), 1);

    cache->CloseWorkingDirectory();
    openSession();
    load(5);
    QCOMPARE(
        js(QStringLiteral("document.querySelectorAll('.mk-chip[data-dim=\"workplace\"]').length")).toInt(),
        1);
    QVERIFY(!js(QStringLiteral("document.querySelector('.mk-btn-undo').disabled")).toBool());
}

void tst_ReportPages::searchTextIsQuotedAndEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::newRow("quote inside a name") << "D'Artagnan" << 1;
    QTest::newRow("quote and double quote") << "\"D'Art" << 1;
    // As wildcards these would match "Творог 5% 200 г" and "Juice".
    QTest::newRow("percent is no wildcard") << "5%2" << 0;
    QTest::newRow("underscore is no wildcard") << "Juic_" << 0;
    QTest::newRow("statement-breaking text") << "x'); drop table Items; --" << 0;
}

void tst_ReportPages::searchTextIsQuotedAndEscaped()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    load(2);
    // Percent-encoded, so the text reaches the input box unchanged whatever it holds.
    js(QStringLiteral("var s = document.getElementById('search'); s.value = decodeURIComponent('%1');"
                      "s.dispatchEvent(new Event('input'));")
           .arg(QString::fromLatin1(QUrl::toPercentEncoding(text))));
    QTest::qWait(400);
    waitReady();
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
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('.mk-chip[data-dim=\"store\"] .mk-chip-values').textContent"))
                 .toString(),
             QStringLiteral("O'Brien's corner"));
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-print-filters').textContent"))
                .toString()
                .contains(QStringLiteral("O'Brien's")));
}

void tst_ReportPages::reportCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("png") << QStringList{QStringLiteral("2"), QStringLiteral("out.png")} << 0 << "out.png";
    QTest::newRow("pdf") << QStringList{QStringLiteral("4"), QStringLiteral("out.pdf")} << 0 << "out.pdf";
    QTest::newRow("missing page") << QStringList{QStringLiteral("9"), QStringLiteral("none.png")} << 1
                                  << "can't load page 9";
    QTest::newRow("page zero") << QStringList{QStringLiteral("0"), QStringLiteral("none.png")} << 2
                               << "usage:";
    QTest::newRow("other format") << QStringList{QStringLiteral("1"), QStringLiteral("out.jpg")} << 2
                                  << "must end in .png or .pdf";
}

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
        QVERIFY(!QFile::exists(out));
        return;
    }
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (out.endsWith(QLatin1String(".pdf"))) {
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.contains("/Type /Page\n") || bytes.contains("/Type /Page\r") ||
                bytes.contains("/Type /Page "));
        return;
    }
    const QImage image = QImage::fromData(bytes, "PNG");
    QCOMPARE(image.width(), 1280);
    QVERIFY(image.height() > 900);
    // Not blank: the header, the cards and the bars give many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 50);
}

QTEST_MAIN(tst_ReportPages)
#include "tst_reportpages.moc"
