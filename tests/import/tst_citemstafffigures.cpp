// The figures per item, store, till and cashier over the whole period, summed in code from those
// per item and receipt, against the grouping statement that defines them: the same rows in the
// same order, with missing tills, till numbers and figures, tills that read as numbers, returns,
// and items whose receipts interleave across stores; and the tables summed from those per cashier
// and store and per till against their grouping.
#include "import/citemstafffigures.h"
#include "importprobe.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
const char *const Expected =
    "select tas_id_itmid, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, count(*), "
    "sum(fix_n_retlines > 0), sum(fix_n_lines), sum(fix_n_sales), sum(fix_n_ret), sum(fix_n_rev) "
    "from FigItemDocs group by tas_id_itmid, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid";

// Every row with the type of each value, in the table's order.
QVariantList typed(ImportProbe &source, const QString &table)
{
    return source.rows(
        QStringLiteral("select tas_id_itmid, doc_id_strid, quote(doc_s_wp), quote(doc_n_wpid), "
                       "doc_id_chsid, fis_n_docs, fis_n_retdocs, fis_n_lines, "
                       "quote(fis_n_sales), quote(fis_n_ret), quote(fis_n_rev) from %1")
            .arg(table));
}

// The rows of a table summed from FigItemStaff over the given keys, typed, in its order, or (from
// set) as the grouping of FigItemStaff gives them.
QVariantList summed(ImportProbe &source, const QString &table, const QString &prefix, const QString &keys,
                    bool fromStaff)
{
    QString typedKeys = keys;
    typedKeys.replace(QLatin1String("doc_s_wp"), QLatin1String("quote(doc_s_wp)"))
        .replace(QLatin1String("doc_n_wpid"), QLatin1String("quote(doc_n_wpid)"));
    const QString measures =
        fromStaff ? QStringLiteral(
                        "sum(fis_n_docs), sum(fis_n_retdocs), sum(fis_n_lines), quote(sum(fis_n_sales)), "
                        "quote(sum(fis_n_ret)), quote(sum(fis_n_rev))")
                  : QStringLiteral("%1_n_docs, %1_n_retdocs, %1_n_lines, quote(%1_n_sales), quote(%1_n_ret), "
                                   "quote(%1_n_rev)")
                        .arg(prefix);
    return source.rows(QStringLiteral("select tas_id_itmid, %1, %2 from %3%4")
                           .arg(typedKeys, measures, fromStaff ? QStringLiteral("FigItemStaff") : table,
                                fromStaff ? QStringLiteral(" group by tas_id_itmid, ") + keys : QString()));
}
} // namespace

class TestCItemStaffFigures : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheGrouping_data();
    void sameAsTheGrouping();
};

void TestCItemStaffFigures::sameAsTheGrouping_data()
{
    // Rows as "item,receipt,store,till,till number,cashier,lines,return lines,sales,returns,revenue".
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("stores and cashiers interleaved")
        << QStringList{"1,1,2,'A',1,7,2,0,10.5,0,10.5", "1,2,1,'A',1,7,1,1,0,3,-3", "2,1,2,'A',1,7,1,0,4,0,4",
                       "1,3,2,'B',2,8,1,0,2,0,2", "1,4,2,'A',1,7,3,0,1.25,0,1.25"};
    QTest::newRow("a cashier on two tills, a till with two cashiers")
        << QStringList{"4,1,1,'A',1,7,1,0,2.5,0,2.5", "4,2,1,'B',2,7,2,1,1,4,-3", "4,3,1,'A',1,8,1,0,6,0,6",
                       "4,4,2,'A',1,7,1,0,NULL,0,NULL", "4,5,1,'A',1,7,1,0,1,0,1"};
    QTest::newRow("missing tills and figures")
        << QStringList{"5,1,1,NULL,NULL,3,1,0,NULL,0,NULL", "5,2,1,NULL,NULL,3,1,1,0,NULL,NULL",
                       "5,3,1,'',NULL,3,1,0,7,0,7", "6,4,1,NULL,4,3,1,0,NULL,NULL,NULL"};
    QTest::newRow("tills that read as numbers")
        << QStringList{"3,1,1,'01',1,1,1,0,1,0,1", "3,2,1,'1',1,1,1,0,2,0,2", "3,3,1,1,1,1,1,0,4,0,4",
                       "3,4,1,'1 ',1,1,1,0,8,0,8"};
}

void TestCItemStaffFigures::sameAsTheGrouping()
{
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    ImportProbe source;
    QVERIFY(source.OpenWorkingDirectory(dir.path(), QString(), true));
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char(','));
        QVERIFY(source.exec(
            QStringLiteral("insert into FigItemDocs (tas_id_itmid, doc_dt_date, doc_dt_time, doc_id_docid, "
                           "doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, doc_id_chkid, fix_n_lines, "
                           "fix_n_retlines, fix_n_sales, fix_n_ret, fix_n_rev) values (%1, '2024-01-02', "
                           "'10:00:00', %2, %3, %4, %5, %6, %2, %7, %8, %9, %10, %11)")
                .arg(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8])
                .arg(f[9], f[10])));
    }
    QVERIFY(
        source.exec(QStringLiteral("create temporary table ExpectedT as select * from FigItemStaff where 0; "
                                   "insert into ExpectedT ") +
                    QLatin1String(Expected)));
    QVERIFY(source.exec(QStringLiteral("delete from FigItemStaff")));
    QVERIFY(CItemStaffFigures(source.handle()).Build());
    QCOMPARE(typed(source, QStringLiteral("FigItemStaff")), typed(source, QStringLiteral("ExpectedT")));
    // The sums per cashier and store and per till, written in the same pass, as their grouping.
    for (const QStringList &t : {QStringList{"FigItemCashiers", "fic", "doc_id_chsid, doc_id_strid"},
                                 QStringList{"FigItemTills", "fiw", "doc_s_wp, doc_id_strid, doc_n_wpid"}})
        QCOMPARE(summed(source, t[0], t[1], t[2], false), summed(source, t[0], t[1], t[2], true));
}

QTEST_GUILESS_MAIN(TestCItemStaffFigures)
#include "tst_citemstafffigures.moc"
