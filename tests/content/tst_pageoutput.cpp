// The report pages on screen, paper and file: they fit the window in both languages, bars stay on
// top of scrolling rows, printing shows the whole story, marlek-cli report renders them (and
// refuses a damaged session), data goes out as CSV and views are saved, and the command line
// answers its options; its filters name exactly one store, and its exports hold whole lists.

#include "creportpagetest.h"
#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebView>
#include <QtTest>

// The tests work on two things: the page shown in the shared view, driven with script through js()
// and waited for with waitReady(), and the marlek-cli program, run as a process of its own against
// a session on disk. A slot whose name ends in _data fills the table of rows, and the slot without
// that ending runs once for each of them. Tests that change or damage a session work on a copy.
// Tests that point the program at the shared session close it in the cache first and open it again
// afterwards.
class tst_PageOutput : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() before every data row, not just once for each test function, so rows
    // must not count on page state left by the row before. The cleanup below runs once, after the
    // last test.
    void init() { initEach(); }
    void cleanupTestCase() { tearDown(); }
    void fitsTheWindow_data();
    void fitsTheWindow();
    void barsStayOnTopOfScrollingRows();
    void printShowsTheWholeStory_data();
    void printShowsTheWholeStory();
    void reportCommand_data();
    void reportCommand();
    void reportOfDamagedSessionFails();
    void fullDiskKeepsTheOldOutput_data();
    void fullDiskKeepsTheOldOutput();
    void symlinkedOutputIsReplaced_data();
    void symlinkedOutputIsReplaced();
    void csvExportAndSavedViews();
    void commandLine_data();
    void commandLine();
    void exportFiltersAndWholeLists_data();
    void exportFiltersAndWholeLists();

private:
    // Runs one statement through the sql command and gives back its trimmed output. When the
    // command fails, the raw output comes back instead, so an error text reaches the caller rather
    // than an empty string.
    QString sqlValue(const QString &db, const QString &stmt);
    // Three stores over 34 days, one of them without its second day (101 files): the store with the
    // highest row id has the code "1", the row id of another; the two stores above the first
    // share one name.
    QString chain;
};

// Builds the chain in three steps that must keep their order: write the sample reports, import
// them, then edit the store rows in the cache. The edits need the rows that the import makes, and
// the export rows at the end of this file count on each detail set here.
void tst_PageOutput::initTestCase()
{
    setUpSessions();
    const QString reports = tmp.filePath(QStringLiteral("chain-reports"));
    chain = tmp.filePath(QStringLiteral("chain"));
    // 34 days for 3 stores make 102 report files. With one removed below, 101 are imported, just
    // more than the hundred rows a list first shows, so the export of the import history has a row
    // past that mark to prove itself with.
    QCOMPARE(runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("34"),
                     QStringLiteral("--stores"), QStringLiteral("3")}),
             0);
    // Removed before the import, so store 101 has no receipts on 2 January. The like-for-like row
    // needs this gap: for 3 January it expects only stores that also sold the day before.
    QVERIFY(QFile::remove(reports + QStringLiteral("/101_20240102.txt")));
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                     QStringLiteral("Chain"), QStringLiteral("--no-pace"), chain, reports}),
             0);
    // The code 1 now belongs to row id 3, so a filter that mixed up codes and row ids would pick
    // the wrong store. Row ids 2 and 3 both become Twin, which gives the export test a name that
    // matches two stores.
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"),
                     chain + QStringLiteral("/cache.dat"),
                     QStringLiteral("update Stores set str_s_short = '1' where str_id_strid = 3;"
                                    "update Stores set str_s_name = 'Twin' where str_id_strid > 1")}),
             0);
}

QString tst_PageOutput::sqlValue(const QString &db, const QString &stmt)
{
    QString out;
    // A caller that turns the result into a number gets 0 from an error text, which then fails its
    // check that the expected count is large enough.
    return runCli({QStringLiteral("sql"), QStringLiteral("--plain"), db, stmt}, &out) == 0 ? out.trimmed()
                                                                                           : out;
}

// Makes 22 rows: for each of two locales, five pages at two widths, and one more row for page 1
// with filters.
void tst_PageOutput::fitsTheWindow_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("locale");
    // Put in force after the load: the filter bar at its fullest, with the like-for-like switch.
    QTest::addColumn<QString>("filters");
    for (const char *locale : {"en_US", "ru_RU"}) {
        for (int width : {1024, 1280})
            for (int number = 1; number <= 5; ++number)
                QTest::addRow("p%d %s %d", number, locale, width)
                    << number << width << QString::fromLatin1(locale) << QString();
        // This row stands outside the width loop, so the filtered page is tried once for each
        // locale, at 1280 only. Its filters are one week and one store; the rows above leave the
        // column empty and skip that step.
        QTest::addRow("p1 %s 1280 filtered", locale)
            << 1 << 1280 << QString::fromLatin1(locale)
            << "MK.period.set('2024-01-15', '2024-01-21'); MK.select('store', '1', false)";
    }
}

// Loads a page in the row's language and width, puts a very wide figure into it, and then measures
// boxes, filter bar and tables in the page itself. The script answers with a list of what sticks
// out, so an empty answer means that all fits.
void tst_PageOutput::fitsTheWindow()
{
    QFETCH(int, number);
    QFETCH(int, width);
    QFETCH(QString, locale);
    QFETCH(QString, filters);
    // The default locale has to be set before the load for the page to come up in that language.
    // It is put back right after the load and before the first check, because a failed check
    // leaves the function at once and would pass Russian on to later tests.
    QLocale::setDefault(QLocale(locale));
    view->resize(width, 768);
    load(number);
    QLocale::setDefault(QLocale::c());
    // Changing filters makes the page draw again, so the measuring must wait until it is ready
    // once more.
    if (!filters.isEmpty()) {
        js(filters);
        waitReady();
    }
    // The page knows its language by two letters, so ru_RU must give ru. Without this check a page
    // that stayed in English would pass the Russian rows.
    QCOMPARE(js(QStringLiteral("MK.lang")).toString(), locale.left(2));
    // Taken before the wide figure goes in, so the picture shows the page with its real numbers.
    // The name is built from the row, for example p1-ru-1280-filtered.
    saveScreenshot(QStringLiteral("p%1-%2-%3%4")
                       .arg(number)
                       .arg(locale.left(2))
                       .arg(width)
                       .arg(filters.isEmpty() ? QString() : QStringLiteral("-filtered")));
    // The widest figure a year of twenty stores gives, in the first key figure there is.
    js(QStringLiteral(
        "var k = document.querySelector('[data-kpi]');"
        "if (k) MK.setKpis([{ id: k.getAttribute('data-kpi'), value: MK.fmt.money(516107779.73) }]);"));
    // Fitted with the rest of the drawing, before the page is ready.
    waitReady();
    // An element whose content is wider than its box has a scrollWidth above its clientWidth. One
    // pixel is allowed for rounding: with a clientWidth of 200, a scrollWidth of 201 passes and
    // 202 is reported. The page itself gets no such allowance. Children of the filter bar and
    // tables are measured against the inner right edge, that is the outer edge less the padding,
    // since they can run into the padding without making anything scroll.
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
               "  var bar = document.querySelector('.mk-filterbar');"
               "  var end = bar ? bar.getBoundingClientRect().right - "
               "parseFloat(getComputedStyle(bar).paddingRight) : 0;"
               "  Array.prototype.forEach.call(bar ? bar.children : [], function (c) {"
               "    if (c.getBoundingClientRect().right > end + 1) cut.push('filter bar: ' + c.className);"
               "  });"
               "  Array.prototype.forEach.call(document.querySelectorAll('table'), function (t) {"
               "    var card = t.parentNode.closest('.mk-card');"
               "    var right = card.getBoundingClientRect().right - "
               "parseFloat(getComputedStyle(card).paddingRight);"
               "    if (t.getBoundingClientRect().right > right + 1) cut.push('table in ' + card.id);"
               "  });"
               "  return cut.join('; ');"
               "})()"))
            .toString();
    // The text doubles as the failure message, so one run names every part that sticks out and by
    // how much.
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
}

// Scrolls the receipts page down and asks the browser which element is topmost at two points, one
// inside the bar and one just below it. That tests what the reader sees, including stacking order,
// and not only the style rules.
void tst_PageOutput::barsStayOnTopOfScrollingRows()
{
    view->resize(1024, 768);
    load(4);
    // Looked at once the page has had the scroll event (its own listener comes first).
    js(QStringLiteral("window.scrolledOnce = false;"
                      "window.addEventListener('scroll', function () { window.scrolledOnce = true; });"
                      "window.scrollTo(0, 1500)"));
    // Scroll events are delivered after the script has returned, so the flag is polled instead of
    // read once.
    QTRY_VERIFY(js(QStringLiteral("window.scrolledOnce")).toBool());
    // The first point lies 6 pixels below the lower edge of the bar, where the table's header row
    // should have stuck; the second lies 20 pixels from the top of the window. Both use window
    // coordinates, so they stay put however far the page is scrolled.
    const QJsonObject seen = jsObject(QStringLiteral(
        "(function () {"
        "  var top = document.querySelector('.mk-top'), h = top.getBoundingClientRect().bottom;"
        "  var th = document.elementFromPoint(300, h + 6);"
        "  var tab = document.elementFromPoint(300, 20);"
        "  return { scrolled: window.pageYOffset, barTop: top.getBoundingClientRect().top,"
        "           header: !!(th && th.closest('thead')), bar: !!(tab && tab.closest('.mk-top')),"
        "           background: th ? getComputedStyle(th.closest('th')).backgroundColor : '' };"
        "})()"));
    // A browser stops at the end of a page that is too short, so exactly 1500 also proves that the
    // list was long enough for the test to mean something.
    QCOMPARE(seen.value(QStringLiteral("scrolled")).toInt(), 1500);
    QCOMPARE(seen.value(QStringLiteral("barTop")).toDouble(), 0.0);
    QVERIFY(seen.value(QStringLiteral("bar")).toBool());
    // The list's header row sits right under the bar, over the rows, and hides them.
    QVERIFY(seen.value(QStringLiteral("header")).toBool());
    // A computed colour reads rgb( only when it is opaque. A see-through one reads rgba(, for
    // example rgba(0, 0, 0, 0) when no background is set, and the rows would show through the
    // header.
    QVERIFY2(seen.value(QStringLiteral("background")).toString().startsWith(QStringLiteral("rgb(")),
             qPrintable(seen.value(QStringLiteral("background")).toString()));
}

// A zero in bars skips the search for a chart of that size. An empty note matches any text, so
// only the receipts row really tests the note. The number of list rows is compared in every row,
// zero included.
void tst_PageOutput::printShowsTheWholeStory_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("bars");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("listRows");
    // The top 15 and the bar of the others.
    QTest::newRow("items") << 2 << 16 << "" << 0;
    // Paper carries the 100 rows the list starts with, and the note must tell the reader how many
    // there are in all.
    QTest::newRow("receipts") << 4 << 0 << "Showing the first 100 of 4,092" << 100;
    QTest::newRow("overview") << 1 << 2 << "" << 0;
}

// Registers a listener that records the page's state at the moment it is laid out for paper,
// prints to a PDF, and then checks the record. Asking after the print would be too late, because
// the page has gone back to its screen layout by then.
void tst_PageOutput::printShowsTheWholeStory()
{
    QFETCH(int, number);
    QFETCH(int, bars);
    QFETCH(QString, note);
    QFETCH(int, listRows);
    load(number);
    // One store is chosen on the overview so that the printed header has an active filter to name;
    // the other pages must say that there is none.
    if (number == 1)
        js(QStringLiteral("MK.select('store', '2', false)"));
    // An empty search box is only an input: its card stays off the paper.
    if (number == 2)
        search(QString());
    // The filter or the search may have started a new drawing, which must be finished before the
    // listener is set and the print begins.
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
    // Printing to a PDF file needs no real printer, and the A4 size fixes the paper width that the
    // tables and charts have to fit.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp.filePath(QStringLiteral("print-%1.pdf").arg(number)));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The listener fills printSeen during this call. It ignores events that are not for print, so
    // the return to the screen layout does not overwrite the record.
    view->print(&printer);
    // The variable was set to null beforehand, so if the print event never came the object is
    // empty and the next check stops the test before the others read missing values.
    const QJsonObject seen = jsObject(QStringLiteral("printSeen"));
    QVERIFY(!seen.isEmpty());
    const QString header = seen.value(QStringLiteral("header")).toString();
    QVERIFY2(header.contains(QStringLiteral("Session: Test shops")), qPrintable(header));
    QVERIFY2(header.contains(QStringLiteral("Data period: Jan 1, 2024 – Jan 21, 2024 (21 days)")),
             qPrintable(header));
    QVERIFY2(header.contains(number == 1 ? QStringLiteral("Active filters: Store = ")
                                         : QStringLiteral("Active filters: none")),
             qPrintable(header));
    // Every row is on paper, those a long list builds only as they scroll in too.
    QCOMPARE(seen.value(QStringLiteral("rowsLeftOut")).toInt(), 0);
    QCOMPARE(seen.value(QStringLiteral("listRows")).toInt(), listRows);
    // Hints, search boxes, the top bar and the buttons for more rows are of use only on screen.
    // The count takes in just those still visible, so they may stay in the document as long as
    // they are hidden.
    QCOMPARE(seen.value(QStringLiteral("hints")).toInt(), 0);
    QVERIFY(!seen.value(QStringLiteral("prompt")).toBool());
    QVERIFY2(seen.value(QStringLiteral("notes")).toString().contains(note),
             qPrintable(seen.value(QStringLiteral("notes")).toString()));
    QCOMPARE(seen.value(QStringLiteral("tablesOut")).toInt(), 0);
    // Each chart was recorded with its own size and that of the box around it. Equal numbers show
    // that it was redrawn for the paper layout and not merely stretched from its screen size.
    for (const QJsonValue &value : seen.value(QStringLiteral("charts")).toArray()) {
        const QJsonObject chart = value.toObject();
        // Drawn anew for the paper's layout, with its value axis inside the canvas.
        QCOMPARE(chart.value(QStringLiteral("height")).toInt(), chart.value(QStringLiteral("box")).toInt());
        QCOMPARE(chart.value(QStringLiteral("width")).toInt(),
                 chart.value(QStringLiteral("boxWidth")).toInt());
        // With fewer than two marks on the value axis a reader could not tell the scale of the
        // bars.
        QVERIFY(chart.value(QStringLiteral("ticks")).toInt() >= 2);
        QVERIFY(chart.value(QStringLiteral("axisInside")).toBool());
        // Sharp on paper, at twice the resolution of a plain screen.
        QCOMPARE(chart.value(QStringLiteral("pixels")).toDouble(), 2.0);
    }
    // Back on the screen, at the screen's own resolution; pictures of the page (the report
    // command's) are drawn sharp like paper.
    const QString pixels = QStringLiteral("Object.keys(Chart.instances).map(function (k) { var c = "
                                          "Chart.instances[k]; return c.canvas.width / c.width; })");
    // The expression is evaluated twice, and the order matters. First it shows that printing put
    // the canvases back to one pixel for each layout pixel; then marlekDrawAll() redraws them at
    // two, and they stay that way.
    for (const QVariant &ratio : js(pixels).toList())
        QCOMPARE(ratio.toDouble(), 1.0);
    js(QStringLiteral("marlekDrawAll()"));
    for (const QVariant &ratio : js(pixels).toList())
        QCOMPARE(ratio.toDouble(), 2.0);
    // Other charts on the same page may have other sizes, so it is enough that one of them has the
    // expected number of labels, for example 16 on the items page.
    if (bars) {
        bool found = false;
        for (const QJsonValue &value : seen.value(QStringLiteral("charts")).toArray())
            found = found || value.toObject().value(QStringLiteral("bars")).toInt() == bars;
        QVERIFY(found);
    }
}

// The exit codes tell two kinds of failure apart: 1 when the command was well formed but could not
// be carried out, such as a page that does not exist, and 2 when the arguments themselves are
// wrong.
void tst_PageOutput::reportCommand_data()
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

// Runs the report command on the shared session and looks at the file it leaves. The text column
// is searched for in what the command printed: the file name on success, part of the message on
// failure.
void tst_PageOutput::reportCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QString printed;
    const QString out = tmp.filePath(args.at(1));
    // The cache lets go of the session while another process works on it, and opens it again below
    // for the tests that follow.
    cache->CloseWorkingDirectory();
    QCOMPARE(
        runCli(QStringList{QStringLiteral("report"), QStringLiteral("--plain"), session, args.at(0), out},
               &printed),
        exitCode);
    openSession();
    QVERIFY2(printed.contains(output), qPrintable(printed));
    // A refused or failed report must not leave a file behind, not even an empty one.
    if (exitCode != 0) {
        QVERIFY(!QFile::exists(out));
        return;
    }
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (out.endsWith(QLatin1String(".pdf"))) {
        QVERIFY(bytes.startsWith("%PDF"));
        // The character after Page matters: a PDF also holds /Type /Pages for its page tree, which
        // would match a plain search even if there were no single page.
        QVERIFY(bytes.contains("/Type /Page\n") || bytes.contains("/Type /Page\r") ||
                bytes.contains("/Type /Page "));
        return;
    }
    const QImage image = QImage::fromData(bytes, "PNG");
    // No width was given, so this is the command's default; the joined.png row of commandLine()
    // asks for another.
    QCOMPARE(image.width(), 1280);
    QVERIFY(image.height() > 900);
    // Not blank: the header, the cards and the bars give many colours.
    QSet<QRgb> colours;
    // Looking at every seventh pixel both ways reads about one in 49, which is plenty to count
    // colours. An image 1280 by 900 still gives 183 times 129, or 23607 samples.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 50);
}

// A session that has lost a table its pages read: the report command says which part failed and
// why, and writes no file as if the page were whole.
void tst_PageOutput::reportOfDamagedSessionFails()
{
    // The table is dropped from a copy, since the shared session is still needed whole by the
    // tests after this one.
    const QString damaged = copyOfSession(QStringLiteral("damaged"));
    QVERIFY(!damaged.isEmpty());
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"),
                     damaged + QStringLiteral("/cache.dat"), QStringLiteral("drop table FigStaff")}),
             0);
    QString printed;
    const QString out = tmp.filePath(QStringLiteral("damaged.png"));
    // Page 3 reads the dropped table. The arguments are fine and the failure lies in the data, so
    // the exit code is 1 and not 2.
    QCOMPARE(runCli({QStringLiteral("report"), QStringLiteral("--plain"), damaged, QStringLiteral("3"), out},
                    &printed),
             1);
    QVERIFY2(printed.contains(QLatin1String("page 3 could not be drawn whole: ")) &&
                 printed.contains(QLatin1String("no such table: FigStaff")),
             qPrintable(printed));
    QVERIFY(!QFile::exists(out));
}

// Each limit has to be smaller than the file it is meant to stop, or the command would succeed:
// 256 bytes for the small CSV files, 8192 for pictures and PDFs.
void tst_PageOutput::fullDiskKeepsTheOldOutput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<bool>("oldFiles");
    QTest::addColumn<qint64>("limit");
    // The names stand in alphabetical order because they are later compared with a directory
    // listing, which Qt sorts by name.
    const QStringList csv{"p3-chart-cashiers.csv", "p3-chart-tills.csv", "p3-table-cashiers.csv",
                          "p3-table-tills.csv"};
    QTest::newRow("csv") << "export"
                         << "3" << csv << true << qint64(256);
    QTest::newRow("png") << "report"
                         << "2" << QStringList{"out.png"} << true << qint64(8192);
    QTest::newRow("pdf") << "report"
                         << "4" << QStringList{"out.pdf"} << true << qint64(8192);
    // With no earlier file in place, the directory must be empty after the failure.
    QTest::newRow("new pdf") << "report"
                             << "4" << QStringList{"out.pdf"} << false << qint64(8192);
    QTest::newRow("all pages") << "report"
                               << "all" << QStringList{"out.pdf"} << true << qint64(8192);
}

// A disk that fills while the output is written (here: a file-size limit): the command fails
// naming the file and why, the file it would have replaced stays byte for byte, and nothing is
// left beside it (files written whole before it stay written).
void tst_PageOutput::fullDiskKeepsTheOldOutput()
{
    QFETCH(QString, command);
    QFETCH(QString, page);
    QFETCH(QStringList, outputs);
    QFETCH(bool, oldFiles);
    QFETCH(qint64, limit);
    QTemporaryDir outDir;
    const QByteArray old = "the output of an earlier run\n";
    for (const QString &name : outputs) {
        QFile file(outDir.filePath(name));
        // When the row has no old files the left side is already true, so the file is neither
        // opened nor created. Otherwise the old text is written, and it reaches the disk when the
        // object goes away at the end of the loop's turn.
        QVERIFY(!oldFiles || (file.open(QIODevice::WriteOnly) && file.write(old) == old.size()));
    }
    // The export command takes a directory and picks the file names itself, while report takes the
    // name of its one output file.
    const QString out = command == QLatin1String("export") ? outDir.path() : outDir.filePath(outputs.first());
    // Copied before the limit applies, so that the limit cannot break the copy itself.
    const QString own = copyOfSession(QStringLiteral("full-disk"));
    QVERIFY(!own.isEmpty());
    QString printed;
    int exitCode = -1;
    {
        // Lives only inside this block, around the one command, and is gone before the checks
        // below.
        FileSizeLimit full(limit);
        exitCode = runCli({command, QStringLiteral("--plain"), own, page, out}, &printed);
    }
    QCOMPARE(exitCode, 1);
    // The command may print other lines too, so the multiline option lets the pattern match any
    // one whole line. The directory is escaped because its path could hold characters with a
    // meaning in patterns. The captured part is the file name alone.
    const QRegularExpression named(QStringLiteral("^marlek-cli %1: can't write %2/(.+): File too large$")
                                       .arg(command, QRegularExpression::escape(outDir.path())),
                                   QRegularExpression::MultilineOption);
    // Without a match this is an empty string, which is not among the outputs, so the check below
    // fails and shows what was printed.
    const QString failed = named.match(printed).captured(1);
    QVERIFY2(outputs.contains(failed), qPrintable(printed));
    // Hidden files are listed as well, so a temporary file left under a name with a leading dot
    // would be found.
    QCOMPARE(QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden), oldFiles ? outputs : QStringList());
    if (!oldFiles)
        return;
    // Only the file named in the message is compared. In the CSV row, files finished before it may
    // rightly hold new data.
    QFile file(outDir.filePath(failed));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
}

void tst_PageOutput::symlinkedOutputIsReplaced_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output");
    QTest::newRow("csv") << "export"
                         << "p3-table-tills.csv";
    QTest::newRow("png") << "report"
                         << "out.png";
}

// An output name that is a symbolic link: the link becomes the new file, and the file it pointed
// to is not written.
void tst_PageOutput::symlinkedOutputIsReplaced()
{
    QFETCH(QString, command);
    QFETCH(QString, output);
    QTemporaryDir outDir;
    const QString elsewhere = outDir.filePath(QStringLiteral("elsewhere"));
    const QString target = outDir.filePath(output);
    const QByteArray kept = "not to be written\n";
    QFile other(elsewhere);
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write(kept) == kept.size());
    // Closing writes the text out before the command runs, and lets the same object be opened
    // again for reading at the end.
    other.close();
    // Creates the link under the output name, pointing at the other file, so the command finds a
    // link where it is to write.
    QVERIFY(QFile::link(elsewhere, target));
    const QString out = command == QLatin1String("export") ? outDir.path() : target;
    const QString own = copyOfSession(QStringLiteral("symlinked"));
    QVERIFY(!own.isEmpty());
    QString printed;
    const int exitCode =
        runCli({command, QStringLiteral("--plain"), own, QStringLiteral("3"), out}, &printed);
    QCOMPARE(exitCode, 0);
    QVERIFY(!QFileInfo(target).isSymLink());
    // The text in the other file is 18 bytes long, so a larger size shows that real output now
    // stands under the name.
    QVERIFY(QFileInfo(target).size() > kept.size());
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), kept);
}

// The window's save dialog is the receiver of ExportRequested; here the test answers for it.
void tst_PageOutput::csvExportAndSavedViews()
{
    QByteArray saved;
    // The slot keeps the bytes and answers as the window would after a successful save, and that
    // answer makes the page show its message. A failed comparison in here leaves only the lambda;
    // saved then stays empty and the check of its first bytes fails as well.
    const auto connection =
        connect(cache, &CYvCache::ExportRequested, this, [&](const QString &name, const QByteArray &data) {
            QCOMPARE(name, QStringLiteral("Test shops - Staff and tills - Tills.csv"));
            saved = data;
            cache->ExportSaved(QStringLiteral("/tmp/Tills.csv"));
        });
    load(3);
    js(QStringLiteral("document.querySelector('#card-tills .mk-btn-csv').click()"));
    // The lambda holds a reference to a local variable, so the connection must be cut before this
    // function ends.
    disconnect(connection);
    // The file begins with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding, followed directly by the column names.
    QVERIFY(saved.startsWith("\xEF\xBB\xBFTill,Store,Revenue,Receipts,"));
    QCOMPARE(js(QStringLiteral("document.getElementById('mk-toast').textContent")).toString(),
             QStringLiteral("Saved to /tmp/Tills.csv"));

    // A view saved on one page comes back from another with its filters and period.
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    js(QStringLiteral("MK.select('store', '1', false)"));
    waitReady();
    QVERIFY(js(QStringLiteral("MK.views.save('Week three')")).toBool());
    // Created before the page change, so that the signal cannot be missed. It serves both loads
    // below: the move to page 5 and the return to page 3 on recall.
    QSignalSpy finished(view, &QWebView::loadFinished);
    // The filters are cleared before leaving, so those found after the recall can only have come
    // from the saved view.
    js(QStringLiteral("MK.clearFilters(); MK.go(5)"));
    QVERIFY(finished.wait(30000));
    waitReady();
    js(QStringLiteral("MK.views.recall('Week three')"));
    QVERIFY(finished.wait(30000));
    waitReady();
    QCOMPARE(view->title(), QStringLiteral("Staff and tills"));
    // Asked of the cache and not of the page, which shows that the recalled filters reached the
    // data side too. The period below holds two values, its first and its last day.
    QCOMPARE(cache->GetConstraint(QStringLiteral("store"), QStringLiteral("doc_id_strid")),
             QVariantList{QStringLiteral("1")});
    QCOMPARE(cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")).size(), 2);

    // Recalled on its own page, a view is one step of the filter history: after a clear of its
    // two filters, undo takes the view back and leaves the clear; undo again brings both back.
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
    js(QStringLiteral("MK.views.recall('Week three')"));
    waitReady();
    // Gives the keys of the active filters joined by commas, and an empty string when there are
    // none.
    const QString active = QStringLiteral("MK.activeFilters().map(function (f) { return f.key; }).join()");
    QCOMPARE(js(active).toString(), QStringLiteral("period,store"));
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(js(active).toString(), QString());
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(js(active).toString(), QStringLiteral("period,store"));
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
    // Closing and opening the session again shows that the view was stored with it and not just
    // held in memory. The count of one relies on no earlier test having saved a view.
    cache->CloseWorkingDirectory();
    openSession();
    QCOMPARE(cache->SavedViews().size(), 1);
}

void tst_PageOutput::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    const QString s = QStringLiteral("@session");
    QTest::newRow("help") << QStringList{"--help"} << "C" << 0 << "usage: marlek-cli [--log FILE] COMMAND";
    QTest::newRow("-h") << QStringList{"-h"} << "C" << 0 << "usage: marlek-cli [--log FILE] COMMAND";
    QTest::newRow("help command") << QStringList{"help", "sql"} << "C" << 0 << "--raw prints columns";
    QTest::newRow("version") << QStringList{"--version"} << "C" << 0 << "marlek-cli ";
    QTest::newRow("unknown command") << QStringList{"rport"} << "C" << 2 << "unknown command \"rport\"";
    QTest::newRow("unknown option") << QStringList{"report", "--plain", "--fliter", "x", s, "1", "@out.png"}
                                    << "C" << 2 << "unknown option --fliter";
    QTest::newRow("pages listed") << QStringList{"report", "--help"} << "C" << 0 << "  3  Staff and tills";
    QTest::newRow("filter and period") << QStringList{"report",   "--plain",
                                                      "--filter", "store=O'Brien's corner",
                                                      "--period", "2024-01-15..2024-01-21",
                                                      s,          "1",
                                                      "@out.png"}
                                       << "C" << 0 << "out.png";
    // The value of the filter holds an equals sign of its own, so only the first one may separate
    // option from value: --filter gets store=O'Brien's corner. The width given here is checked on
    // the finished picture.
    QTest::newRow("option=value") << QStringList{"report",
                                                 "--plain",
                                                 "--width=800",
                                                 "--timeout=60",
                                                 "--filter=store=O'Brien's corner",
                                                 "--period=2024-01-15..2024-01-21",
                                                 s,
                                                 "1",
                                                 "@joined.png"}
                                  << "C" << 0 << "joined.png";
    QTest::newRow("timeout zero") << QStringList{"report", "--plain", "--timeout=0", s, "1", "@out.png"}
                                  << "C" << 2 << "--timeout takes a whole number from 1 to 86400, not 0";
    QTest::newRow("width too wide") << QStringList{"report", "--plain", "--width", "99999",
                                                   s,        "1",       "@out.png"}
                                    << "C" << 2 << "--width takes a whole number from 320 to 7680, not 99999";
    QTest::newRow("empty value") << QStringList{"report", "--plain", "--view=", s, "@out.png"} << "C" << 2
                                 << "--view needs a value";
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
    // Dates may also be written day first, and the message repeats the day just as it was typed.
    QTest::newRow("period outside the calendar")
        << QStringList{"export", "--plain", "--period", "01.01.2024..31.12.9999", s, "3", "@csv"} << "C" << 2
        << "the day 31.12.9999 lies outside the session's calendar";
    // A view that does not exist gives 1, unlike an unknown filter or store, which gives 2.
    QTest::newRow("no such view") << QStringList{"report", "--plain", "--view", "Nope", s, "@out.png"} << "C"
                                  << 1 << "no saved view \"Nope\"";
    // No page number is given, because a saved view brings its own page along.
    QTest::newRow("view") << QStringList{"report", "--plain", "--view", "Week three", s, "@view.pdf"} << "C"
                          << 0 << "view.pdf";
    QTest::newRow("all pages") << QStringList{"report", "--plain", "--no-filters", s, "all", "@all.pdf"}
                               << "C" << 0 << "all.pdf";
    QTest::newRow("export") << QStringList{"export", "--plain", s, "3", "@csv"} << "C" << 0
                            << "p3-table-tills.csv";
    QTest::newRow("export in Russian")
        << QStringList{"export", "--plain", s, "3", "@csv-ru"} << "ru_RU.UTF-8" << 0 << "p3-table-tills.csv";
}

// Starts the program directly instead of through runCli(), because it needs its own language
// settings and has to tell standard output from standard error.
void tst_PageOutput::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, lang);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    for (QString &arg : args) {
        if (arg == QLatin1String("@session"))
            arg = session;
        else if (arg.startsWith(QLatin1Char('@')))
            arg = tmp.filePath(arg.mid(1));
    }
    // The view is saved here too, so that the row does not rely on the test that saves it from a page.
    if (args.contains(QStringLiteral("Week three")))
        QVERIFY(cache->SaveView(QStringLiteral("Week three"), 3));
    // Comes after the view is saved, which needs the session open, and before the program starts
    // on the same session.
    cache->CloseWorkingDirectory();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), lang);
    // LC_ALL overrides LANG and the other locale variables, so the machine's own settings cannot
    // change the outcome of a row.
    env.insert(QStringLiteral("LC_ALL"), lang);
    process.setProcessEnvironment(env);
    process.start(cli(), args);
    QVERIFY(process.waitForFinished(180000));
    // Opened again before the checks, so that a wrong exit code does not leave the following tests
    // without a session.
    openSession();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exitCode);
    // Asked-for help and results on stdout, mistakes on stderr.
    QVERIFY2((exitCode == 0 ? out : err).contains(output), qPrintable(out + err));
    // The first data line shows the format for each language. Russian uses semicolons and a
    // decimal comma, as in 1;Name;1234,50;12; while the other rows expect commas and a decimal
    // point, as in 1,Name,1234.50,12, instead.
    if (args.first() == QLatin1String("export") && exitCode == 0) {
        QFile file(QDir(args.last()).filePath(QStringLiteral("p3-table-tills.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray csv = file.readAll();
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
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
    if (args.last().endsWith(QLatin1String("joined.png")))
        QCOMPARE(QImage(args.last()).width(), 800);
    if (args.last().endsWith(QLatin1String("all.pdf"))) {
        QFile file(args.last());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every page on sheets of its own.
        const QByteArray pdf = file.readAll();
        // The shorter text is also found inside /Type /Pages, so those hits are taken off: 7 hits
        // with 1 page tree leave 6 sheets. Five report pages need at least five.
        QVERIFY2(pdf.count("/Type /Page") - pdf.count("/Type /Pages") >= 5, pdf.left(200).constData());
    }
}

// For rows that succeed, the message is also the name of the file to open. Rows that must be
// refused leave the query empty, and the test ends after the message.
void tst_PageOutput::exportFiltersAndWholeLists_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // The data rows the page's list must hold: a count over the session.
    QTest::addColumn<QString>("rows");
    const QString receipts = QStringLiteral("select count(*) from Documents");
    QTest::newRow("every receipt") << QStringList() << 4 << 0 << "p4-list.csv" << receipts;
    QTest::newRow("every imported file") << QStringList() << 5 << 0 << "p5-history.csv"
                                         << "select count(*) from SrvImport";
    // Code 1 belongs to row id 3, so the count must be that of store 3. Taking the 1 for a row id
    // would give the receipts of another store.
    QTest::newRow("code equal to a row id") << QStringList{"--filter", "store=1"} << 4 << 0 << "p4-list.csv"
                                            << receipts + " where doc_id_strid = 3";
    // The code is read from the chain while the rows are being built, which works because
    // initTestCase() has already run.
    QTest::newRow("code of the first store")
        << QStringList{"--filter",
                       "store=" + sqlValue(chain + "/cache.dat",
                                           "select str_s_short from Stores where str_id_strid = 1")}
        << 4 << 0 << "p4-list.csv" << receipts + " where doc_id_strid = 1";
    // Written in small letters to show that case does not matter. A name shared by two stores is
    // refused, not settled by picking one.
    QTest::newRow("name of two stores") << QStringList{"--filter", "store=twin"} << 4 << 2
                                        << "store=twin matches 2 of them: Twin (" << QString();
    // The period is a single day, so it is compared with the day before. The store without a
    // report for 2 January has to drop out, and the query leaves it out in the same way.
    QTest::newRow("like for like")
        << QStringList{"--period", "2024-01-03..2024-01-03", "--like-for-like"} << 4 << 0 << "p4-list.csv"
        << receipts + " where doc_dt_date = '2024-01-03' and doc_id_strid in "
                      "(select doc_id_strid from Documents where doc_dt_date = '2024-01-02')";
    // A comparison by itself must not narrow the list: without the like-for-like option every
    // store with receipts on that day stays in.
    QTest::newRow("compared, every store")
        << QStringList{"--period", "2024-01-03..2024-01-03", "--compare", "year"} << 4 << 0 << "p4-list.csv"
        << receipts + " where doc_dt_date = '2024-01-03'";
    QTest::newRow("like for like without a period")
        << QStringList{"--like-for-like"} << 4 << 2 << "--like-for-like compares stores over a period"
        << QString();
    QTest::newRow("unknown comparison") << QStringList{"--compare", "week"} << 4 << 2
                                        << "--compare takes previous or year, not week" << QString();
}

// Exports one page of the chain and compares the number of lines in its list with a count taken
// straight from the database, so the expected figures follow the data and are not written down
// here.
void tst_PageOutput::exportFiltersAndWholeLists()
{
    QFETCH(QStringList, options);
    QFETCH(int, page);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QString, rows);
    // Each row has its own directory, so a file left by an earlier row cannot be taken for the
    // output of this one.
    const QString out = tmp.filePath(QStringLiteral("chain-csv-") + QTest::currentDataTag());
    QString output;
    QCOMPARE(runCli(QStringList{QStringLiteral("export"), QStringLiteral("--plain")} + options +
                        QStringList{chain, QString::number(page), out},
                    &output),
             exitCode);
    QVERIFY2(output.contains(message), qPrintable(output));
    if (rows.isEmpty())
        return;
    QFile file(QDir(out).filePath(message));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The text ends with a line break, so the split gives one empty piece at the end. A header and
    // 120 rows make 122 pieces, and taking off 2 gives the 120 rows.
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A query that fails gives a text that is no number and so counts as 0, which the next check
    // refuses.
    const int expected = sqlValue(chain + QStringLiteral("/cache.dat"), rows).toInt();
    // Whole lists are longer than the hundred rows a list first shows.
    QVERIFY2(expected > (options.contains(QStringLiteral("--period")) ? 0 : 100),
             qPrintable(QString::number(expected)));
    // A header, the rows, and the end of the last line.
    QCOMPARE(lines.size() - 2, expected);
}

// Supplies main() with an application object, which the web view needs. The include after it is
// required because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_PageOutput)
#include "tst_pageoutput.moc"
