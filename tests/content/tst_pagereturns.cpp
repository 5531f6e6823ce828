// Returns and what the import left out, on the pages of a small session: a refund receipt of
// return lines with a positive total, an item returned in part, an item returned more than sold,
// a fee below zero, and receipts with a total of zero or less. Sales and refund receipts are
// counted apart and the average receipt is over the sales receipts; items show net quantities
// with what was sold and returned; the ABC analysis lists every item, those of no revenue or
// less as a group, and adds up to the revenue; the overview and the import history tell the
// receipts left out and their sum, or that an older import did not record it.
#include "creportpagetest.h"
#include "import/reportfixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QWebView>
#include <QtTest>

namespace
{
using namespace fixture;

Line line(int ta, int doc, const QString &code, int type, const QString &qty, const QString &sum)
{
    Line l = item(ta, doc, code);
    l.item = code + (code == QLatin1String("300") ? QStringLiteral("|Сбор за доставку")
                                                  : QStringLiteral("|Товар ") + code);
    l.type = type;
    l.qty = qty;
    l.sum = sum;
    return l;
}

// Revenue 29.00 of two sales receipts and a refund: item 100 sold 5 and returned 1 (42.00), item
// 400 sold 1 and returned 2 (-8.00), the fee 300 at -5.00. Receipts 4 and 5 are left out for
// their totals (0 and -12.30).
QStringList returnsReport()
{
    return {open(1, 1).text(),
            line(2, 1, QStringLiteral("100"), 11, QStringLiteral("2"), QStringLiteral("21,00")).text(),
            line(3, 1, QStringLiteral("400"), 11, QStringLiteral("1"), QStringLiteral("8,00")).text(),
            close(4, 1, QStringLiteral("29,00")).text(),
            open(5, 2).text(),
            line(6, 2, QStringLiteral("100"), 11, QStringLiteral("3"), QStringLiteral("31,50")).text(),
            line(7, 2, QStringLiteral("300"), 11, QStringLiteral("1"), QStringLiteral("-5,00")).text(),
            close(8, 2, QStringLiteral("26,50")).text(),
            open(9, 3).text(),
            line(10, 3, QStringLiteral("100"), 12, QStringLiteral("1"), QStringLiteral("-10,50")).text(),
            line(11, 3, QStringLiteral("400"), 12, QStringLiteral("2"), QStringLiteral("-16,00")).text(),
            close(12, 3, QStringLiteral("26,50")).text(),
            open(13, 4).text(),
            line(14, 4, QStringLiteral("100"), 11, QStringLiteral("1"), QStringLiteral("0")).text(),
            close(15, 4, QStringLiteral("0")).text(),
            open(16, 5).text(),
            close(17, 5, QStringLiteral("-12,30")).text()};
}
} // namespace

class tst_PageReturns : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { initEach(); }
    void cleanupTestCase() { tearDown(); }
    void refundsCountedApart();
    void itemsShowNetQuantities();
    void abcKeepsEveryItem_data();
    void abcKeepsEveryItem();
    void leftOutReceiptsAreTold();
    void olderSessionHasNoSums();

private:
    QString text(const QString &selector);
    QString money(double value);
    QStringList column(const QString &table, int index);
    QString older;
};

void tst_PageReturns::initTestCase()
{
    QVERIFY(tmp.isValid());
    const QString reports = tmp.filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(reports) && writeReport(reports + QStringLiteral("/7_a.txt"), returnsReport()));
    session = tmp.filePath(QStringLiteral("returns"));
    older = tmp.filePath(QStringLiteral("older"));
    for (const QString &dir : {session, older})
        QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                         QStringLiteral("Returns"), QStringLiteral("--no-pace"), dir, reports}),
                 0);
    // As imported by a program that counted the left-out receipts but kept no sum.
    QCOMPARE(runCli({QStringLiteral("sql"), QStringLiteral("--plain"), QStringLiteral("--write"),
                     older + QStringLiteral("/cache.dat"),
                     QStringLiteral("alter table SrvLeftOut drop column slo_n_sum")}),
             0);
    createView();
    openSession();
}

QString tst_PageReturns::text(const QString &selector)
{
    return js(QStringLiteral("(document.querySelector('%1') || {}).textContent || ''").arg(selector))
        .toString()
        .simplified();
}

QString tst_PageReturns::money(double value)
{
    return js(QStringLiteral("MK.fmt.money(%1)").arg(value)).toString();
}

// The texts of a column of a table's body rows, every row drawn.
QStringList tst_PageReturns::column(const QString &table, int index)
{
    js(QStringLiteral("window.marlekDrawAll && window.marlekDrawAll()"));
    return js(QStringLiteral(
                  "Array.prototype.map.call(document.querySelectorAll('#%1 tbody tr'), function (tr) {"
                  " return tr.cells[%2].textContent; })")
                  .arg(table)
                  .arg(index))
        .toStringList();
}

void tst_PageReturns::refundsCountedApart()
{
    load(1);
    QCOMPARE(kpi(QStringLiteral("revenue")), money(29));
    QCOMPARE(kpi(QStringLiteral("receipts")), QStringLiteral("2"));
    QVERIFY2(text(QStringLiteral("[data-kpi=\"receipts\"] .mk-kpi-note"))
                 .contains(QStringLiteral("1 refund receipt apart")),
             qPrintable(text(QStringLiteral("[data-kpi=\"receipts\"] .mk-kpi-note"))));
    QCOMPARE(kpi(QStringLiteral("average")), money(14.5));
    load(4);
    QCOMPARE(kpi(QStringLiteral("receipts")), QStringLiteral("2"));
    QCOMPARE(kpi(QStringLiteral("average")), money(14.5));
    QVERIFY(
        text(QStringLiteral("[data-kpi=\"receipts\"] .mk-kpi-note")).contains(QStringLiteral("1 refund")));
    // The list holds the refund too.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#list tbody tr').length")).toInt(), 3);
}

void tst_PageReturns::itemsShowNetQuantities()
{
    load(2);
    js(QStringLiteral("document.getElementById('search').value = 'Товар'; "
                      "document.getElementById('search').dispatchEvent(new Event('input'))"));
    QTRY_VERIFY(js(QStringLiteral("document.querySelectorAll('#search-result tbody tr').length")).toInt() ==
                2);
    waitReady();
    const QStringList heads =
        js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#search-result thead th'), "
                          "function (th) { return th.textContent; })"))
            .toStringList();
    QCOMPARE(heads.mid(4, 3), (QStringList{"Quantity", "Sold", "Returned"}));
    // Item 100 first by revenue: 4 net of 5 sold and 1 returned; item 400: -1 of 1 and 2.
    const auto row = [this](int i) {
        QStringList cells;
        for (int c = 4; c <= 6; ++c)
            cells << column(QStringLiteral("search-result"), c).value(i);
        return cells;
    };
    const QString four = js(QStringLiteral("MK.fmt.num(4, 2)")).toString();
    QCOMPARE(row(0), (QStringList{four, js(QStringLiteral("MK.fmt.num(5, 2)")).toString(),
                                  js(QStringLiteral("MK.fmt.num(1, 2)")).toString()}));
    QCOMPARE(row(1).first(), js(QStringLiteral("MK.fmt.num(-1, 2)")).toString());
    // The chart of quantities ranks by the net quantity.
    QCOMPARE(
        js(chartOf(QStringLiteral("#chart-top-qty canvas")) + QStringLiteral(".data.datasets[0].data[0]"))
            .toDouble(),
        4.0);
}

void tst_PageReturns::abcKeepsEveryItem_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_GB";
    QTest::newRow("Russian") << "ru_RU";
}

void tst_PageReturns::abcKeepsEveryItem()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    load(2);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(column(QStringLiteral("abc-table"), 2), (QStringList{"A", "≤ 0", "≤ 0"}));
    QCOMPARE(column(QStringLiteral("abc-table"), 3), (QStringList{money(42), money(-5), money(-8)}));
    QCOMPARE(text(QStringLiteral("#abc-table tfoot td:nth-child(4)")), money(29));
    QVERIFY(!text(QStringLiteral("#abc-summary [data-abc=\"N\"]")).isEmpty());
    QVERIFY(text(QStringLiteral("#abc-summary [data-abc=\"N\"]")).contains(money(-13)));
    js(QStringLiteral("document.getElementById('card-abc').scrollIntoView()"));
    saveScreenshot(QStringLiteral("p2-%1-abc-groups").arg(locale.left(2)));
}

void tst_PageReturns::leftOutReceiptsAreTold()
{
    load(1);
    QCOMPARE(
        text(QStringLiteral("#leftout")),
        QStringLiteral("2 receipts with a total of zero or less were left out at import (sum %1). See the "
                       "import history")
            .arg(money(-12.3)));
    QVERIFY(js(QStringLiteral("getComputedStyle(document.getElementById('leftout')).display")).toString() !=
            QLatin1String("none"));
    QSignalSpy pages(cache, &CYvCache::ChangePageSignal);
    QSignalSpy finished(view, &QWebView::loadFinished);
    js(QStringLiteral("document.getElementById('leftout-link').click()"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().first().toInt(), 5);
    waitReady();
    QCOMPARE(column(QStringLiteral("history"), 5), QStringList{money(-12.3)});
    QCOMPARE(text(QStringLiteral("#history tfoot td:nth-child(4)")), QStringLiteral("3"));
    // The two receipts and the item line of the one with a total of zero.
    QCOMPARE(text(QStringLiteral("#history tfoot td:nth-child(5)")), QStringLiteral("3"));
}

void tst_PageReturns::olderSessionHasNoSums()
{
    cache->CloseWorkingDirectory();
    openSession(older);
    load(1);
    QVERIFY2(text(QStringLiteral("#leftout")).contains(QStringLiteral("(sum not recorded)")),
             qPrintable(text(QStringLiteral("#leftout"))));
    load(5);
    QCOMPARE(column(QStringLiteral("history"), 5), QStringList{QStringLiteral("sum not recorded")});
    cache->CloseWorkingDirectory();
    openSession();
}

QTEST_MAIN(tst_PageReturns)
#include "tst_pagereturns.moc"
