/*
 * Prepares what a report page test needs and drives the page. setUpSessions generates and imports
 * two sessions with the command-line program, then createView builds the view, its page and the
 * bridge, and openSession opens the first session on them. A test then calls load(), changes
 * filters or clicks, and calls waitReady(), which also fails on script errors. The view, analysis
 * and cache pointers are shared by the helpers, so a test that swaps them must put them back
 * through OwnView.
 */
#include "creportpagetest.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QUrl>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

void CReportPageTest::CapturePage::javaScriptConsoleMessage(const QString &message, int line,
                                                            const QString &source)
{
    messages << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
}

QString CReportPageTest::cli()
{
    return qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli");
}

int CReportPageTest::runCli(const QStringList &args, QString *output)
{
    QProcess process;
    // Errors are merged into the normal output, so that *output tells why a command failed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cli(), args);
    // A program that does not start or runs longer than three minutes gives -1, as does a crash
    // below, so it can't be taken for an exit code of 0.
    if (!process.waitForFinished(180000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString CReportPageTest::chartOf(const QString &canvas)
{
    // Chart.instances is keyed by id, so the chart is found by comparing canvases; without a match
    // the expression is undefined. The selector stands between single quotes and must hold none
    // itself.
    return QStringLiteral(
               "(function () { var c = document.querySelector('%1'); return Object.keys(Chart.instances)"
               ".map(function (k) { return Chart.instances[k]; })"
               ".filter(function (x) { return x.canvas === c; })[0]; })()")
        .arg(canvas);
}

CReportPageTest::OwnView::~OwnView()
{
    // Deletes the test's own view before the bridge its page uses. The analysis view is a child of
    // the view and goes with it; only then do the suite's three pointers come back.
    delete test->view;
    delete test->cache;
    test->view = view;
    test->analysis = analysis;
    test->cache = cache;
}

void CReportPageTest::setUpSessions()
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

    // A second session whose calendar spans decades: one store's day moved to 1 January 1970.
    const QString oldReports = tmp.filePath(QStringLiteral("old"));
    QCOMPARE(runCli({QStringLiteral("sample"), oldReports, QStringLiteral("--days"), QStringLiteral("7"),
                     QStringLiteral("--stores"), QStringLiteral("1")},
                    &out),
             0);
    QFile day(oldReports + QStringLiteral("/101_20240101.txt"));
    QVERIFY(day.open(QIODevice::ReadOnly));
    QByteArray bytes = day.readAll();
    day.close();
    // The copy becomes a day of store 199, and the original file of store 101 stays. The calendar
    // thus reaches from 1970 to 2024.
    bytes.replace("01.01.2024", "01.01.1970").replace(";101|", ";199|");
    QFile old(oldReports + QStringLiteral("/199_19700101.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(bytes) == bytes.size());
    // Closed before the import, so that bytes still buffered are on disk when the other process
    // reads the file.
    old.close();
    decades = tmp.filePath(QStringLiteral("decades"));
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                     QStringLiteral("Since 1970"), QStringLiteral("--no-pace"), decades, oldReports},
                    &out),
             0);

    createView();
    openSession();
}

void CReportPageTest::createView()
{
    view = new QWebView;
    // Pages come from this factory as CapturePage; page() casts to that type without a check, so
    // another page class here would break it.
    analysis = new YVAnalysisView(view, qEnvironmentVariable("MARLEK_DATA_DIR"), view,
                                  [](QWebView *owner) { return new CapturePage(owner); });
    // Set before show(): the view is laid out and painted at its full size, but no window appears.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1280, 900);
    view->show();
    cache = new CYvCache;
    analysis->setBridge(cache);
    // The page switch of the main window: the bridge asks, the view loads.
    YVAnalysisView *target = analysis;
    // The lambda keeps the analysis view made here, not the member, so each bridge goes on driving
    // its own view while OwnView has swapped the pointers. Page 0 is not a report page and is
    // ignored.
    connect(cache, &CYvCache::ChangePageSignal, this, [target](int n) {
        if (n > 0)
            target->load(n);
    });
}

void CReportPageTest::initEach()
{
    // The tests share one view and bridge, so filters, page options, messages and size left by the
    // last test are reset here.
    cache->ResetConstraint();
    cache->SetPageOptions(QStringLiteral("{}"));
    page()->messages.clear();
    view->resize(1280, 900);
}

void CReportPageTest::tearDown()
{
    delete view;
    delete cache;
}

void CReportPageTest::openSession(const QString &dir)
{
    QVERIFY(cache->OpenWorkingDirectory(dir.isEmpty() ? session : dir, QString(), false, false));
    // The storage path may bring a new page, so call page() again after this instead of keeping an
    // older pointer.
    analysis->setLocalStoragePath(cache->LocalStoragePath());
}

QVariant CReportPageTest::js(const QString &script)
{
    return page()->mainFrame()->evaluateJavaScript(script);
}

void CReportPageTest::waitReady()
{
    // A filter change clears the mark at once; the page sets it again when every widget has drawn.
    QVERIFY2(analysis->waitUntilReady(60000), qPrintable(analysis->pendingWidgets()));
    // Messages pile up from the last initEach() on, so a script error before this wait fails it as
    // well.
    QVERIFY2(page()->messages.isEmpty(), qPrintable(page()->messages.join(QLatin1Char('\n'))));
    const QString errors = analysis->pageErrors();
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
}

void CReportPageTest::search(const QString &text)
{
    // MK.reload is wrapped once per loaded page, marked by watched, so repeated searches do not
    // stack wrappers. The flag is cleared before the input event, or an earlier search would
    // answer for this one. Percent-encoding carries quotes through the script: O'Brien travels as
    // O%27Brien.
    js(QStringLiteral("window.searchAsked = false;"
                      "if (!MK.reload.watched) {"
                      "  var reload = MK.reload;"
                      "  MK.reload = function (id) { window.searchAsked = true; return reload(id); };"
                      "  MK.reload.watched = true;"
                      "}"
                      "var s = document.getElementById('search'); s.value = decodeURIComponent('%1');"
                      "s.dispatchEvent(new Event('input'));")
           .arg(QString::fromLatin1(QUrl::toPercentEncoding(text))));
    QTRY_VERIFY(js(QStringLiteral("window.searchAsked")).toBool());
}

QString CReportPageTest::copyOfSession(const QString &name) const
{
    const QString copy = tmp.filePath(name);
    if (!QDir().mkpath(copy))
        return QString();
    // Files already in the copy are kept as they are, and folders inside the session are not
    // copied. A failed copy may leave some files behind.
    for (const QString &file : QDir(session).entryList(QDir::Files | QDir::Hidden))
        if (!QFile::exists(copy + QLatin1Char('/') + file) &&
            !QFile::copy(session + QLatin1Char('/') + file, copy + QLatin1Char('/') + file))
            return QString();
    return copy;
}

void CReportPageTest::load(int n)
{
    // The spy must exist before load(), or an early signal would be missed.
    QSignalSpy finished(view, &QWebView::loadFinished);
    analysis->load(n);
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().toBool());
    waitReady();
}

QJsonObject CReportPageTest::jsObject(const QString &script)
{
    // Going through JSON text turns the script's value into a QJsonObject; a value that is no
    // object gives an empty one.
    return QJsonDocument::fromJson(js(QStringLiteral("JSON.stringify(%1)").arg(script)).toString().toUtf8())
        .object();
}

void CReportPageTest::clickBar(const QString &canvas, int index, Qt::KeyboardModifiers modifiers)
{
    // Takes the bar from the last dataset and aims at its middle: a horizontal bar from base 100
    // to x 200 is clicked at 150. The canvas position is added because the click is in view
    // coordinates, so the bar must lie in the visible part of the page.
    const QJsonObject at = jsObject(
        QStringLiteral(
            "(function () { var c = document.querySelector('%1'); var bars = MK.chartAdapter.bars(c);"
            "  var m = bars[bars.length - 1][%2];"
            "  var box = c.getBoundingClientRect();"
            "  var horizontal = %3.config.type === 'horizontalBar';"
            "  return { x: box.left + (horizontal ? (m.x + m.base) / 2 : m.x),"
            "           y: box.top + (horizontal ? m.y : (m.y + m.base) / 2) }; })()")
            .arg(canvas)
            .arg(index)
            .arg(chartOf(canvas)));
    QTest::mouseClick(view, Qt::LeftButton, modifiers,
                      QPoint(qRound(at.value(QStringLiteral("x")).toDouble()),
                             qRound(at.value(QStringLiteral("y")).toDouble())));
}

void CReportPageTest::saveScreenshot(const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // The layout the last changes asked for, before the picture is taken.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Layout requests were sent first; the events run here let the page follow before grab() takes
    // the picture.
    QCoreApplication::processEvents();
    QVERIFY(view->grab().save(dir + QStringLiteral("/report-") + name + QStringLiteral(".png")));
}

int CReportPageTest::chips()
{
    return js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt();
}

QString CReportPageTest::kpi(const QString &id)
{
    return js(QStringLiteral("document.querySelector('[data-kpi=\"%1\"] .mk-kpi-value').textContent").arg(id))
        .toString();
}
