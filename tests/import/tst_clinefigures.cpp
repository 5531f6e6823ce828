// The receipts' and items' figures of one day and store, summed in code, against the statements
// over the item lines that define them: returns, an item twice in a receipt, a receipt of returns
// only, missing and text figures, and lines of another day or store that must not count. The
// figures per item and receipt of several days and stores against those of every line.
#include "import/clinefigures.h"
#include "importprobe.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace
{
// The figures as the statements over the lines give them, for day 2024-01-02 and store 1.
const char *const ExpectedDocs =
    "select doc_id_docid, count(*), sum(ret), sum(sales), sum(returned), sum(rev), sum(qty), "
    "sum(retqty), sum(netqty) from LinesT group by doc_id_docid";
// Grouping by item alone is enough because LinesT holds a single day and store. A receipt that
// both sells and returns an item counts in both conditional counts; count(distinct) skips the NULL
// of a case without else.
const char *const ExpectedItems =
    "select doc_dt_date, doc_id_strid, tas_id_itmid, count(distinct doc_id_docid), "
    "count(distinct case when ret = 1 then doc_id_docid end), count(*), sum(sales), sum(returned), "
    "sum(rev), sum(qty), sum(retqty), sum(netqty), count(distinct case when ret = 0 then doc_id_docid end) "
    "from LinesT group by tas_id_itmid";
// Of every day and store built.
const char *const ExpectedItemDocs =
    "select tas_id_itmid, doc_dt_date, doc_dt_time, doc_id_docid, doc_id_strid, doc_s_wp, doc_n_wpid, "
    "doc_id_chsid, doc_id_chkid, count(*), sum(ret), sum(sales), sum(returned), sum(rev) from AllLinesT "
    "group by tas_id_itmid, doc_id_docid";
// Type 12 is a return, and abs() makes its stored sign irrelevant: sums of -4 and 3 become 4 and 3
// returned, -4 and -3 revenue. A sale without a sum has NULL sales but 0 returned, so the figures
// must tell missing from zero.
const char *const LinesView =
    "create temporary view AllLinesT as select doc_dt_date, doc_id_strid, doc_id_docid, tas_id_itmid, "
    "doc_dt_time, doc_s_wp, doc_n_wpid, doc_id_chsid, doc_id_chkid, "
    "case when tas_n_type = 12 then 1 else 0 end as ret, "
    "case when tas_n_type = 12 then 0 else tas_n_sum_real end as sales, "
    "case when tas_n_type = 12 then abs(tas_n_sum_real) else 0 end as returned, "
    "case when tas_n_type = 12 then -abs(tas_n_sum_real) else tas_n_sum_real end as rev, "
    "case when tas_n_type = 12 then 0 else tas_n_quan end as qty, "
    "case when tas_n_type = 12 then abs(tas_n_quan) else 0 end as retqty, "
    "case when tas_n_type = 12 then -abs(tas_n_quan) else tas_n_quan end as netqty "
    "from Documents cross join Transactions on tas_id_docid = doc_id_docid; "
    "create temporary view LinesT as select * from AllLinesT "
    "where doc_dt_date = '2024-01-02' and doc_id_strid = 1";

// Builds the figures of a day and store.
bool build(CLineFigures &figures, sqlite3 *handle, const char *day, int store)
{
    sqlite3_stmt *row = nullptr;
    const QByteArray sql =
        QByteArray("select '") + day + "' as day, " + QByteArray::number(store) + " as store";
    // Build() is given the statement standing on its row, so it may run only after a successful
    // step and before the finalize below, which also accepts the null pointer of a failed prepare.
    const bool built = sqlite3_prepare_v2(handle, sql.constData(), -1, &row, nullptr) == SQLITE_OK &&
                       sqlite3_step(row) == SQLITE_ROW && figures.Build(row);
    sqlite3_finalize(row);
    return built;
}

// Rows of one table missing from the other, both ways, with the types of their values.
QVariantList difference(ImportProbe &source, const QString &a, const QString &b)
{
    // EXCEPT treats two NULLs as equal, so missing figures can match. It also drops duplicates: a
    // row written twice would go unseen, which is why the test compares the row counts of FigDocs
    // and FigItemDocs as well.
    return source.rows(
        QStringLiteral("select (select count(*) from (select * from %1 except select * from %2)) + "
                       "(select count(*) from (select * from %2 except select * from %1))")
            .arg(a, b));
}
} // namespace

class TestCLineFigures : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheLines_data();
    void sameAsTheLines();
};

void TestCLineFigures::sameAsTheLines_data()
{
    // Lines as "receipt,item,type,sum,quantity"; receipt 9 is of another day, 8 of another store.
    QTest::addColumn<QStringList>("lines");
    // Receipt 1 has 2 lines, one a return: sales 10.5, returned 3.25, revenue 7.25.
    QTest::newRow("sales and a return") << QStringList{"1;1;11;10.5;2", "1;2;12;-3.25;1", "2;1;11;4;0.5"};
    // Item 1 has 4 lines in 2 receipts, both with a return but just one with a sale. Counting
    // lines in place of receipts would give 4, 2 and 2 for these three.
    QTest::newRow("an item twice in a receipt")
        << QStringList{"1;1;11;1;1", "1;1;11;2;1", "1;1;12;-1;1", "2;1;12;-2;1", "2;2;11;5;3"};
    QTest::newRow("returns only") << QStringList{"1;1;12;-4;1", "1;2;12;3;2"};
    // Sales of receipt 1 come to 0, since its return line adds a 0 to the NULL, while its revenue
    // stays NULL: sum() gives NULL when every value is NULL.
    QTest::newRow("missing figures") << QStringList{"1;1;11;NULL;NULL", "1;2;12;NULL;NULL",
                                                    "2;3;11;NULL;NULL", "2;1;11;NULL;1"};
    // Fields are split at semicolons, so '7,5' keeps its comma. SQLite sums a text by its leading
    // number: '7,5' counts as 7, '' as 0.
    QTest::newRow("text figures") << QStringList{"1;1;11;'';''", "1;2;12;'2.5 kg';'x'", "2;1;11;'7,5';1"};
    QTest::newRow("other days and stores") << QStringList{"1;1;11;1;1", "9;1;11;100;1", "8;1;12;-100;1"};
}

void TestCLineFigures::sameAsTheLines()
{
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    ImportProbe source;
    QVERIFY(source.OpenWorkingDirectory(dir.path(), QString(), true));
    // Receipts of another store interleave in time; one has no till.
    for (int doc : {1, 2, 8, 9})
        QVERIFY(source.exec(
            QStringLiteral(
                "insert into Documents values (%1, %2, %1, 1, '', '%3', '%4', '09:00:00', 55, 1, %5, 1, 1)")
                .arg(doc)
                .arg(doc == 8 ? 2 : 1)
                .arg(QLatin1String(doc == 9 ? "2024-01-03" : "2024-01-02"),
                     QLatin1String(doc == 1   ? "11:00:00"
                                   : doc == 8 ? "10:30:00"
                                              : "10:00:00"),
                     QLatin1String(doc == 8 ? "NULL" : "'1_1'"))));
    int expid = 0;
    for (const QString &line : lines) {
        const QStringList f = line.split(QLatin1Char(';'));
        // Fields go into the statement unquoted, so NULL becomes a real NULL. Each line gets its
        // own tas_id_expid, which keeps equal lines apart. tas_id_strid is 1 even for receipt 8,
        // so its store has to come from Documents.
        QVERIFY(
            source.exec(QStringLiteral("insert into Transactions (tas_id_docid, tas_id_strid, tas_id_itmid, "
                                       "tas_id_expid, tas_dt_incdate, tas_dt_time, tas_n_type, "
                                       "tas_n_sum_real, tas_n_quan) values (%1, 1, %2, %3, '', '10:00:00', "
                                       "%4, %5, %6)")
                            .arg(f[0], f[1])
                            .arg(++expid)
                            .arg(f[2], f[3], f[4])));
    }
    QVERIFY(source.exec(QString::fromLatin1(LinesView)));
    // The condition "where 0" copies the columns without rows, so the expected sums pass through
    // the same column affinities as the real ones.
    QVERIFY(source.exec(
        QStringLiteral("create temporary table ExpectedDocs as select * from FigDocs where 0; "
                       "create temporary table ExpectedItems as select * from FigItems where 0; "
                       "create temporary table ExpectedItemDocs as select * from FigItemDocs where 0")));
    QVERIFY(source.exec(QStringLiteral("insert into ExpectedDocs ") + QLatin1String(ExpectedDocs)));
    QVERIFY(source.exec(QStringLiteral("insert into ExpectedItems ") + QLatin1String(ExpectedItems)));
    QVERIFY(source.exec(QStringLiteral("insert into ExpectedItemDocs ") + QLatin1String(ExpectedItemDocs)));

    CLineFigures figures(source.handle());
    QVERIFY(figures.Prepare());
    // FigDocs and FigItems are compared after this one build, as their expected rows cover this
    // day and store alone.
    QVERIFY(build(figures, source.handle(), "2024-01-02", 1));
    QCOMPARE(source.rows(QStringLiteral("select count(*) from FigDocs")),
             source.rows(QStringLiteral("select count(*) from ExpectedDocs")));
    QCOMPARE(difference(source, QStringLiteral("FigDocs"), QStringLiteral("ExpectedDocs")),
             QVariantList{"0"});
    QCOMPARE(difference(source, QStringLiteral("FigItems"), QStringLiteral("ExpectedItems")),
             QVariantList{"0"});
    // FigItemDocs is expected to hold the rows of all three builds, so a later build must keep
    // those of an earlier one.
    QVERIFY(build(figures, source.handle(), "2024-01-02", 2));
    QVERIFY(build(figures, source.handle(), "2024-01-03", 1));
    QCOMPARE(source.rows(QStringLiteral("select count(*) from FigItemDocs")),
             source.rows(QStringLiteral("select count(*) from ExpectedItemDocs")));
    QCOMPARE(difference(source, QStringLiteral("FigItemDocs"), QStringLiteral("ExpectedItemDocs")),
             QVariantList{"0"});
}

QTEST_GUILESS_MAIN(TestCLineFigures)
#include "tst_clinefigures.moc"
