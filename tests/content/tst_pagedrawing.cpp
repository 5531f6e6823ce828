// The report pages drawing what they are given: every page loads without script errors and draws
// its charts, a clicked chart keeps its context, measures are named once, a calendar of decades
// stays bounded, tables sort, total and count, long tables build their rows as they scroll in,
// what is redrawn in place shows what is drawn anew, a failed statement is shown, not awaited, and
// the import history is read a page at a time.

#include "creportpagetest.h"
#include "import/importrecord.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <cmath>

class tst_PageDrawing : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpSessions(); }
    void init() { initEach(); }
    void cleanupTestCase() { tearDown(); }
    void pageLoadsAndDraws_data();
    void pageLoadsAndDraws();
    void clickedChartKeepsItsContext_data();
    void clickedChartKeepsItsContext();
    void measuresNamedAndDefinedOnce();
    void calendarOfDecadesStaysBounded();
    void tablesSortTotalAndCount();
    void longListBuildsRowsAsTheyScrollIn();
    void redrawnInPlaceAsDrawnAnew_data();
    void redrawnInPlaceAsDrawnAnew();
    void heatTipTellsTheSlotsFigures();
    void heatFiguresFitTheirCells();
    void listKeepsRowsThatShowTheSame();
    void failedStatementIsShownNotAwaited();
    void chartLibraryOfAnotherVersionIsRefused();
    void everyLeftOutReasonIsNamed();
    void importHistoryPagesThroughEveryFile();
};

void tst_PageDrawing::pageLoadsAndDraws_data()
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

void tst_PageDrawing::pageLoadsAndDraws()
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

void tst_PageDrawing::clickedChartKeepsItsContext_data()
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

void tst_PageDrawing::clickedChartKeepsItsContext()
{
    QFETCH(int, number);
    QFETCH(QString, canvas);
    QFETCH(QString, dim);
    QFETCH(QString, other);
    load(number);
    const QString bars = chartOf(canvas) + QStringLiteral(".data.labels.length");
    // Bars not dimmed: the chosen ones while the chart's dimension is filtered.
    const QString lit =
        chartOf(canvas) + QStringLiteral(".data.datasets[0].backgroundColor.filter(function (c) {"
                                         " return c !== MK.palette.dimmed; }).length");
    const int count = js(bars).toInt();
    QVERIFY(count >= 2);
    const QString otherText =
        other.isEmpty()
            ? QString()
            : js(QStringLiteral("document.querySelector('%1').textContent").arg(other)).toString();

    clickBar(canvas, 0, Qt::NoModifier);
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.values('%1').length").arg(dim)).toInt(), 1);
    QCOMPARE(js(bars).toInt(), count);
    QCOMPARE(js(lit).toInt(), 1);
    if (!other.isEmpty())
        QVERIFY(js(QStringLiteral("document.querySelector('%1').textContent").arg(other)).toString() !=
                otherText);

    // Ctrl+click on the same chart adds a bar to the filter, the rest stays to compare with.
    clickBar(canvas, 1, Qt::ControlModifier);
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.values('%1').length").arg(dim)).toInt(), 2);
    QCOMPARE(js(bars).toInt(), count);
    QCOMPARE(js(lit).toInt(), 2);
    saveScreenshot(QStringLiteral("p%1-en-1280-two-%2-chosen").arg(number).arg(dim));
}

void tst_PageDrawing::measuresNamedAndDefinedOnce()
{
    for (const QString &store : {QString(), QStringLiteral("2")}) {
        cache->ResetConstraint();
        if (!store.isEmpty())
            cache->SetConstraint({{QStringLiteral("Table"), QStringLiteral("store")},
                                  {QStringLiteral("Stmt"), QStringLiteral("doc_id_strid")},
                                  {QStringLiteral("Data"), QVariantList{store}}});
        const QVariantList sql = cache->RunSqlStmtSync(QStringLiteral(
            "select count(*) * 1.0 / count(distinct tas_id_docid) as v_n_lines from Transactions "
            "join Documents on doc_id_docid = tas_id_docid where (1)"));
        const QString expected = QString::number(sql.value(0).toDouble(), 'f', 1);
        load(1);
        QCOMPARE(
            js(QStringLiteral("document.querySelector('[data-kpi=\"lines\"] .mk-kpi-label').textContent"))
                .toString(),
            QStringLiteral("Lines per receipt"));
        QCOMPARE(kpi(QStringLiteral("lines")), expected);
        load(4);
        QCOMPARE(
            js(QStringLiteral("document.querySelector('[data-kpi=\"average\"] .mk-kpi-note').textContent"))
                .toString(),
            QStringLiteral("%1 lines per receipt").arg(expected));
    }
}

void tst_PageDrawing::calendarOfDecadesStaysBounded()
{
    // In a view and bridge of their own; the first ones come back however this test ends.
    OwnView restore{this, view, analysis, cache};
    createView();
    openSession(decades);
    load(1);
    QCOMPARE(js(QStringLiteral("document.getElementById('days-title').textContent")).toString(),
             QStringLiteral("Revenue by year"));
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
    QCOMPARE(kpi(QStringLiteral("gaps")), QStringLiteral("30"));
    cache->ResetConstraint();
}

void tst_PageDrawing::tablesSortTotalAndCount()
{
    load(3);
    const QString revenues = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('#table-tills tbody tr td:nth-child(3)'),"
        "function (td) { return Number(td.textContent.replace(/,/g, '')); })");
    js(QStringLiteral("document.querySelector('#table-tills th:nth-child(3)').click()"));
    const QVariantList desc = js(revenues).toList();
    QVERIFY(desc.size() > 2);
    for (int i = 1; i < desc.size(); ++i)
        QVERIFY(desc.at(i - 1).toDouble() >= desc.at(i).toDouble());
    js(QStringLiteral("document.querySelector('#table-tills th:nth-child(3)').click()"));
    QVERIFY(js(revenues).toList().first().toDouble() <= js(revenues).toList().last().toDouble());
    double sum = 0;
    for (const QVariant &v : desc)
        sum += v.toDouble();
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

void tst_PageDrawing::longListBuildsRowsAsTheyScrollIn()
{
    load(4);
    const QString built = QStringLiteral("document.querySelectorAll('#list tbody tr').length");
    const QString height = QStringLiteral("document.querySelector('#list table').offsetHeight");
    const int first = js(built).toInt();
    QVERIFY2(first > 0 && first < 100, qPrintable(QString::number(first)));
    // Drawn to the bottom of the view, and a margin below once the drawing is on the screen.
    const QString reach =
        QStringLiteral("(function () { var rows = document.querySelectorAll('#list tbody tr');"
                       " return rows[rows.length - 1].getBoundingClientRect().bottom - innerHeight; })()");
    QVERIFY2(js(reach).toDouble() >= 0, qPrintable(js(reach).toString()));
    QTRY_VERIFY2(js(reach).toDouble() >= 600, qPrintable(js(reach).toString()));
    QVERIFY(js(built).toInt() < 100);
    const double before = js(height).toDouble();
    // The data offered as CSV is every receipt, not only the hundred the list holds.
    const int receipts = js(QStringLiteral("MK.runSync('select count(*) from Documents')[0][0]")).toInt();
    QVERIFY(receipts > 100);
    QCOMPARE(js(QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'list'; })[0]"
                               ".csv.split('\\r\\n').length"))
                 .toInt(),
             1 + receipts + 1);
    js(QStringLiteral("window.scrollTo(0, document.body.scrollHeight)"));
    QTRY_COMPARE(js(built).toInt(), 100);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-later').length")).toInt(), 0);
    // The table was as tall as all its rows before they were built, so the scroll bar was right.
    const double after = js(height).toDouble();
    QVERIFY2(qAbs(after - before) < after * 0.05, qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
    // A row built as it scrolled in opens its receipt.
    const QString number =
        js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"99\"] td').textContent"))
            .toString();
    js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"99\"] td').click()"));
    waitReady();
    QVERIFY2(js(QStringLiteral("document.getElementById('receipt-sub').textContent"))
                 .toString()
                 .startsWith(QStringLiteral("No. %1 ").arg(number)),
             qPrintable(number));
    QVERIFY(js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"99\"]').className"))
                .toString()
                .contains(QStringLiteral("mk-row-selected")));
    js(QStringLiteral("localStorage.removeItem('marlek.receipts.selected'); window.scrollTo(0, 0)"));

    // The note under the list tells how many receipts of all, under each filter.
    const QString note = QStringLiteral("document.querySelector('#more .mk-table-note').textContent");
    const auto count = [this](const QString &store) {
        return cache
            ->RunSqlStmtSync(
                QStringLiteral("select count(*) from Documents where doc_id_strid = %1").arg(store))
            .value(0)
            .toInt();
    };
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

// A grid (the heat map, the calendar) that keeps its cells under a new filter takes the new
// cells' content in place, and a chart that only changes its colours (its own dimension filtered)
// takes the new colours in place: either way the page shows what drawing it anew shows.
void tst_PageDrawing::redrawnInPlaceAsDrawnAnew_data()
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
    QTest::newRow("p2 item")
        << 2 << "MK.select('item', MK.runSync('select min(itm_id_itmid) as v_n_i from Items')[0][0])"
        << ""
        << "chart-top-rev,chart-top-qty,chart-abc";
    QTest::newRow("p5 store") << 5 << "MK.select('store', '2')"
                              << "coverage"
                              << "";
}

void tst_PageDrawing::redrawnInPlaceAsDrawnAnew()
{
    QFETCH(int, number);
    QFETCH(QString, filter);
    QFETCH(QString, grid);
    QFETCH(QString, charts);
    load(number);
    const QString shown =
        QStringLiteral(
            "JSON.stringify({ grid: '%1' ? document.getElementById('%1').innerHTML : '',"
            "  charts: '%2'.split(',').filter(Boolean).map(function (id) {"
            "    var c = Chart.instances[Object.keys(Chart.instances).filter(function (k) {"
            "      return Chart.instances[k].canvas.parentNode.id === id; })[0]];"
            "    var tips = c.options.tooltips.callbacks;"
            "    return { ticks: Object.keys(c.scales).sort().map(function (k) { return "
            "c.scales[k].ticks; }),"
            "      bars: MK.chartAdapter.bars(c.canvas).map(function (d, i) {"
            "        return d.map(function (e, j) {"
            "          var item = { index: j, datasetIndex: i };"
            "          return [e.colour, Math.round(e.y), tips.title([item]), tips.label(item)]; }); }) };"
            "  }) })")
            .arg(grid, charts);
    const QString before = js(shown).toString();
    js(QStringLiteral("if ('%1') document.getElementById('%1').firstChild.mkKept = true").arg(grid));
    js(filter);
    waitReady();
    QVERIFY(js(QStringLiteral("MK.activeFilters().length")).toInt() == 1);
    if (!grid.isEmpty())
        QVERIFY(js(QStringLiteral("document.getElementById('%1').firstChild.mkKept === true").arg(grid))
                    .toBool());
    const QString inPlace = js(shown).toString();
    load(number); // the filter stays with the session: the same page drawn anew
    QVERIFY(inPlace != before);
    QCOMPARE(js(shown).toString(), inPlace);
}

// A heat-map cell's tip, written as the pointer moves over it, names its slot and tells its
// revenue and receipts; a map patched under a filter tells the new figures, as one drawn anew.
void tst_PageDrawing::heatTipTellsTheSlotsFigures()
{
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
        QApplication::sendEvent(view, &move);
        return js(QStringLiteral("document.querySelector('.mk-heat-cell[data-slot=\"%1\"]').title").arg(slot))
            .toString();
    };
    load(1);
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-heat-cell[title]') === null")).toBool());
    const QString all = tipAt(QStringLiteral("5-18"), 0);
    QVERIFY2(
        all.startsWith(
            js(QStringLiteral("MK.fmt.weekday(5, true) + ' ' + MK.fmt.hourRange(18) + ': '")).toString()),
        qPrintable(all));
    QVERIFY2(all.contains(js(QStringLiteral("MK.t('receiptsShort')")).toString()), qPrintable(all));

    js(QStringLiteral("MK.select('store', '1')"));
    waitReady();
    // The pointer still over the cell: its next move tells the figures of the map in view.
    const QString patched = tipAt(QStringLiteral("5-18"), 1);
    QVERIFY(patched != all);
    load(1); // the filter stays with the session: the map drawn anew
    QCOMPARE(tipAt(QStringLiteral("5-18"), 0), patched);
}

// A heat-map figure wider than its cell is left out rather than running over the next cells.
void tst_PageDrawing::heatFiguresFitTheirCells()
{
    view->resize(1024, 768);
    load(1);
    js(QStringLiteral(
        "MK.heatMap(document.getElementById('heat'), [['1', '00', 5e11, 10], ['1', '01', 1500, 2],"
        " ['1', '23', 2500, 3]], [['1', 1]], 'heat')"));
    QCOMPARE(js(QStringLiteral("document.querySelector('[data-slot=\"1-00\"]').textContent")).toString(),
             QString());
    QCOMPARE(js(QStringLiteral("document.querySelector('[data-slot=\"1-01\"]').textContent")).toString(),
             js(QStringLiteral("MK.fmt.thousands(1500)")).toString());
    QCOMPARE(js(QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('.mk-heat-cell'),"
                               " function (c) { return c.scrollWidth > c.clientWidth + 1; }).length"))
                 .toInt(),
             0);
}

// A list drawn again keeps its leading rows where they show the same (a period that ends on the
// last day with data shows the same newest receipts), and shows what a list drawn anew shows.
void tst_PageDrawing::listKeepsRowsThatShowTheSame()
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
    const auto markRows = [&] {
        js(QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll('#list tbody tr[data-i]'),"
                          " function (tr) { tr.mkKept = true; })"));
    };
    // A receipt chosen: its row is marked, in kept rows too.
    js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"1\"] td').click()"));
    waitReady();
    markRows();
    js(QStringLiteral("var p = MK.period.presets()[8]; MK.period.set(p.from, p.to)"));
    waitReady();
    // The rows in view are kept.
    const int inView =
        js(QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#list tbody tr[data-i]'),"
                          " function (tr) { return tr.getBoundingClientRect().top < innerHeight; }).length"))
            .toInt();
    QVERIFY(inView > 1);
    QVERIFY2(js(keptRows).toInt() >= inView, qPrintable(js(keptRows).toString()));
    QVERIFY(js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"1\"]').classList"
                              ".contains('mk-row-selected')"))
                .toBool());
    const QString inPlace = js(body).toString();
    load(4); // the period stays with the session: the list drawn anew
    QCOMPARE(js(body).toString(), inPlace);

    // Another store than the newest receipt's: no row is kept, and the list is what a list drawn
    // anew shows.
    markRows();
    js(QStringLiteral(
        "var newest = document.querySelector('#list tbody tr[data-i=\"0\"] [data-dim=\"store\"]')"
        ".getAttribute('data-key');"
        "MK.select('store', MK.runSync('select min(str_id_strid) from Stores where str_id_strid <> ' +"
        " MK.sql.str(newest))[0][0])"));
    waitReady();
    QCOMPARE(js(keptRows).toInt(), 0);
    const QString other = js(body).toString();
    QVERIFY(other != inPlace);
    load(4);
    QCOMPARE(js(body).toString(), other);
    js(QStringLiteral("localStorage.removeItem('marlek.receipts.selected'); MK.clearFilters()"));
    waitReady();

    // A table that ignores its own filter keeps its rows under it, and marks the row chosen.
    load(3);
    js(QStringLiteral("Array.prototype.forEach.call(document.querySelectorAll('#table-cashiers tbody tr'),"
                      " function (tr) { tr.mkKept = true; })"));
    js(QStringLiteral("document.querySelector('#table-cashiers tbody tr[data-i=\"1\"] td').click()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.values('cashier').length")).toInt(), 1);
    QVERIFY(
        js(QStringLiteral("document.querySelector('#table-cashiers tbody tr[data-i=\"1\"]').mkKept === true"))
            .toBool());
    QCOMPARE(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll("
                               "'#table-cashiers tbody tr.mk-row-selected'), function (tr) {"
                               " return tr.getAttribute('data-i'); }).join()"))
                 .toString(),
             QStringLiteral("1"));
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
}

// A statement the session cannot answer (or the bridge cannot write): its widget says what
// happened instead of waiting for ever, the page gets ready, the error is among the page's
// errors, and a later answer clears it.
void tst_PageDrawing::failedStatementIsShownNotAwaited()
{
    load(1);
    js(QStringLiteral(
        "window.failing = true;"
        "var box = document.createElement('div'); box.id = 'failing';"
        "document.getElementById('mk-main').appendChild(box);"
        "MK.widget({ id: 'failing', el: box, render: function () { box.setAttribute('data-drawn', '1'); },"
        "  sql: function () { return 'select ' + (window.failing ? 'no_such_column' : 'count(*) as v_n_c') +"
        "    ' from Stores where (1)'; } });"
        "var other = document.createElement('div'); other.id = 'unwoven';"
        "document.getElementById('mk-main').appendChild(other);"
        "MK.widget({ id: 'unwoven', el: other, render: function () {},"
        "  sql: function () { return 'select {m:profit} from {from} where ({page})'; } });"));
    QVERIFY2(analysis->waitUntilReady(30000), qPrintable(analysis->pendingWidgets()));
    // A statement the bridge cannot write for the session is never sent, and says so.
    const QString unwoven =
        js(QStringLiteral("document.querySelector('#unwoven .mk-failure').textContent")).toString();
    QVERIFY2(unwoven.startsWith(QLatin1String("This part could not be computed: its statement could not be "
                                              "prepared")),
             qPrintable(unwoven));
    QVERIFY(js(QStringLiteral("marlekErrors.join()")).toString().contains(QLatin1String("unwoven: ")));
    const QString note =
        js(QStringLiteral("document.querySelector('#failing .mk-failure').textContent")).toString();
    QVERIFY2(note.startsWith(QLatin1String("This part could not be computed: ")) &&
                 note.contains(QLatin1String("no_such_column")),
             qPrintable(note));
    QCOMPARE(
        js(QStringLiteral("document.querySelector('#failing').classList.contains('mk-loading')")).toBool(),
        false);
    QVERIFY(js(QStringLiteral("marlekErrors.join()")).toString().contains(QLatin1String("failing: ")));
    js(QStringLiteral("window.failing = false; marlekErrors.length = 0; MK.reload('failing')"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#failing .mk-failure').length")).toInt(), 0);
    QCOMPARE(js(QStringLiteral("document.querySelector('#failing').getAttribute('data-drawn')")).toString(),
             QStringLiteral("1"));
}

// The page library reaches into the chart library's inner workings for the version it was
// written for: on another version the page says so and draws no chart, the page still gets ready,
// and the error is among the page's errors (so marlek-cli report refuses the page).
void tst_PageDrawing::chartLibraryOfAnotherVersionIsRefused()
{
    QWebFrame *frame = page()->mainFrame();
    const auto connection = connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, [frame] {
        frame->evaluateJavaScript(
            QStringLiteral("Object.defineProperty(window, 'Chart', { configurable: true,"
                           "  get: function () { return this.otherChart; },"
                           "  set: function (c) { c.version = '3.0.0'; this.otherChart = c; } });"));
    });
    QSignalSpy finished(view, &QWebView::loadFinished);
    analysis->load(1);
    QVERIFY(finished.wait(30000));
    disconnect(connection);
    QVERIFY2(analysis->waitUntilReady(60000), qPrintable(analysis->pendingWidgets()));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('canvas').length")).toInt(), 0);
    const QString shown =
        js(QStringLiteral("document.querySelector('#mk-main > .mk-failure').textContent")).toString();
    QVERIFY2(shown.contains(QLatin1String("version 3.0.0")) && shown.contains(QLatin1String("2.9.4")),
             qPrintable(shown));
    QVERIFY(js(QStringLiteral("marlekErrors.join(' ')")).toString().contains(shown));
    // The figures that need no chart are drawn.
    QVERIFY(kpi(QStringLiteral("receipts")) != QStringLiteral("–"));
}

// The import history tells each reason the import records for leaving records out in words.
void tst_PageDrawing::everyLeftOutReasonIsNamed()
{
    load(5);
    for (const char *code : LeftOutCodes) {
        const QString key = QStringLiteral("why_%1").arg(QLatin1String(code));
        const QString text = js(QStringLiteral("MK.tn('%1', 2, '2')").arg(key)).toString();
        QVERIFY2(text != key && text.startsWith(QLatin1String("2 ")),
                 qPrintable(key + QLatin1String(": ") + text));
    }
}

// A history of hundreds of files, several imports of them started within the same second: the
// first page holds the newest, each "Show more" the next ones in the same order (none twice, none
// missing) until every file is shown, and the count and the total duration are those of all files.
void tst_PageDrawing::importHistoryPagesThroughEveryFile()
{
    const QString own = copyOfSession(QStringLiteral("long-history"));
    QVERIFY(!own.isEmpty());
    const QString db = own + QStringLiteral("/cache.dat");
    // Twelve imports of 30 files, two files started in each second and taking 0 to 3 seconds.
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"), db,
                     QStringLiteral(
                         "with recursive n(i) as (select 0 union all select i + 1 from n where i < 359) "
                         "insert into SrvImport (srvimp_dt_start, srvimp_dt_stop, srvimp_s_filename, "
                         "srvimp_s_user, srvimp_n_over_docs, srvimp_n_succ_docs) select "
                         "strftime('%Y-%m-%dT%H:%M:%S', '2025-03-01 08:00:00', '+' || (i / 30) || ' days', "
                         "'+' || (i % 30 / 2) || ' seconds') as t, "
                         "strftime('%Y-%m-%dT%H:%M:%S', '2025-03-01 08:00:00', '+' || (i / 30) || ' days', "
                         "'+' || (i % 30 / 2 + i % 4) || ' seconds'), "
                         "(101 + i % 30) || '_2025' || (i / 30) || '.txt', '', 0, i % 7 * 10 from n")}),
             0);
    QString listing;
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), db,
                     QStringLiteral("select srvimp_id_impid, srvimp_dt_start, srvimp_dt_stop, "
                                    "srvimp_s_filename from SrvImport")},
                    &listing),
             0);
    struct File {
        qint64 id;
        QString start, name;
    };
    QList<File> files;
    qint64 seconds = 0;
    for (const QString &line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 4);
        files.append({f.at(0).toLongLong(), f.at(1), f.at(3)});
        seconds +=
            QDateTime::fromString(f.at(1), Qt::ISODate).secsTo(QDateTime::fromString(f.at(2), Qt::ISODate));
    }
    QCOMPARE(files.size(), 360 + 2 * 21);
    std::sort(files.begin(), files.end(), [](const File &a, const File &b) {
        return a.start != b.start ? a.start > b.start : a.id > b.id;
    });
    QStringList newestFirst;
    for (const File &f : files)
        newestFirst << f.name;

    OwnView restore{this, view, analysis, cache};
    createView();
    openSession(own);
    load(5);
    const QString shown = QStringLiteral(
        "document.querySelector('#history table').mkDrawn.rows.map(function (r) { return r[0]; })");
    const QString total =
        QStringLiteral("document.querySelector('#history tfoot .mk-total td:nth-child(3)').textContent");
    const QString more = QStringLiteral("document.querySelector('#history .mk-show-more')");
    QCOMPARE(kpi(QStringLiteral("files")), QStringLiteral("402"));
    const QString allSeconds = js(QStringLiteral("MK.t('seconds', MK.fmt.num(%1))").arg(seconds)).toString();
    for (int page = 1; page <= 5; ++page) {
        const int rows = qMin(100 * page, int(files.size()));
        QCOMPARE(js(shown).toStringList(), newestFirst.mid(0, rows));
        QCOMPARE(js(total).toString(), allSeconds);
        QCOMPARE(
            js(QStringLiteral("document.querySelector('#history .mk-table-note').textContent")).toString(),
            rows < files.size() ? QStringLiteral("Showing the first %1 of 402").arg(rows)
                                : QStringLiteral("402 rows"));
        QCOMPARE(js(more + QStringLiteral(" !== null")).toBool(), rows < files.size());
        if (rows < files.size()) {
            js(more + QStringLiteral(".click()"));
            waitReady();
        }
    }
    QCOMPARE(kpi(QStringLiteral("files")), QStringLiteral("402"));
}

QTEST_MAIN(tst_PageDrawing)
#include "tst_pagedrawing.moc"
