// The report pages' filters and their history: a click filters the other widgets and undo
// restores them, filters survive a page change and reopening, search text is quoted and escaped,
// names with quotes filter and show, undo, redo and clear all are one step each, labels describe
// the filtered set, and kept answers give way to an import.

#include "creportpagetest.h"
#include "query/ccolumnexpression.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebView>
#include <QtTest>

#include <algorithm>

class tst_PageFilters : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpSessions(); }
    void init() { initEach(); }
    void cleanupTestCase() { tearDown(); }
    void clickFiltersOtherWidgetsAndUndoRestores();
    void filtersSurvivePageChangeAndReopen();
    void searchTextIsQuotedAndEscaped_data();
    void searchTextIsQuotedAndEscaped();
    void labelWithQuoteFiltersAndShows();
    void undoRedoAndClearAllAsOneStep();
    void labelsDescribeTheFilteredSet();
    void everyDimensionIsAcceptedAsAFilterColumn();
    void keptAnswersGiveWayToAnImport_data();
    void keptAnswersGiveWayToAnImport();
    void chosenReceiptFollowsTheFilters();
};

void tst_PageFilters::clickFiltersOtherWidgetsAndUndoRestores()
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

    // The cross of a chip takes its filter away, that one only.
    js(QStringLiteral("MK.select('slot', '5-18'); MK.select('weekday', '5')"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt(), 2);
    js(QStringLiteral("document.querySelector('.mk-chip[data-dim=\"slot\"] .mk-chip-x').click()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.values('slot').length")).toInt(), 0);
    QCOMPARE(js(QStringLiteral("MK.values('weekday')")).toStringList(), QStringList{QStringLiteral("5")});
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip').length")).toInt(), 1);
}

void tst_PageFilters::filtersSurvivePageChangeAndReopen()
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
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#table-tills tbody tr.mk-row-selected').length"))
                 .toInt(),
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

void tst_PageFilters::searchTextIsQuotedAndEscaped_data()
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

void tst_PageFilters::searchTextIsQuotedAndEscaped()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    load(2);
    search(text);
    waitReady();
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#search-result tbody tr').length")).toInt(), rows);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#search-result .mk-empty').length")).toInt(),
             rows ? 0 : 1);
    // The table is still there after the hostile text.
    QVERIFY(cache->RunSqlStmtSync(QStringLiteral("select count(*) from Items")).value(0).toInt() > 1);
}

void tst_PageFilters::labelWithQuoteFiltersAndShows()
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

    // Names in Cyrillic come as UTF-8 bytes and are shown as text, on every row that repeats them
    // and in every answer.
    cache->ResetConstraint();
    load(4);
    const QString names = QStringLiteral(
        "Array.prototype.map.call(document.querySelectorAll('#list .mk-link[data-dim=\"store\"]'),"
        " function (a) { return a.getAttribute('data-key') + '=' + a.textContent; })");
    const QStringList shown = js(names).toStringList();
    const auto cyrillic = [](const QString &s) {
        return std::any_of(s.begin(), s.end(),
                           [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x500; });
    };
    QVERIFY(std::any_of(shown.begin(), shown.end(), cyrillic));
    for (const QString &s : shown)
        QVERIFY2(std::none_of(s.begin(), s.end(),
                              [](QChar c) { return c.unicode() >= 0x80 && c.unicode() < 0x100; }),
                 qPrintable(s));
    js(QStringLiteral("MK.refresh()"));
    waitReady();
    const QStringList again = js(names).toStringList();
    QVERIFY(!again.isEmpty());
    for (const QString &s : again)
        QVERIFY2(shown.contains(s), qPrintable(s));
}

void tst_PageFilters::undoRedoAndClearAllAsOneStep()
{
    load(1);
    js(QStringLiteral("MK.select('store', '1', false)"));
    waitReady();
    js(QStringLiteral("MK.select('slot', '5-18', false)"));
    waitReady();
    QCOMPARE(chips(), 2);
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-btn-redo').disabled")).toBool());

    js(QStringLiteral("document.querySelector('.mk-btn-clear').click()"));
    waitReady();
    QCOMPARE(chips(), 0);
    QVERIFY(!js(QStringLiteral("document.querySelector('.mk-btn-undo').disabled")).toBool());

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
    for (const Step &step : steps) {
        QTest::keyClick(view, step.key, step.modifiers);
        waitReady();
        QCOMPARE(chips(), step.chips);
    }
    QVERIFY(!js(QStringLiteral("document.querySelector('.mk-btn-redo').disabled")).toBool());

    // While typing, Ctrl+Z belongs to the text box.
    load(2);
    js(QStringLiteral("document.getElementById('search').focus()"));
    // The page's key listener runs inside the key event: an undo would have marked it busy by now.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    waitReady();
    QCOMPARE(chips(), 2);

    // Both histories survive a restart.
    cache->CloseWorkingDirectory();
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
    QCOMPARE(chips(), 1);
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(chips(), 0);
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(chips(), 2);
    js(QStringLiteral("MK.redo(); MK.redo()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.activeFilters().map(function (f) { return f.key; }).join()")).toString(),
             QStringLiteral("period"));
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
}

// Filters read back from the session file are kept only when their column is one a page writes.
void tst_PageFilters::everyDimensionIsAcceptedAsAFilterColumn()
{
    load(1);
    const QStringList columns =
        js(QStringLiteral("Object.keys(MK.dims).map(function (k) { return MK.dims[k].stmt; })"))
            .toStringList();
    QVERIFY(columns.size() >= 9);
    for (const QString &column : columns)
        QVERIFY2(CColumnExpression::IsAccepted(column), qPrintable(column));
}

void tst_PageFilters::labelsDescribeTheFilteredSet()
{
    // Three separate days are named as days, not as the range around them.
    load(1);
    js(QStringLiteral("MK.setFilter('day', ['2024-01-03', '2024-01-10', '2024-01-17'])"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.getElementById('period').textContent")).toString(),
             QStringLiteral("Jan 3, 2024, Jan 10, 2024, Jan 17, 2024"));
    QCOMPARE(js(QStringLiteral("document.getElementById('days-sub').textContent")).toString(),
             QStringLiteral("21 days, sales on every day · 3 selected"));

    // Mondays only: the other days are left out, not days without sales.
    cache->ResetConstraint();
    load(1);
    js(QStringLiteral("MK.setFilter('weekday', ['1'])"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.getElementById('period').textContent")).toString(),
             QStringLiteral("3 days with sales, Jan 1, 2024 – Jan 15, 2024"));
    QCOMPARE(js(QStringLiteral("document.getElementById('days-sub').textContent")).toString(),
             QStringLiteral("3 days, sales on every day · 18 filtered out"));
    load(5);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-day.mk-day-out').length")).toInt(), 18);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-day-zero').length")).toInt(), 0);
    QCOMPARE(kpi(QStringLiteral("gaps")), QStringLiteral("0"));
    QCOMPARE(js(QStringLiteral("document.querySelector('[data-kpi=\"gaps\"] .mk-kpi-note').textContent"))
                 .toString(),
             QStringLiteral("of 3 days the filters let through"));
    // A period leaves the days around it out in the same way.
    cache->ResetConstraint();
    load(5);
    js(QStringLiteral("MK.setFilter('period', ['2024-01-08', '2024-01-14'])"));
    waitReady();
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
    QCOMPARE(js(QStringLiteral("document.getElementById('chart-top-rev-title').textContent")).toString(),
             QStringLiteral("Items by revenue: top 15 of %1").arg(items));

    // Cashiers of the same name are told apart by code, in the table and in the filter chip.
    load(3);
    const QVariantList twins = cache->RunSqlStmtSync(QStringLiteral(
        "select chs_id_chsid, chs_n_code from Cashiers where chs_s_name in (select chs_s_name from Cashiers "
        "group by chs_s_name having count(*) > 1) order by chs_id_chsid limit 1"));
    QCOMPARE(twins.size(), 1);
    QVERIFY(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#table-cashiers th'),"
                              " function (th) { return th.textContent; }).indexOf('Store') >= 0"))
                .toBool());
    js(QStringLiteral("MK.select('cashier', '%1', false)").arg(twins.first().toList().value(0).toString()));
    waitReady();
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('.mk-chip[data-dim=\"cashier\"] .mk-chip-values').textContent"))
                .toString()
                .endsWith(QStringLiteral("(%1)").arg(twins.first().toList().value(1).toString())));
}

// A page keeps its answers while a statement and its filters stay the same: the store chart,
// which shows every store whatever the store filter, is drawn again from its answer after a click
// on a store. An import into the open session in the meantime makes the kept answers old: one the
// window made, and one another program made, which the bridge notices itself.
void tst_PageFilters::keptAnswersGiveWayToAnImport_data()
{
    QTest::addColumn<bool>("byTheWindow");
    QTest::newRow("the window's import") << true;
    QTest::newRow("another program's import") << false;
}

void tst_PageFilters::keptAnswersGiveWayToAnImport()
{
    QFETCH(bool, byTheWindow);
    const QString name = byTheWindow ? QStringLiteral("growing") : QStringLiteral("grown-elsewhere");
    const QString dir = tmp.filePath(name);
    const QString first = tmp.filePath(name + QStringLiteral("-1")),
                  more = tmp.filePath(name + QStringLiteral("-2"));
    QCOMPARE(runCli({QStringLiteral("sample"), first, QStringLiteral("--days"), QStringLiteral("3"),
                     QStringLiteral("--stores"), QStringLiteral("2")}),
             0);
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
    const QString store =
        cache->RunSqlStmtSync(QStringLiteral("select min(str_id_strid) from Stores")).value(0).toString();
    const QString storesCsv =
        QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'chart-stores'; })[0].csv");
    const QString before = js(storesCsv).toString();
    js(QStringLiteral("MK.select('store', '%1')").arg(store));
    waitReady();
    QCOMPARE(js(storesCsv).toString(), before);

    QCOMPARE(
        runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--no-pace"), dir, more}),
        0);
    QSignalSpy announced(cache, &CYvCache::DataImported);
    if (byTheWindow) {
        // As the window ends a good import into the open session.
        QVERIFY(cache->RefreshInfo());
        cache->ImportFinished();
    }
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
    const QString after = js(storesCsv).toString();
    QVERIFY2(after != before, qPrintable(after));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toInt(), 2);
    load(1);
    QCOMPARE(js(storesCsv).toString(), after);
}

// The receipt panel: one CSV button however many receipts are chosen, one date form beside the
// list's, and a chosen receipt that the filters leave out is no longer shown.
void tst_PageFilters::chosenReceiptFollowsTheFilters()
{
    load(4);
    const QString row = QStringLiteral("document.querySelector('#list tbody tr[data-i=\"%1\"] td')");
    const QString buttons = QStringLiteral("document.querySelectorAll('#card-receipt .mk-btn-csv').length");
    const QString sub = QStringLiteral("document.getElementById('receipt-sub').textContent");
    for (int i : {0, 1, 2}) {
        js(row.arg(i) + QStringLiteral(".click()"));
        waitReady();
        QCOMPARE(js(buttons).toInt(), 1);
    }
    // "No. 12 · Jan 21, 2024 10:15:00" beside "Jan 21, 2024" in the list.
    const QString day = js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"2\"] "
                                          ".mk-link[data-dim=\"day\"]').textContent"))
                            .toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2}, \\d{4}$")).match(day).hasMatch(),
             qPrintable(day));
    QVERIFY2(js(sub).toString().contains(QStringLiteral(" · ") + day + QLatin1Char(' ')),
             qPrintable(js(sub).toString()));

    // The chosen receipt's store, and then the other store.
    const QString store = js(QStringLiteral("document.querySelector('#list tbody tr[data-i=\"2\"] "
                                            ".mk-link[data-dim=\"store\"]').getAttribute('data-key')"))
                              .toString();
    js(QStringLiteral("MK.select('store', '%1', false)").arg(store));
    waitReady();
    QVERIFY(!js(sub).toString().isEmpty());
    js(QStringLiteral("MK.select('store', '%1', false)").arg(store == QLatin1String("1") ? 2 : 1));
    waitReady();
    QCOMPARE(js(sub).toString(), QString());
    QCOMPARE(js(QStringLiteral("document.getElementById('receipt').textContent")).toString(),
             QStringLiteral("Select a receipt in the list to see its lines."));
    QVERIFY(js(QStringLiteral("localStorage.getItem('marlek.receipts.selected') === null")).toBool());
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#list tr.mk-row-selected').length")).toInt(), 0);
    js(QStringLiteral("MK.clearFilters()"));
    waitReady();
}

QTEST_MAIN(tst_PageFilters)
#include "tst_pagefilters.moc"
