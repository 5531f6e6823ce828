// From raw rows to the analytic tables: the six steps, the statistics, the calendar.
#include "importprobe.h"
#include "reportfixture.h"
#include "tests/support/testlog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace fixture;

using Source = ImportProbe;

// Writes small till reports to disk, imports them through a Source and compares the resulting
// tables, progress signals and log lines with expected values. Most tests go through import(),
// which opens a working directory if the Source has none, then calls PrepareImport, ImportFile for
// the files in turn, and FinishImport. The test functions create their own Source, but share one
// temporary directory and a running file number, so directory names must differ between tests and
// between data rows. The log is replaced before every test function and data row, so a log check
// sees what was logged since then.
class TestPipeline : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void receiptBecomesAnalyticRows();
    void secondImportAddsNothing();
    void carriageReturnInNameKeepsLine();
    void documentRules_data();
    void documentRules();
    void documentsOfEarlierImports();
    void calendarCoversOldAndNewData();
    void calendarSkipsBadClosingDates();
    void generateCalendar_data();
    void generateCalendar();
    void failureAnywhereKeepsNothing_data();
    void failureAnywhereKeepsNothing();
    void cancelAnywhereKeepsNothing_data();
    void cancelAnywhereKeepsNothing();
    void calendarCommitIsChecked();
    void finishReportsFixedProgress();
    void statisticsExactWithAndWithoutPause();
    void leftOutRecordsAreCounted();
    void refundsImportedAndLeftOutTotalsSummed();
    void farDatedDocumentsAreListed();

private:
    // Returns false at the first call that fails, without calling FinishImport if loading already
    // failed. Repeated calls with the same Source add further imports to the same session.
    bool import(Source &source, const QList<QStringList> &files);

    // Lives as long as the test object, so the databases and reports of earlier tests are still
    // there when later ones run. Two tests that used the same subdirectory would see each other's
    // rows.
    QTemporaryDir dir;
    std::optional<TestLog> log; // what the current test function logged
    // Counts on through the whole run and is not reset by init(). After an import of two files,
    // the first is r(fileNumber - 1).txt and the second r(fileNumber).txt, which is how the tests
    // find the names to expect.
    int fileNumber = 0;
};

void TestPipeline::init()
{
    // A failed check in init() makes Qt Test skip the test function, so no test runs without a
    // usable directory.
    QVERIFY(dir.isValid());
    // emplace() destroys the previous TestLog before it constructs the next one, so two of them do
    // not exist at the same time and old messages cannot satisfy a new check.
    log.emplace();
}

// One import of the given files, in this order.
bool TestPipeline::import(Source &source, const QList<QStringList> &files)
{
    // The name comes from the test function, not from the data row. Data-driven tests therefore
    // open a directory of their own first; otherwise their rows would share one database.
    const QString wd = dir.filePath(QStringLiteral("wd%1").arg(QTest::currentTestFunction()));
    // A Source that already has a session keeps it, which lets a test import several times into
    // the same tables. After CloseWorkingDirectory() the same path is opened again, because the
    // function name has not changed.
    if (!source.HasWorkingDirectory() &&
        (!QDir().mkpath(wd) || !source.OpenWorkingDirectory(wd, QString(), true)))
        return false;
    if (!source.PrepareImport())
        return false;
    for (const QStringList &lines : files) {
        // The number goes up for each file, so passing the same lines twice writes two files with
        // different names. What a second import recognises as already present must then come from
        // the records, not from the file name.
        const QString path = dir.filePath(QStringLiteral("r%1.txt").arg(++fileNumber));
        if (!writeReport(path, lines) || !source.ImportFile(path))
            return false;
    }
    return source.FinishImport();
}

void TestPipeline::receiptBecomesAnalyticRows()
{
    Source source;
    QDir().mkpath(dir.filePath(QStringLiteral("wdreceiptBecomesAnalyticRows")));
    // The receipt has two item lines, hence two items and two transactions in the counts, which
    // read stores/cashiers/documents/items/transactions.
    QVERIFY(import(source, {receipt(1, 1, 2)}));
    QCOMPARE(source.counts(), QStringLiteral("1/1/1/2/2"));
    QCOMPARE(source.texts(QStringLiteral("select str_s_short || ' ' || str_s_name from Stores")),
             QStringList{QStringLiteral("7 Главный")});
    QCOMPARE(source.texts(QStringLiteral("select chs_n_code || ' ' || chs_s_name as cashier from Cashiers")),
             QStringList{QStringLiteral("5 Иванова Мария")});
    // The document's total and quantity are those of its closing record: doc_n_sum is 21.0, as
    // much as the first item line alone, although the receipt has two lines. Opening and closing
    // times land in separate columns.
    QCOMPARE(source.rows(
                 QStringLiteral("select doc_id_chkid, doc_dt_date, doc_dt_time, doc_dt_opentime, doc_n_type, "
                                "doc_n_wpid, doc_s_wp, doc_n_quan, doc_n_sum from Documents")),
             oneRow({"1", "2012-01-05", "09:02:00", "09:00:00", 55.0, 2.0, "7_2", 2.0, 21.0}));
    QCOMPARE(source.texts(
                 QStringLiteral("select itm_s_mqcode || ' ' || itm_s_name || ' ' || itm_s_article || ' ' || "
                                "itm_s_barcode from Items order by 1")),
             (QStringList{QStringLiteral("100 Товар 100 ART 4600000000001"),
                          QStringLiteral("101 Товар 101 ART 4600000000001")}));
    // The lowest transaction number is 2, because the opening record used number 1. The price must
    // be stored as a real number: 2 * 10.5 gives the sum 21.0, and typeof() would show a price
    // that was kept as text.
    QCOMPARE(source.rows(QStringLiteral(
                 "select tas_id_expid, tas_dt_time, tas_n_hour, tas_n_type, tas_n_quan, tas_n_price, "
                 "tas_n_sum, tas_n_price_real, tas_n_sum_real, typeof(tas_n_price) as kind "
                 "from Transactions order by 1 limit 1")),
             oneRow({"2", "09:01:00", 9.0, 11.0, 2.0, 10.5, 21.0, 10.5, 21.0, "real"}));
    // With one closing date the calendar holds exactly that day, so the unfiltered query gives a
    // single row.
    QCOMPARE(source.rows(QStringLiteral(
                 "select cld_dt_date, cld_n_year, cld_s_month, cld_n_day, cld_s_weekday from Calendar")),
             oneRow({"2012-01-05", "2012", "January", "5", "Thursday"}));
    QCOMPARE(source.rows(QStringLiteral(
                 "select srvimp_s_filename, srvimp_s_user, srvimp_n_over_docs, srvimp_n_succ_docs "
                 "from SrvImport")),
             oneRow({QStringLiteral("r%1.txt").arg(fileNumber), "", 0.0, 1.0}));
    // The raw rows are working data of one import. Once it has finished, the query has to fail
    // because the table can no longer be read.
    QVERIFY(!source.exec(QStringLiteral("select * from RawMTAs")));
}

void TestPipeline::secondImportAddsNothing()
{
    Source source;
    QDir().mkpath(dir.filePath(QStringLiteral("wdsecondImportAddsNothing")));
    // Three and two item lines share their item codes, so there are 3 items but 3 + 2 = 5
    // transactions.
    const QList<QStringList> files{receipt(1, 1, 3), receipt(10, 2, 2)};
    QVERIFY(import(source, files));
    const QString first = source.counts();
    QCOMPARE(first, QStringLiteral("1/1/2/3/5"));
    QVERIFY(import(source, files)); // within the same second: each file still counts only its own
    QCOMPARE(source.counts(), first);
    // Every import writes a row for each of its files, even if the file brought nothing new: the
    // first two rows count one document each, the last two none.
    QCOMPARE(source.rows(QStringLiteral("select srvimp_n_succ_docs from SrvImport order by srvimp_id_impid")),
             (QVariantList{1.0, 1.0, 0.0, 0.0}));
    // The second import left everything out as already imported: two documents, five lines.
    QCOMPARE(source.rows(QStringLiteral("select slo_s_reason, sum(slo_n_count) from SrvLeftOut group by 1")),
             oneRow({"already", "7"}));
}

// In a file of CR LF lines a carriage return inside an item name ends no line: both item lines
// of the receipt are imported and add up to its sum, the name without the carriage return.
void TestPipeline::carriageReturnInNameKeepsLine()
{
    Source source;
    Line bread = item(2, 1, QStringLiteral("100"));
    // The part before the bar is the item code and the part after it the name, so the carriage
    // return sits in the middle of the name.
    bread.item = QStringLiteral("100|Хлеб\rбелый");
    // The closing total is twice the 21,00 of a default item line. If the name had split its
    // record in two, that line would be lost and the transactions would add up to 21 instead of
    // 42.
    QVERIFY(import(source, {{open(1, 1).text(), bread.text(), item(3, 1, QStringLiteral("101")).text(),
                             close(4, 1, QStringLiteral("42,00")).text()}}));
    QCOMPARE(source.counts(), QStringLiteral("1/1/1/2/2"));
    QCOMPARE(source.rows(QStringLiteral(
                 "select doc_n_sum, (select sum(tas_n_sum) from Transactions) from Documents")),
             oneRow({42.0, 42.0}));
    QCOMPARE(source.texts(QStringLiteral("select itm_s_name from Items order by itm_s_mqcode")),
             (QStringList{QStringLiteral("Хлеббелый"), QStringLiteral("Товар 101")}));
    // A zero for every reason shows that no fragment of the split name was counted as a broken
    // record either.
    QVERIFY(source.FinishedRecords().first().leftOut == (std::array<qint64, int(LeftOut::Count)>{}));
}

void TestPipeline::documentRules_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("counts"); // stores/cashiers/documents/items/transactions
    QTest::addColumn<QString>("query");  // optional look at the rows, with the texts it must give
    QTest::addColumn<QStringList>("texts");

    // Opening and item line stay the same and only the closing total varies, so any difference in
    // the counts comes from that total.
    auto withClose = [](const QString &sum) {
        return QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100")).text(),
                           close(3, 1, sum).text()};
    };
    QTest::newRow("plain receipt") << withClose(QStringLiteral("21,00")) << "1/1/1/1/1" << QString()
                                   << QStringList();
    // A total of zero, below zero or without a number removes everything, the store and the
    // cashier too. The opening and the item line bring neither of them; they are taken from
    // closing records with an acceptable total.
    QTest::newRow("sum zero") << withClose(QStringLiteral("0")) << "0/0/0/0/0" << QString() << QStringList();
    QTest::newRow("sum negative") << withClose(QStringLiteral("-5,00")) << "0/0/0/0/0" << QString()
                                  << QStringList();
    // The no-break space between the digits is dropped and the comma read as the decimal
    // separator, so the text becomes 1234.5.
    QTest::newRow("sum with digit groups") << withClose(QString::fromUtf8("1\u00a0234,50")) << "1/1/1/1/1"
                                           << "select doc_n_sum from Documents" << QStringList{"1234.5"};
    QTest::newRow("sum not a number")
        << withClose(QStringLiteral("abc")) << "0/0/0/0/0" << QString() << QStringList();
    // The item is one second earlier than the opening at 9:00:00. The document stays, but the line
    // gives neither a transaction nor an entry in Items.
    QTest::newRow("item before opening")
        << QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100"), QStringLiteral("8:59:59")).text(),
                       close(3, 1).text()}
        << "1/1/1/0/0" << QString() << QStringList();
    // The dot makes the time unreadable. Only this line is lost; its document does not depend on
    // it.
    QTest::newRow("item with a bad time")
        << QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100"), QStringLiteral("9.01")).text(),
                       close(3, 1).text()}
        << "1/1/1/0/0" << QString() << QStringList();
    // The second opening, at 9:01:30, replaces the first as the start of the document. The item of
    // 9:01:00 now lies before the opening and is dropped, while that of 9:01:40 stays, which
    // leaves one item and one transaction.
    QTest::newRow("latest opening counts")
        << QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100"), QStringLiteral("9:01:00")).text(),
                       open(3, 1, QStringLiteral("9:01:30")).text(),
                       item(4, 1, QStringLiteral("101"), QStringLiteral("9:01:40")).text(),
                       close(5, 1).text()}
        << "1/1/1/1/1"
        << "select doc_dt_opentime from Documents" << QStringList{"09:01:30"};
    // The total of this closing is good, so store and cashier are still taken from it. Without a
    // valid date there is no document, and its item line has nothing to belong to.
    Line badDate = close(3, 1);
    badDate.date = QStringLiteral("32.01.2012");
    QTest::newRow("closing with a bad date")
        << QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100")).text(), badDate.text()}
        << "1/1/0/0/0" << QString() << QStringList();
    QTest::newRow("no opening") << QStringList{item(2, 1, QStringLiteral("100")).text(), close(3, 1).text()}
                                << "1/1/0/0/0" << QString() << QStringList();
    // Type 40 adds neither a transaction nor its code 1 to Items. Type 12 counts as an item line
    // like the default one; it repeats code 100, hence one item but two transactions.
    Line payment = item(3, 1, QStringLiteral("1"));
    payment.type = 40;
    Line giveBack = item(4, 1, QStringLiteral("100"));
    giveBack.type = 12;
    QTest::newRow("payments are no items, returns are")
        << QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100")).text(), payment.text(),
                       giveBack.text(), close(5, 1).text()}
        << "1/1/1/1/2" << QString() << QStringList();
    // The number identifies a transaction, so the second line with number 2 adds none. Its item
    // code 101 is new and still enters Items.
    QTest::newRow("same transaction number twice")
        << QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100")).text(),
                       item(2, 1, QStringLiteral("101")).text(), close(3, 1).text()}
        << "1/1/1/2/1" << QString() << QStringList();
    // The record is taken by value, so changing its store does not touch the caller's copy.
    auto inStore = [](Line line, const QString &store) {
        line.store = store;
        return line.text();
    };
    // Without a bar the whole text serves as both the code and the name of the store.
    QTest::newRow("store without a bar")
        << QStringList{inStore(open(1, 1), "Main"), inStore(item(2, 1, QStringLiteral("100")), "Main"),
                       inStore(close(3, 1), "Main")}
        << "1/1/1/1/1"
        << "select str_s_short || '/' || str_s_name from Stores" << QStringList{"Main/Main"};
    // Only the second closing carries the new name for code 7. Both documents are imported into
    // the one store, which keeps the name it was first given.
    QTest::newRow("first name of a store code stays")
        << (receipt(1, 1) + QStringList{open(10, 2).text(), item(11, 2, QStringLiteral("101")).text(),
                                        inStore(close(12, 2), QStringLiteral("7|Other"))})
        << "1/1/2/2/2"
        << "select str_s_name from Stores" << QStringList{QStringLiteral("Главный")};
    // The limit is inclusive: an item of the same second as the opening belongs to the document,
    // unlike the one at 8:59:59 above.
    QTest::newRow("item at the opening time")
        << QStringList{open(1, 1).text(), item(2, 1, QStringLiteral("100"), QStringLiteral("9:00:00")).text(),
                       close(3, 1).text()}
        << "1/1/1/1/1" << QString() << QStringList();
    // Both closings have document number 1, but store 8 has no opening. Its closing still adds the
    // store, while the only document belongs to store 7: an opening is matched by store as well as
    // by number.
    QTest::newRow("opening belongs to its store")
        << QStringList{open(1, 1).text(), close(2, 1).text(),
                       inStore(close(3, 1), QStringLiteral("8|Second"))}
        << "2/1/1/0/0"
        << "select str_s_short from Documents join Stores on str_id_strid = doc_id_strid" << QStringList{"7"};
}

void TestPipeline::documentRules()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, counts);
    QFETCH(QString, query);
    QFETCH(QStringList, texts);
    Source source;
    // The data tag gives every row an empty database. Opening it here also keeps import() from
    // choosing its directory by function name.
    const QString wd =
        dir.filePath(QStringLiteral("wd-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QDir().mkpath(wd);
    QVERIFY(source.OpenWorkingDirectory(wd, QString(), true));
    QVERIFY(import(source, {lines}));
    QCOMPARE(source.counts(), counts);
    if (!query.isEmpty())
        QCOMPARE(source.texts(query), texts);
}

// A document needs its opening among the rows of its own import; item lines only need the
// document, whichever import brought it.
void TestPipeline::documentsOfEarlierImports()
{
    Source source;
    QDir().mkpath(dir.filePath(QStringLiteral("wddocumentsOfEarlierImports")));
    // An opening alone changes no analytic table, and the import still succeeds. It is not carried
    // over, so the closing in the next import finds no opening and yields just the store and the
    // cashier.
    QVERIFY(import(source, {{open(1, 1).text()}}));
    QVERIFY(import(source, {{item(2, 1, QStringLiteral("100")).text(), close(3, 1).text()}}));
    QCOMPARE(source.counts(), QStringLiteral("1/1/0/0/0"));
    QVERIFY(import(source, {receipt(10, 2)}));
    // Neither line comes with a closing; document 2 was stored by the import before. Its opening
    // time of 9:00 still applies: the line of 9:05 is added, the one of 8:00 is not, so code 300
    // joins 100 in Items and 301 does not.
    QVERIFY(import(source, {{item(20, 2, QStringLiteral("300"), QStringLiteral("9:05:00")).text(),
                             item(21, 2, QStringLiteral("301"), QStringLiteral("8:00:00")).text()}}));
    QCOMPARE(source.counts(), QStringLiteral("1/1/1/2/2"));
    QCOMPARE(source.texts(QStringLiteral("select itm_s_mqcode from Items order by 1")),
             (QStringList{QStringLiteral("100"), QStringLiteral("300")}));
}

void TestPipeline::calendarCoversOldAndNewData()
{
    Source source;
    QDir().mkpath(dir.filePath(QStringLiteral("wdcalendarCoversOldAndNewData")));
    // No closing means no date range. The calendar stays empty, and that is not an error.
    QVERIFY(import(source, {{open(1, 1).text()}}));
    QCOMPARE(source.rows(QStringLiteral("select count(*) from Calendar")), QVariantList{"0"});
    // The range runs from the first to the last closing date and fills the days between, although
    // they have no documents: 5 to 10 January gives 6 rows. The last import, again of 5 January,
    // neither shortens the range nor doubles a day.
    QStringList later = receipt(1, 1);
    later.replaceInStrings(QStringLiteral("05.01.2012"), QStringLiteral("10.01.2012"));
    QVERIFY(import(source, {receipt(10, 2), later}));
    QVERIFY(import(source, {receipt(20, 3)}));
    QCOMPARE(source.rows(QStringLiteral("select count(*), min(cld_dt_date), max(cld_dt_date) from Calendar")),
             oneRow({"6", "2012-01-05", "2012-01-10"}));
}

// A closing record whose date did not parse leaves the range of the others intact.
void TestPipeline::calendarSkipsBadClosingDates()
{
    Source source;
    QDir().mkpath(dir.filePath(QStringLiteral("wdcalendarSkipsBadClosingDates")));
    // Only the closing of document 2 is damaged. The calendar must still be built from the good
    // date, leaving one row.
    Line badDate = close(13, 2);
    badDate.date = QStringLiteral("x");
    QVERIFY(import(source, {receipt(1, 1) + QStringList{open(11, 2).text(), badDate.text()}}));
    QCOMPARE(source.rows(QStringLiteral("select cld_dt_date from Calendar")), QVariantList{"2012-01-05"});
}

void TestPipeline::generateCalendar_data()
{
    QTest::addColumn<QDate>("start");
    // The number of days after the start, not the number of rows: 30 gives the 31 days of January,
    // and 0 gives the start day itself.
    QTest::addColumn<int>("days");
    QTest::addColumn<QVariantList>("range"); // count, first, last

    QTest::newRow("one day") << QDate(2024, 2, 29) << 0 << QVariantList{"1", "2024-02-29", "2024-02-29"};
    QTest::newRow("January") << QDate(2024, 1, 1) << 30 << QVariantList{"31", "2024-01-01", "2024-01-31"};
    QTest::newRow("negative") << QDate(2024, 1, 1) << -3 << QVariantList{"0", QString(), QString()};
    QTest::newRow("invalid start") << QDate() << 5 << QVariantList{"0", QString(), QString()};
    // Ten years with the leap years 2020, 2024 and 2028 make 3650 + 3 = 3653 days, so the last one
    // is 3652 days after the first.
    QTest::newRow("years") << QDate(2020, 1, 1) << 3652 << QVariantList{"3653", "2020-01-01", "2029-12-31"};
}

void TestPipeline::generateCalendar()
{
    QFETCH(QDate, start);
    QFETCH(int, days);
    QFETCH(QVariantList, range);
    Source source;
    const QString wd =
        dir.filePath(QStringLiteral("cal-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QDir().mkpath(wd);
    QVERIFY(source.OpenWorkingDirectory(wd, QString(), true));
    const QString query = QStringLiteral("select count(*), min(cld_dt_date), max(cld_dt_date) from Calendar");
    // A negative length or an invalid start counts as success and adds nothing; min() and max()
    // over the empty table then give null.
    QVERIFY(source.generateCalendar(start, days));
    QCOMPARE(source.rows(query), oneRow(range));
    // Marks the rows of the first call. If the second call replaced existing days instead of
    // skipping them, the mark would be gone.
    QVERIFY(source.exec(QStringLiteral("update Calendar set cld_s_month = 'kept'")));
    // Starting one day earlier with two days more widens the range by one day at each end.
    QVERIFY(source.generateCalendar(start.addDays(-1), days + 2));
    // A range that had rows gains 2. For -3 the widened length is -1, which is still empty, so 0
    // are added. The middle branch covers lengths such as -2, which becomes 0 and gives one row,
    // or -2 + 3 = 1.
    const int added = start.isValid() && days >= -2 ? (days >= 0 ? 2 : days + 3) : 0;
    QCOMPARE(source.rows(QStringLiteral("select count(*) from Calendar where cld_s_month = 'kept'")),
             QVariantList{range.first()});
    QCOMPARE(source.rows(QStringLiteral("select count(*) from Calendar")).value(0).toInt(),
             range.first().toInt() + added);
}

void TestPipeline::failureAnywhereKeepsNothing_data()
{
    QTest::addColumn<QStringList>("fault"); // statements that make one phase fail
    QTest::addColumn<QString>("message");

    // A trigger that aborts the insert makes exactly one phase fail, and the message shows which:
    // Documents are written in step 4 of the six.
    QTest::newRow("step 4") << QStringList{"create temporary trigger refuse before insert on Documents "
                                           "begin select raise(abort, 'refused'); end"}
                            << "::FinishImport(): error while import (step 4 )";
    QTest::newRow("statistics") << QStringList{"create temporary trigger refuse before insert on SrvImport "
                                               "begin select raise(abort, 'refused'); end"}
                                << "::FinishImport(): error while stats_p2";
    QTest::newRow("calendar") << QStringList{"create temporary trigger refuse before insert on Calendar "
                                             "begin select raise(abort, 'refused'); end"}
                              << "::generateCalendar(): step error - 19";
    // A deferred foreign key that is still broken at the end makes the commit fail.
    QTest::newRow("commit") << QStringList{"pragma foreign_keys = on",
                                           "create table Parent (id integer primary key)",
                                           "create table Child (id integer references Parent (id) deferrable "
                                           "initially deferred)",
                                           "create temporary trigger orphan after insert on Documents begin "
                                           "insert into Child values (new.doc_id_docid); end"}
                            << "::FinishImport(): commit ta error - \"FOREIGN KEY constraint failed\"";
}

// Whatever fails inside the batch, the session is exactly as it was before the import.
void TestPipeline::failureAnywhereKeepsNothing()
{
    QFETCH(QStringList, fault);
    QFETCH(QString, message);
    Source source;
    const QString wd =
        dir.filePath(QStringLiteral("fail-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    QDir().mkpath(wd);
    QVERIFY(source.OpenWorkingDirectory(wd, QString(), true));
    // This import must run before the fault is installed. It fills the tables, so the later
    // comparison also proves that existing rows survive, not just that empty tables stay empty.
    QVERIFY(import(source, {receipt(1, 1)}));
    const QString before = source.snapshot();
    for (const QString &statement : fault)
        QVERIFY(source.exec(statement));
    QStringList later = receipt(10, 2, 3);
    // The new date forces the calendar to grow. With 5 January alone no row would be inserted into
    // Calendar, and the trigger of that data row would never fire.
    later.replaceInStrings(QStringLiteral("05.01.2012"), QStringLiteral("20.01.2012"));
    QVERIFY(!import(source, {later, receipt(20, 3)}));
    QVERIFY(log->has(QStringLiteral("[Warning] "), message));
    QCOMPARE(source.snapshot(), before);
    QVERIFY(!source.exec(QStringLiteral("select * from RawMTAs")));
    // SQLite refuses a begin inside an open transaction, so this statement fails if the import did
    // not roll back.
    QVERIFY(source.exec(QStringLiteral("begin; rollback"))); // no transaction left open
}

void TestPipeline::cancelAnywhereKeepsNothing_data()
{
    QTest::addColumn<QString>("at"); // the progress text on which the user cancels

    QTest::newRow("loading the second file") << "r-second.txt";
    QTest::newRow("first step") << "Processing phase (1/6)";
    QTest::newRow("between steps") << "Processing phase (5/6)";
    QTest::newRow("statistics") << "Service phase...";
    QTest::newRow("calendar") << "Calendar phase...";
}

void TestPipeline::cancelAnywhereKeepsNothing()
{
    QFETCH(QString, at);
    Source source;
    const QString wd =
        dir.filePath(QStringLiteral("cancel-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    const QString reports = wd + QStringLiteral("-reports");
    QDir().mkpath(wd);
    QDir().mkpath(reports);
    QVERIFY(source.OpenWorkingDirectory(wd, QString(), true));
    QVERIFY(import(source, {receipt(1, 1)}));
    const QString before = source.snapshot();
    QVERIFY(writeReport(reports + QStringLiteral("/r-first.txt"), receipt(10, 2, 2)));
    QVERIFY(writeReport(reports + QStringLiteral("/r-second.txt"), receipt(20, 3, 2)));
    // A connection to a lambda without a context object is direct, so Cancel() runs inside the
    // emission, at precisely the progress point named by the row. It is made after the first
    // import, which must complete undisturbed.
    connect(&source, &CSource::ImportStateChanged, [&](int, const QString &text) {
        if (text == at)
            source.Cancel();
    });
    source.SetPaced(false);
    QVERIFY(source.PrepareImport());
    // When the row names the second file, the cancel arrives during this call; the processing,
    // service and calendar texts are sent later, by FinishImport(). Either way FinishImport() has
    // to be called, as it gives the result and clears up.
    source.ImportDirectory(reports);
    QVERIFY(!source.FinishImport());
    // FinishImport() also returns false on an error. This flag and the debug message tell a cancel
    // from a failure.
    QVERIFY(source.IsCancelled());
    QVERIFY(log->has(QStringLiteral("[Debug] "),
                     QStringLiteral("::FinishImport(): cancelled, nothing of this import is kept")));
    QCOMPARE(source.snapshot(), before);
    QVERIFY(!source.exec(QStringLiteral("select * from RawMTAs")));
}

// A commit that fails is reported, and the connection is not left inside the transaction.
void TestPipeline::calendarCommitIsChecked()
{
    Source source;
    const QString wd = dir.filePath(QStringLiteral("calendar-commit"));
    QDir().mkpath(wd);
    QVERIFY(source.OpenWorkingDirectory(wd, QString(), true));
    for (const char *statement :
         {"pragma foreign_keys = on", "create table Parent (id integer primary key)",
          "create table Child (id integer references Parent (id) deferrable initially deferred)",
          "create temporary trigger orphan after insert on Calendar begin insert into Child values (1); end"})
        QVERIFY(source.exec(QLatin1String(statement)));
    QVERIFY(!source.generateCalendar(QDate(2024, 1, 1), 3));
    QVERIFY(log->has(
        QStringLiteral("[Warning] "),
        QStringLiteral("::generateCalendar(): commit ta error( 19 ) - \"FOREIGN KEY constraint failed\"")));
    // After a commit refused for a deferred key, SQLite keeps the transaction open with its rows
    // still visible. A count of 0 therefore needs an explicit rollback.
    QCOMPARE(source.rows(QStringLiteral("select count(*) from Calendar")), QVariantList{"0"});
    QVERIFY(source.exec(QStringLiteral("begin; rollback")));
}

void TestPipeline::finishReportsFixedProgress()
{
    Source source;
    QDir().mkpath(dir.filePath(QStringLiteral("wdfinishReportsFixedProgress")));
    QVERIFY(source.OpenWorkingDirectory(dir.filePath(QStringLiteral("wdfinishReportsFixedProgress")),
                                        QString(), true));
    // The spy is attached after the session is opened, so it records the signals of the import
    // alone.
    QSignalSpy spy(&source, &CSource::ImportStateChanged);
    QVERIFY(source.PrepareImport());
    // No file was loaded: an empty import still succeeds and goes through all the phases.
    QVERIFY(source.FinishImport());
    QStringList seen;
    for (const QList<QVariant> &signal : spy)
        seen << QStringLiteral("%1 %2").arg(signal.at(0).toInt()).arg(signal.at(1).toString());
    // The values run up to 10000. The six steps start at 5000 and are 880 apart, so the sixth is
    // at 5000 + 5 * 880 = 9400. The order of the list is checked too.
    QCOMPARE(seen, (QStringList{
                       "100 Pre-import phase...", "200 Pre-import done.", "5000 Processing raw data...",
                       "5000 Processing phase (1/6)", "5880 Processing phase (2/6)",
                       "6760 Processing phase (3/6)", "7640 Processing phase (4/6)",
                       "8520 Processing phase (5/6)", "9400 Processing phase (6/6)", "9500 Service phase...",
                       "9700 Calendar phase...", "9900 Post-import phase...", "10000 Post-import done."}));
}

// With or without the pause, every file counts only the documents it brought: the tables and
// the statistics come out the same, and the file loaded last has the smallest identifier.
void TestPipeline::statisticsExactWithAndWithoutPause()
{
    const QString reports = dir.filePath(QStringLiteral("pace-reports"));
    QDir().mkpath(reports);
    QVERIFY(writeReport(reports + QStringLiteral("/one.txt"), receipt(1, 1)));
    // The files hold one, two and three documents, so a document credited to the wrong file
    // changes the statistics even though the total stays 6.
    QVERIFY(writeReport(reports + QStringLiteral("/two.txt"), receipt(10, 2) + receipt(20, 3)));
    QVERIFY(writeReport(reports + QStringLiteral("/three.txt"),
                        receipt(30, 4) + receipt(40, 5) + receipt(50, 6) + QStringList{"bad"}));
    QStringList results;
    for (const bool paced : {true, false}) {
        Source source;
        const QString wd = dir.filePath(paced ? QStringLiteral("paced") : QStringLiteral("unpaced"));
        QDir().mkpath(wd);
        QVERIFY(source.OpenWorkingDirectory(wd, QString(), true));
        source.SetPaced(paced);
        QVERIFY(source.PrepareImport());
        QCOMPARE(source.ImportDirectory(reports), 3);
        QVERIFY(source.FinishImport());
        // The order of an unsorted listing depends on the file system. The expected names are
        // therefore read from the same kind of listing and reversed, instead of being written
        // down.
        const QStringList order = QDir(reports).entryList(QDir::Files, QDir::Unsorted);
        QCOMPARE(
            source.texts(QStringLiteral("select srvimp_s_filename from SrvImport order by srvimp_id_impid")),
            (QStringList{order.at(2), order.at(1), order.at(0)}));
        // Joins file name, document count and left-out reasons into one text, such as
        // three.txt3fields1 for three documents and one record with too few fields. The left join
        // keeps files that lost nothing, and sorting by this text makes the result independent of
        // the loading order.
        results << source.counts() +
                       source
                           .texts(QStringLiteral(
                               "select srvimp_s_filename || srvimp_n_succ_docs || "
                               "ifnull(group_concat(slo_s_reason || slo_n_count), '') as summary "
                               "from SrvImport left join SrvLeftOut on slo_id_impid = "
                               "srvimp_id_impid group by srvimp_id_impid order by 1"))
                           .join(QLatin1Char(' '));
    }
    QCOMPARE(results.at(0), QStringLiteral("1/1/6/1/6one.txt1 three.txt3fields1 two.txt2"));
    QCOMPARE(results.at(1), results.at(0));
}

// Each record that did not make it into the tables is counted once, for its file and reason.
void TestPipeline::leftOutRecordsAreCounted()
{
    Source source;
    Line type0 = item(5, 1, QStringLiteral("100"));
    type0.type = 0;
    Line infinite = item(6, 1, QStringLiteral("100"));
    // The text has the form of a number, but it is too large for a double and becomes infinite. It
    // is counted under "figure".
    infinite.price = QStringLiteral("1e999");
    Line badDate = close(12, 3);
    badDate.date = QStringLiteral("32.01.2012");
    // Apart from the good receipt, one record fails for each of eight reasons. Document 4 has no
    // opening, document 99 does not exist, and the last item is of 8:00, before its opening. The
    // openings of documents 2 and 3 and the empty last line are not counted.
    const QStringList first{open(1, 1).text(),
                            item(2, 1, QStringLiteral("100")).text(),
                            close(3, 1, QStringLiteral("1 234,50")).text(),
                            QStringLiteral("too;few;fields"),
                            type0.text(),
                            infinite.text(),
                            open(9, 2).text(),
                            close(10, 2, QStringLiteral("abc")).text(),
                            open(11, 3).text(),
                            badDate.text(),
                            close(13, 4).text(),
                            item(14, 99, QStringLiteral("100")).text(),
                            item(15, 1, QStringLiteral("101"), QStringLiteral("8:00:00")).text(),
                            QString()};
    // Repeats the first receipt within the same import. Its item line and closing are counted as
    // "already", the opening is not, which makes 2. The total stays the 1234.5 of the file loaded
    // first.
    const QStringList again{open(1, 1).text(), item(2, 1, QStringLiteral("100")).text(), close(3, 1).text()};
    QVERIFY(import(source, {first, again}));
    QCOMPARE(source.counts(), QStringLiteral("1/1/1/1/1"));
    QCOMPARE(source.rows(QStringLiteral("select doc_n_sum from Documents")), QVariantList{1234.5});
    // The inner query sorts by reason before group_concat() joins the texts; the expected string
    // relies on that order. The file loaded last comes first, as it has the smaller identifier.
    const QString stats = QStringLiteral(
        "select srvimp_s_filename, srvimp_n_succ_docs, ifnull(group_concat(slo_s_reason || ' ' || "
        "slo_n_count, "
        "', '), '') as reasons from (select * from SrvImport left join SrvLeftOut on slo_id_impid = "
        "srvimp_id_impid "
        "order by srvimp_id_impid, slo_s_reason) group by srvimp_id_impid order by srvimp_id_impid");
    QCOMPARE(source.rows(stats),
             (QVariantList{QVariantList{QStringLiteral("r%1.txt").arg(fileNumber), 0.0, "already 2"},
                           QVariantList{QStringLiteral("r%1.txt").arg(fileNumber - 1), 1.0,
                                        "datetime 1, document 1, early 1, fields 1, figure 1, opening 1, "
                                        "sum 1, type 1"}}));
    const ImportRecord record = source.FinishedRecords().first();
    // The number of imported item lines, not of lines read: one of the fourteen entries of the
    // first file became a transaction.
    QCOMPARE(record.lines, 1);
    QVERIFY(
        log->has(QStringLiteral("[Warning] "),
                 QStringLiteral("::FinishImport(): records left out of \"r%1.txt\" - \"1 type, 1 fields, 1 "
                                "figure, 1 sum, 1 datetime, 1 opening, 1 document, 1 early\"")
                     .arg(fileNumber - 1)));
    // Records that are merely there already are ordinary when a report is imported again, so they
    // appear in the statistics but cause no warning.
    QVERIFY(!log->has(QStringLiteral("[Warning] "),
                      QStringLiteral("records left out of \"r%1.txt\"").arg(fileNumber)));
}

// A till that writes a refund of return lines with a positive total has it imported; closings of
// a total of zero or less are left out with the sum of their totals (a total that is no number
// counts, but adds nothing). A session of an older program gets the column of the sums, the
// imports before without one.
void TestPipeline::refundsImportedAndLeftOutTotalsSummed()
{
    Source source;
    Line giveBack = item(5, 2, QStringLiteral("100"));
    giveBack.type = 12;
    // The return line is negative while the closing of its document is positive. The sign of the
    // closing total alone decides whether the document is taken.
    giveBack.sum = QStringLiteral("-10,50");
    giveBack.qty = QStringLiteral("1");
    QStringList first = receipt(1, 1);
    // Document 2 is the refund. Documents 3, 4 and 5 close with 0, -12,30 and a text, so three
    // closings are left out with a sum of 0 - 12.3 = -12.3.
    first << open(4, 2).text() << giveBack.text() << close(6, 2, QStringLiteral("10,50")).text()
          << open(7, 3).text() << item(8, 3, QStringLiteral("100")).text()
          << close(9, 3, QStringLiteral("0")).text() << open(10, 4).text()
          << close(11, 4, QStringLiteral("-12,30")).text() << open(12, 5).text()
          << close(13, 5, QStringLiteral("abc")).text();
    QVERIFY(import(source, {first}));
    QCOMPARE(source.rows(
                 QStringLiteral("select doc_id_chkid, doc_n_sum, (select group_concat(tas_n_type) from "
                                "Transactions where tas_id_docid = doc_id_docid) from Documents order by 1")),
             (QVariantList{QVariantList{"1", 21.0, "11"}, QVariantList{"2", 10.5, "12"}}));
    // A null sum means that none was recorded, which differs from a recorded sum of 0. The extra
    // column keeps the two apart after ifnull() has turned null into 0.
    const QString sums =
        QStringLiteral("select slo_n_count, slo_n_sum is null as unrecorded, ifnull(slo_n_sum, 0) "
                       "as v_n_sum from SrvLeftOut where slo_s_reason = 'sum' "
                       "order by slo_id_impid");
    QCOMPARE(source.rows(sums), oneRow({"3", "0", -12.3}));

    // Dropping the column gives the table its older form. import() then finds no open directory
    // and opens the same one again, which has to restore the column: the old row has no sum, the
    // new one has -1.0.
    QVERIFY(source.exec(QStringLiteral("alter table SrvLeftOut drop column slo_n_sum")));
    source.CloseWorkingDirectory();
    QVERIFY(import(source, {{open(20, 6).text(), close(21, 6, QStringLiteral("-1,00")).text()}}));
    QCOMPARE(source.rows(sums), (QVariantList{QVariantList{"3", "1", 0.0}, QVariantList{"1", "0", -1.0}}));
}

// A receipt of a till whose clock was reset is imported, and listed apart.
void TestPipeline::farDatedDocumentsAreListed()
{
    Source source;
    QStringList reset = receipt(20, 3);
    // Only the date changes, so this stays a complete receipt and is counted among the three
    // documents.
    reset.replaceInStrings(QStringLiteral("05.01.2012"), QStringLiteral("01.01.1970"));
    QVERIFY(import(source, {receipt(1, 1) + receipt(10, 2), reset}));
    QCOMPARE(source.counts(), QStringLiteral("1/1/3/1/3"));
    // The list pairs a date with its number of documents; the two documents of 2012 do not appear
    // in it.
    QCOMPARE(source.FarDated(), (QList<QPair<QDate, qint64>>{{QDate(1970, 1, 1), 1}}));
    QVERIFY(import(source, {receipt(30, 4)}));
    // The list describes the latest import. The document of 1970 is still stored, but this import
    // did not bring it.
    QVERIFY(source.FarDated().isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
