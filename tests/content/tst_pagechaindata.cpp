// The report pages over data shaped like a chain's: postage sold as an item (left out by Alt+click,
// the chip's menu and the command line, undone, kept with the session), two items of one name,
// one store far above the others, and a period that holds some weekdays twice.

#include "creportpagetest.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cmath>

namespace
{
// The column that, with the dimension name item, tells ConstraintOf() which filter to look up; the
// tests' own queries rank the items of FigItemDays by it too.
const QString kItemStmt = QStringLiteral("tas_id_itmid");
} // namespace

// The tests share one session, built once through the command line, so its data is fixed and each
// expected figure comes from a query on the same cache the page reads. A test acts on the loaded
// page, waits with waitReady(), then compares what the page shows with what the cache holds.
class tst_PageChainData : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    // sharedNamesShowTheirCodes() ends with a filter set, while topListShowsTheWhole() expects no
    // chip and nothing to undo: the tests count on starting without the filters of the one before.
    void init() { initEach(); }
    void cleanupTestCase() { tearDown(); }
    void altClickLeavesOutAndUndoes();
    void chipMenuTurnsTheFilterRound();
    void exclusionIsKeptWithTheSession();
    void commandLineLeavesOut_data();
    void commandLineLeavesOut();
    void sharedNamesShowTheirCodes();
    void topListShowsTheWhole();
    void heatMapAveragesPerDay();

private:
    // The first column of the first row. A statement without rows gives an invalid QVariant, which
    // reads as 0 or as an empty string.
    QVariant sql(const QString &stmt) { return cache->RunSqlStmtSync(stmt).value(0); }
    // A text column: the bridge hands it on one byte per character, as the pages decode it.
    static QString text(const QVariant &column) { return QString::fromUtf8(column.toString().toLatin1()); }
    // Read from the chart object, not from the picture, in the order of the bars: an index found
    // here is the one to give to clickBar().
    QStringList labels(const QString &canvas) { return js(chartOf(canvas) + ".data.labels").toStringList(); }
    // The item ranked rank by revenue (0 is the first).
    QString itemRanked(int rank);
    void excludePostageByAltClick();

    // The id of the best-selling item, set once the session is open. It is kept as text because
    // the tests compare it with the values in a filter's Data.
    QString postage;
};

QString tst_PageChainData::itemRanked(int rank)
{
    // The offset skips the better sellers: rank 2 passes over two items and takes the third. The
    // rank depends on revenue alone, so renaming items doesn't move it.
    return sql(QStringLiteral("select tas_id_itmid from FigItemDays WHERE 1 group by tas_id_itmid "
                              "order by sum(fid_n_rev) desc limit 1 offset %1")
                   .arg(rank))
        .toString();
}

// Nine days from a Monday, so Mondays and Tuesdays come twice; the first store trades every day,
// the 23 others on the first day only; the best-selling item is postage, the next two share a name.
void tst_PageChainData::initTestCase()
{
    QVERIFY(tmp.isValid());
    const QString reports = tmp.filePath(QStringLiteral("reports"));
    QCOMPARE(runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("9"),
                     QStringLiteral("--stores"), QStringLiteral("24")}),
             0);
    // What remains is every day of store 101 and the first day of the others: a name like
    // 102_20240101.txt stays, one like 102_20240102.txt goes. This has to happen before the
    // import, which reads the whole folder.
    for (const QString &name : QDir(reports).entryList(QDir::Files))
        if (!name.startsWith(QLatin1String("101_")) && !name.endsWith(QLatin1String("20240101.txt")))
            QVERIFY(QFile::remove(reports + QLatin1Char('/') + name));
    session = tmp.filePath(QStringLiteral("chain"));
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                     QStringLiteral("Chain"), QStringLiteral("--no-pace"), session, reports}),
             0);
    // The ranking of itemRanked() as a subquery, since no session is open yet to ask for the ids.
    const QString ranked =
        QStringLiteral("(select tas_id_itmid from FigItemDays group by tas_id_itmid order by "
                       "sum(fid_n_rev) desc limit 1 offset %1)");
    // The best seller becomes POSTAGE, and the third takes the name of the second while both keep
    // their own codes. The three subqueries go in through one arg() call, each with its own offset
    // already filled in.
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"),
                     session + QStringLiteral("/cache.dat"),
                     QStringLiteral(
                         "update Items set itm_s_name = 'POSTAGE' where itm_id_itmid = %1;"
                         "update Items set itm_s_name = (select itm_s_name from Items where itm_id_itmid "
                         "= %2) where itm_id_itmid = %3")
                         .arg(ranked.arg(0), ranked.arg(1), ranked.arg(2))}),
             0);
    // The view opens the session only after the command line has finished writing, so it starts on
    // the renamed items.
    createView();
    openSession();
    postage = itemRanked(0);
    // Makes sure that the ranking seen through the open session picks the same item as the
    // subquery that renamed it.
    QCOMPARE(
        sql(QStringLiteral("select itm_s_name from Items WHERE itm_id_itmid = %1").arg(postage)).toString(),
        QStringLiteral("POSTAGE"));
}

// Leaves page 2 loaded with the exclusion in force and its widgets redrawn, so a caller can read
// the page at once.
void tst_PageChainData::excludePostageByAltClick()
{
    load(2);
    const int at = labels(QStringLiteral("#chart-top-rev canvas")).indexOf(QStringLiteral("POSTAGE"));
    // Postage sells most, so its bar comes first; a missing label would give -1 and stop here
    // before the click.
    QCOMPARE(at, 0);
    clickBar(QStringLiteral("#chart-top-rev canvas"), at, Qt::AltModifier);
    waitReady();
}

// Follows one exclusion through the filter, the chip, the chart and the figures of another page,
// then through undo, redo and a second exclusion of the same item.
void tst_PageChainData::altClickLeavesOutAndUndoes()
{
    load(1);
    const QString all = kpi(QStringLiteral("revenue"));
    excludePostageByAltClick();
    // An exclusion is stored like a selection, with the item in Data; the Not flag alone turns its
    // meaning round.
    const QVariantMap c = cache->ConstraintOf(QStringLiteral("item"), kItemStmt);
    QCOMPARE(c.value(QStringLiteral("Data")).toList(), QVariantList{postage});
    QVERIFY(c.value(QStringLiteral("Not")).toBool());
    QCOMPARE(
        js(QStringLiteral("document.querySelector('.mk-chip-not .mk-chip-values').textContent")).toString(),
        QStringLiteral("not POSTAGE"));
    // The chart leaves it out and keeps its length: the next item comes up.
    QVERIFY(!labels(QStringLiteral("#chart-top-rev canvas")).contains(QStringLiteral("POSTAGE")));
    QCOMPARE(labels(QStringLiteral("#chart-top-rev canvas")).size(), 16);

    // The filter belongs to the session, not to the page, so page 1 loads with postage already
    // left out.
    load(1);
    const double without =
        sql(QStringLiteral("select sum(fid_n_rev) from FigItemDays WHERE tas_id_itmid <> %1").arg(postage))
            .toDouble();
    // The page's own formatter writes the expected text, so the test holds no currency format. The
    // fixed two decimals keep a large sum from being passed in exponent form.
    QCOMPARE(kpi(QStringLiteral("revenue")),
             js(QStringLiteral("MK.fmt.money(%1)").arg(without, 0, 'f', 2)).toString());

    // Loading pages adds no undo step: a single undo after two loads still takes back the
    // exclusion.
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(chips(), 0);
    QCOMPARE(kpi(QStringLiteral("revenue")), all);
    js(QStringLiteral("MK.redo()"));
    waitReady();
    QVERIFY(cache->ConstraintOf(QStringLiteral("item"), kItemStmt).value(QStringLiteral("Not")).toBool());
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.mk-chip-not').length")).toInt(), 1);

    // Alt+click on a value left out brings it back.
    load(2);
    // The redo above has put the exclusion back, so this call meets an item already left out. The
    // whole filter goes, rather than staying with an empty Data.
    js(QStringLiteral("MK.exclude('item', '%1')").arg(postage));
    waitReady();
    QCOMPARE(chips(), 0);
    QVERIFY(cache->ConstraintOf(QStringLiteral("item"), kItemStmt).isEmpty());
}

void tst_PageChainData::chipMenuTurnsTheFilterRound()
{
    load(2);
    js(QStringLiteral("MK.select('item', '%1')").arg(postage));
    waitReady();
    // The double quotes matter: the selector is put inside single-quoted script strings below.
    const QString chip = QStringLiteral(".mk-chip[data-dim=\"item\"]");
    js(QStringLiteral("document.querySelector('%1 .mk-chip-values').click()").arg(chip));
    QVERIFY(js(QStringLiteral("document.querySelector('%1').classList.contains('mk-drop-open')").arg(chip))
                .toBool());
    // Menu entries are found by data-act, not by caption, so the same selectors serve the Russian
    // page too.
    js(QStringLiteral("document.querySelector('%1 [data-act=\"invert\"]').click()").arg(chip));
    waitReady();
    QVERIFY(cache->ConstraintOf(QStringLiteral("item"), kItemStmt).value(QStringLiteral("Not")).toBool());
    QCOMPARE(
        js(QStringLiteral("document.querySelector('%1 .mk-chip-values').textContent").arg(chip)).toString(),
        QStringLiteral("not POSTAGE"));
    // Opened again only so that the screenshot shows the menu.
    js(QStringLiteral("document.querySelector('%1 .mk-chip-values').click()").arg(chip));
    saveScreenshot(QStringLiteral("p2-en-1280-item-left-out"));
    QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
    load(2);
    // The language is taken when the page loads, so the default can go back at once; the page
    // stays Russian until the next load.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(
        js(QStringLiteral("document.querySelector('%1 .mk-chip-values').textContent").arg(chip)).toString(),
        QStringLiteral("кроме POSTAGE"));
    js(QStringLiteral("document.querySelector('%1 .mk-chip-values').click()").arg(chip));
    saveScreenshot(QStringLiteral("p2-ru-1280-item-left-out"));

    // One step each: undo brings the filter that accepted the item back.
    js(QStringLiteral("MK.undo()"));
    waitReady();
    // Data is the same before and after the inversion, so the Not flag has to be checked as well.
    QCOMPARE(cache->ConstraintOf(QStringLiteral("item"), kItemStmt).value(QStringLiteral("Data")).toList(),
             QVariantList{postage});
    QVERIFY(!cache->ConstraintOf(QStringLiteral("item"), kItemStmt).value(QStringLiteral("Not")).toBool());
    js(QStringLiteral("document.querySelector('%1 [data-act=\"remove\"]').click()").arg(chip));
    waitReady();
    QCOMPARE(chips(), 0);
}

void tst_PageChainData::exclusionIsKeptWithTheSession()
{
    excludePostageByAltClick();
    // Closing and reopening makes the filter come from what the session has stored, not from the
    // memory of the running cache.
    cache->CloseWorkingDirectory();
    openSession();
    load(1);
    QCOMPARE(
        js(QStringLiteral("document.querySelector('.mk-chip-not .mk-chip-values').textContent")).toString(),
        QStringLiteral("not POSTAGE"));
    // The undo history is stored along with the filter: the step made before closing can still be
    // taken back.
    QVERIFY(cache->CanUndoConstraint());
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(chips(), 0);
}

// The %1 in the first row is filled with the item's code by the test, as the code isn't known
// here; the other rows have no place for it and stay as written.
void tst_PageChainData::commandLineLeavesOut_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("item left out") << "item!=%1" << 0 << "";
    QTest::newRow("a day cannot be left out")
        << "day!=2024-01-01" << 2 << "filter day cannot leave values out";
    QTest::newRow("no key") << "!=5" << 2 << "--filter takes KEY=VALUE or KEY!=VALUE";
}

// The top items as exported under --filter item!=CODE: without postage, the next item first.
void tst_PageChainData::commandLineLeavesOut()
{
    QFETCH(QString, filter);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // The command line names an item by its code, while postage holds the internal id.
    const QString code =
        sql(QStringLiteral("select itm_s_mqcode from Items WHERE itm_id_itmid = %1").arg(postage)).toString();
    const QString second =
        text(sql(QStringLiteral("select itm_s_name from Items WHERE itm_id_itmid = %1").arg(itemRanked(1))));
    // Each row exports to a folder of its own, such as csv-item-left-out, so no row can read the
    // file of another.
    const QString out =
        tmp.filePath(QStringLiteral("csv-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    // The session is closed while the command line works on it. Both values that need the cache
    // were read before this.
    cache->CloseWorkingDirectory();
    QString printed;
    const int got = runCli({QStringLiteral("export"), QStringLiteral("--plain"), QStringLiteral("--filter"),
                            filter.arg(code), session, QStringLiteral("2"), out},
                           &printed);
    // Reopened before the checks, so a failing one doesn't leave the following tests without a
    // session.
    openSession();
    QVERIFY2(got == exitCode, qPrintable(printed));
    QVERIFY2(printed.contains(output), qPrintable(printed));
    // A refused filter exports nothing, so there is no file to look into.
    if (exitCode != 0)
        return;
    QFile csv(out + QStringLiteral("/p2-chart-top-rev.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    QVERIFY2(!lines.join(QLatin1Char('\n')).contains(QStringLiteral("POSTAGE")),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines.value(1).startsWith(second), qPrintable(lines.value(1)));
}

void tst_PageChainData::sharedNamesShowTheirCodes()
{
    load(2);
    // One text per item, in no set order, hence the search by contains() below.
    const QVariantList twins = cache->RunSqlStmtSync(
        QStringLiteral(
            "select itm_s_name || ' (' || itm_s_mqcode || ')' from Items WHERE itm_id_itmid in (%1, %2)")
            .arg(itemRanked(1), itemRanked(2)));
    QCOMPARE(twins.size(), 2);
    const QStringList shown = labels(QStringLiteral("#chart-top-rev canvas"));
    for (const QVariant &twin : twins)
        QVERIFY2(shown.contains(text(twin)), qPrintable(shown.join(QLatin1String(" | "))));
    // A name of its own goes without its code.
    QVERIFY(shown.contains(QStringLiteral("POSTAGE")));
    QVERIFY(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#abc-table th'),"
                              " function (th) { return th.textContent; }).indexOf('Code') >= 0"))
                .toBool());
    // The chip too.
    const QString first = itemRanked(1);
    js(QStringLiteral("MK.select('item', '%1')").arg(first));
    waitReady();
    const QString label = QStringLiteral("select itm_s_name || ' (' || itm_s_mqcode || ')' from Items WHERE "
                                         "itm_id_itmid = %1");
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-chip .mk-chip-values').textContent")).toString(),
             text(sql(label.arg(first))));
}

// Twenty stores are drawn and the other four make one bar with their sum, so the bars add up to
// the whole: the first store's share is its share of every store's revenue.
void tst_PageChainData::topListShowsTheWhole()
{
    load(1);
    const QString canvas = QStringLiteral("#chart-stores canvas");
    const QStringList shown = labels(canvas);
    // 24 stores: twenty bars of their own and one for the remaining four.
    QCOMPARE(shown.size(), 21);
    QCOMPARE(shown.last(), QStringLiteral("Other 4"));
    const QVariantList values = js(chartOf(canvas) + ".data.datasets[0].data").toList();
    const double total = sql(QStringLiteral("select sum(fsd_n_rev) from FigStoreDays WHERE 1")).toDouble();
    // In SQLite a limit of -1 means no limit, so this adds up everything after the twenty largest
    // stores.
    const double rest =
        sql(QStringLiteral(
                "select sum(v) from (select sum(fsd_n_rev) as v from FigStoreDays WHERE 1 group by "
                "doc_id_strid order by v desc limit -1 offset 20)"))
            .toDouble();
    // Half a cent of tolerance, for sums of doubles added in a different order.
    QVERIFY(qAbs(values.last().toDouble() - rest) < 0.005);
    double sum = 0;
    for (const QVariant &v : values)
        sum += v.toDouble();
    QVERIFY2(qAbs(sum - total) < 0.005, qPrintable(QStringLiteral("%1 of %2").arg(sum).arg(total)));
    QCOMPARE(js(chartOf(canvas) + ".options.mkBarText(0)").toString(),
             js(QStringLiteral("MK.fmt.compact(%1) + ' · ' + MK.fmt.pct(%1 / %2)")
                    .arg(values.first().toDouble(), 0, 'f', 2)
                    .arg(total, 0, 'f', 2))
                 .toString());
    // Checks the shape of the data: a store trading on nine days stands far above those with a
    // single day.
    QVERIFY(values.first().toDouble() > 4 * values.value(1).toDouble());

    // The bar of the others filters nothing.
    clickBar(canvas, 20, Qt::NoModifier);
    // Bars count from 0, so 20 is the twenty-first. Nothing to undo afterwards means that the
    // click set no filter at all, not one that was removed again.
    waitReady();
    QCOMPARE(chips(), 0);
    QVERIFY(!cache->CanUndoConstraint());
}

// Mondays come twice in the nine days, Wednesdays once: per day, a Monday's cell is half its
// revenue. The measure is a page option, kept with the session.
void tst_PageChainData::heatMapAveragesPerDay()
{
    load(1);
    // In SQLite %w counts from Sunday as 0, so 1 is Monday and 3 is Wednesday. From Monday 1
    // January, nine days hold the Mondays 1 and 8 but only Wednesday 3.
    QCOMPARE(sql(QStringLiteral("select count(distinct doc_dt_date) from FigHours WHERE "
                                "strftime('%w', doc_dt_date) = '1'"))
                 .toInt(),
             2);
    // The total over every such weekday in the period, not yet divided by the number of days.
    const auto revenueAt = [this](const QString &day, const QString &hour) {
        return sql(QStringLiteral("select sum(fhr_n_rev) from FigHours WHERE strftime('%w', doc_dt_date) = "
                                  "'%1' and substr(doc_dt_time, 1, 2) = '%2'")
                       .arg(day, hour))
            .toDouble();
    };
    // A slot is the weekday and the hour: 1-12 is Monday from twelve o'clock.
    const auto cell = [this](const QString &slot) {
        return js(QStringLiteral("document.querySelector('.mk-heat-cell[data-slot=\"%1\"]').textContent")
                      .arg(slot))
            .toString();
    };
    // Four decimals keep the half of an odd cent, leaving the rounding to the page's formatter.
    const auto thousands = [this](double v) {
        return js(QStringLiteral("MK.fmt.thousands(%1)").arg(v, 0, 'f', 4)).toString();
    };
    QCOMPARE(cell(QStringLiteral("1-12")),
             thousands(revenueAt(QStringLiteral("1"), QStringLiteral("12")) / 2));
    QCOMPARE(cell(QStringLiteral("3-12")), thousands(revenueAt(QStringLiteral("3"), QStringLiteral("12"))));
    saveScreenshot(QStringLiteral("p1-en-1280-heat-per-day"));

    js(QStringLiteral("document.querySelector('.mk-heat-bar [data-value=\"rev\"]').click()"));
    waitReady();
    // Under the revenue measure the same Monday cell shows the full sum, twice what it stood for
    // per day.
    QCOMPARE(cell(QStringLiteral("1-12")), thousands(revenueAt(QStringLiteral("1"), QStringLiteral("12"))));
    QVERIFY(cache->PageOptions().contains(QStringLiteral("\"heat.measure\":\"rev\"")));
    load(1);
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-heat-bar .mk-on').getAttribute('data-value')"))
                 .toString(),
             QStringLiteral("rev"));
    js(QStringLiteral("document.querySelector('.mk-heat-bar [data-value=\"docs\"]').click()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.getElementById('heat-title').textContent")).toString(),
             QStringLiteral("Receipts by weekday and hour"));
    QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
    // Clears the measure chosen above before the page loads, so the Russian page comes up with the
    // default one, per day.
    cache->SetPageOptions(QStringLiteral("{}"));
    load(1);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-heat-bar .mk-on').textContent")).toString(),
             QStringLiteral("В день"));
    saveScreenshot(QStringLiteral("p1-ru-1280-heat-per-day"));
}

// Runs the slots in the order the class declares them, with initTestCase() first and
// cleanupTestCase() last.
QTEST_MAIN(tst_PageChainData)
#include "tst_pagechaindata.moc"
