// Opening a session for import, recognising report files and loading one file into the raw table.
#include "import/cimportrun.h"
#include "importprobe.h"
#include "reportfixture.h"
#include "tests/support/testlog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>

using namespace fixture;

using Source = ImportProbe;

// The scratch folder lives as long as the test object, so files and the session "wd" carry over
// from one test function to the next. Tests still count raw rows from zero, which holds because a
// newly opened and prepared source starts with an empty raw table.
class TestCMarlekSource : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openCreatesSchema();
    void openWithoutCreateNeedsDatabase();
    void secondOpenClosesFirst();
    void isFileValid_data();
    void isFileValid();
    void importHeaderRules_data();
    void importHeaderRules();
    void importStoresConvertedRows();
    void rawRowsKeepWhatTheStepsRead();
    void longLineIsSplit();
    void overlongFieldIsOneLongRecord();
    void encodingsAndLineEnds_data();
    void encodingsAndLineEnds();
#ifdef Q_OS_UNIX
    void onlyRegularFilesAreRead();
#endif
    void changedFileFails();
    void stepErrorRollsBack();
    void cancelRollsBackAndSucceeds();
    void noWorkingDirectory();
    void directoryPicksReadableReports();
    void directoryNamesWhatItDoesNotRead_data();
    void directoryNamesWhatItDoesNotRead();
    void directorySharesProgress();
    void progressMovesForManyFiles();
    void directoryPacesFiles();

private:
    bool openPrepared(Source &source);
    QString report(const QString &name, const QStringList &records);

    QTemporaryDir dir;
    std::optional<TestLog> log; // what the current test function logged
};

// Qt Test calls this before each test function and each of its data rows. Replacing the log keeps
// a message of an earlier test from satisfying a later has().
void TestCMarlekSource::init()
{
    QVERIFY(dir.isValid());
    log.emplace();
}

// PrepareImport() needs the open session, so the order matters; a failed open skips it. Tests that
// go straight to ImportFile() or ImportDirectory() start here.
bool TestCMarlekSource::openPrepared(Source &source)
{
    return source.OpenWorkingDirectory(dir.filePath(QStringLiteral("wd")), QString(), true) &&
           source.PrepareImport();
}

// The name may contain subfolders, which are made first. A failed write gives an empty path, so
// callers that need the file check for it or see the import fail.
QString TestCMarlekSource::report(const QString &name, const QStringList &records)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    return writeReport(path, records) ? path : QString();
}

void TestCMarlekSource::openCreatesSchema()
{
    QDir().mkpath(dir.filePath(QStringLiteral("wd")));
    Source source;
    QVERIFY(source.OpenWorkingDirectory(dir.filePath(QStringLiteral("wd")), QString(), true));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("wd/cache.dat"))));
    // The names come in SQLite's sort order, and a table added to the schema has to be added here
    // too. sqlite_master does not list temporary tables, so what an import keeps in those would
    // not show up.
    QCOMPARE(
        source.rows(QStringLiteral("select name from sqlite_master where type = 'table' order by name")),
        (QVariantList{"Calendar",        "Cashiers",     "Documents",     "FigDocs",       "FigHours",
                      "FigItemCashiers", "FigItemDays",  "FigItemDocs",   "FigItemHours",  "FigItemStaff",
                      "FigItemTills",    "FigItems",     "FigReceipts",   "FigStaff",      "FigStaffDays",
                      "FigStatus",       "FigStoreDays", "FigStoreHours", "FigStoreItems", "Items",
                      "SrvImport",       "SrvLeftOut",   "Stores",        "Transactions"}));
    // The schema script is repeatable, and gives an older session's documents the indexes of a new
    // one in place of those it had.
    QVERIFY(
        source.exec(QStringLiteral("drop index DocumentsDayStoreTime; drop index DocumentsDayTime; "
                                   "create index DocumentsDayStore on Documents (doc_dt_date, doc_id_strid); "
                                   "create index DocumentsDate on Documents (doc_dt_date)")));
    // Opening the same folder again runs the schema script over existing tables. It has to drop
    // DocumentsDayStore and DocumentsDate, just made by hand, and bring back the two indexes that
    // were dropped.
    QVERIFY(source.OpenWorkingDirectory(dir.filePath(QStringLiteral("wd")), QString(), true));
    // SQLite names its automatic indexes sqlite_autoindex_..., so the "not like" leaves those of
    // keys and unique columns out of the comparison.
    QCOMPARE(source.rows(QStringLiteral("select name from sqlite_master where type = 'index' and tbl_name = "
                                        "'Documents' and name not like 'sqlite%' order by name")),
             (QVariantList{"DocumentsDayStoreTime", "DocumentsDayTime", "DocumentsIncDate"}));
    QVERIFY(log->has(QStringLiteral("[Debug] "), QStringLiteral("::OpenWorkingDirectory( \"")));
    QVERIFY(log->has(QStringLiteral("[Debug] CMarlekSource(0x"), QStringLiteral(", create = true )")));
}

void TestCMarlekSource::openWithoutCreateNeedsDatabase()
{
    // The folder exists and is empty, so the open fails for want of the database and not for want
    // of the folder.
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    Source source;
    QVERIFY(!source.OpenWorkingDirectory(dir.filePath(QStringLiteral("empty")), QString(), false));
    QVERIFY(!source.HasWorkingDirectory());
    QVERIFY(log->has(QStringLiteral("[Warning] CMarlekSource(0x"),
                     QStringLiteral("::OpenWorkingDirectory(): can't open DB")));
}

void TestCMarlekSource::secondOpenClosesFirst()
{
    QDir().mkpath(dir.filePath(QStringLiteral("a")));
    QDir().mkpath(dir.filePath(QStringLiteral("b")));
    Source source;
    QVERIFY(source.OpenWorkingDirectory(dir.filePath(QStringLiteral("a")), QString(), true));
    // With the log emptied, its first line must come from the second open. That proves the first
    // session is closed before anything else is logged for the new one.
    log->clear();
    QVERIFY(source.OpenWorkingDirectory(dir.filePath(QStringLiteral("b")), QString(), true));
    QVERIFY(log->lines().first().contains(QStringLiteral("::CloseWorkingDirectory()")));
    QVERIFY(source.HasWorkingDirectory());
    source.CloseWorkingDirectory();
    QVERIFY(!source.HasWorkingDirectory());
}

void TestCMarlekSource::isFileValid_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");

    // A valid header is a line of exactly # or @ and two lines of 1 to 5 characters, ended by LF
    // or CR LF. The rows below break one of these rules at a time.
    QTest::newRow("hash header") << QByteArray("#\r\n1\r\n0\r\n") << true << "";
    // Five characters are the longest header line accepted. What follows the third line end, here
    // "rest", plays no part in the check.
    QTest::newRow("at header, LF only") << QByteArray("@\n12345\n1\nrest") << true << "";
    QTest::newRow("marker with a blank") << QByteArray("# \n1\n0\n") << false << "wrong header";
    QTest::newRow("second line too long") << QByteArray("#\n123456\n0\n") << false << "wrong header";
    QTest::newRow("third line too long") << QByteArray("#\n1\n123456\n") << false << "wrong header";
    QTest::newRow("empty header line") << QByteArray("#\n\n0\n") << false << "wrong header";
    // The literal is split because \x7f would otherwise take the E as a further hex digit. The
    // length is given since the data holds zero bytes. There is no second line either, yet the
    // message is about the header: the marker is judged before the missing lines.
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\0\0\0",
                                          10)
                            << false << "wrong header";
    // A file that ends before its third header line gets a message of its own, so the log tells a
    // cut file from one of another kind.
    QTest::newRow("empty file") << QByteArray() << false << "stream has ended prematurely";
    QTest::newRow("two lines") << QByteArray("#\n1\n") << false << "stream has ended prematurely";
}

void TestCMarlekSource::isFileValid()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(QString, message);

    const QString path = dir.filePath(QStringLiteral("r.txt"));
    QVERIFY(writeRaw(path, content));
    Source source;
    QCOMPARE(source.IsFileValid(path), valid);
    // Valid files have no message to look for. The missing file below is checked again for every
    // row and must be told apart from a bad header by its own message.
    if (!message.isEmpty())
        QVERIFY(log->has(QStringLiteral("[Debug] "), QStringLiteral("::IsFileValid(): ") + message));
    QVERIFY(!source.IsFileValid(dir.filePath(QStringLiteral("missing.txt"))));
    QVERIFY(log->has(QStringLiteral("[Debug] "), QStringLiteral("::IsFileValid(): can't open file")));
}

void TestCMarlekSource::importHeaderRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");

    // ImportFile() is more lenient than IsFileValid(): an empty file and empty header lines load
    // here but are refused there. A marker with a blank and a header line of six characters fail
    // in both.
    QTest::newRow("header only") << QByteArray("#\r\n1\r\n0\r\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("empty header lines") << QByteArray("@\n\n\n") << true;
    QTest::newRow("marker with a blank") << QByteArray("# \n1\n0\n") << false;
    QTest::newRow("long header line") << QByteArray("#\n1\n123456\n") << false;
}

void TestCMarlekSource::importHeaderRules()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);

    Source source;
    QVERIFY(openPrepared(source));
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    QVERIFY(writeRaw(path, content));
    QCOMPARE(source.ImportFile(path), loaded);
    // A file that loads leaves one record even when it holds no rows, while a refused one leaves
    // none. The record count therefore tells the two apart where the raw table is empty in both
    // cases.
    QCOMPARE(source.recordCount(), loaded ? 1 : 0);
    QCOMPARE(log->has(QStringLiteral("[Warning] "), QStringLiteral("::ImportFile(): wrong header")), !loaded);
}

void TestCMarlekSource::importStoresConvertedRows()
{
    Source source;
    QVERIFY(openPrepared(source));
    Line shortLine = item(2, 1, QStringLiteral("100"));
    // Cutting at the last semicolon three times drops the last three fields. A record this short
    // must still load, so the reader may not insist on the full number of fields.
    QString text27 = shortLine.text();
    text27.truncate(text27.lastIndexOf(QLatin1Char(';')));
    text27.truncate(text27.lastIndexOf(QLatin1Char(';')));
    text27.truncate(text27.lastIndexOf(QLatin1Char(';'))); // 27 fields
    // Four records go in and two come out: the closing and the shortened item line. The one with
    // three fields and the empty one are left out without failing the file. The sum "1 234,50" has
    // to lose its blank and have its comma read as a decimal point, giving 1234.5.
    const QString path =
        report(QStringLiteral("r.txt"), {close(1, 1, QStringLiteral("1 234,50")).text(), text27,
                                         QStringLiteral("too;few;fields"), QString()});
    QVERIFY(source.ImportFile(path));
    QCOMPARE(source.rawRows(), 2);
    // A closing keeps its date, an item line does not (the steps never read it).
    QCOMPARE(source.rows(QStringLiteral(
                 "select ifnull(rmta_c2_s_date, 'none'), rmta_c3_s_time, rmta_c12_f, t.rtx_s_text = '1' "
                 "from RawMTAs cross join RawTextsT t on t.rtx_id = rmta_id_store order by RawMTAs.rowid")),
             (QVariantList{QVariantList{"2012-01-05", "09:02:00", "1234.5", "0"},
                           QVariantList{"none", "09:01:00", "21.0", "1"}}));
    // The store field "7|Главный" is kept whole and also split at the bar into the code 7 and the
    // name. The raw row holds just the id of this text, hence the join.
    QCOMPARE(source.utf8(QStringLiteral(
                 "select rtx_s_text || ' ' || rtx_s_code || ' ' || rtx_s_name from RawMTAs cross join "
                 "RawTextsT on rtx_id = rmta_id_store where rmta_c4_n_type = 55")),
             QStringLiteral("7|Главный 7 Главный"));
    QCOMPARE(source.utf8(QStringLiteral(
                 "select rtx_s_text || ' ' || rtx_s_code || ' ' || rtx_s_article from RawMTAs cross join "
                 "RawTextsT on rtx_id = rmta_id_item where rmta_c4_n_type = 11")),
             QStringLiteral("100|Товар 100 100 ART"));
    // Numbers are stored as numbers, the timestamp is the same on every row of the file.
    QCOMPARE(source.rows(QStringLiteral(
                 "select typeof(rmta_c1_n_taid) as a, typeof(rmta_c11_f), count(distinct rf_dt_inc), "
                 "max(rf_dt_inc) glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:"
                 "[0-9][0-9]:[0-9][0-9]' from RawMTAs cross join RawFilesT on rf_id = rmta_id_file "
                 "where rmta_c4_n_type = 11")),
             oneRow({"integer", "real", "1", "1"}));
}

// Records of a type the steps do not read (a payment) are not stored; of the others, each keeps the
// fields the steps read of its type, the rest is NULL; each text is stored once.
void TestCMarlekSource::rawRowsKeepWhatTheStepsRead()
{
    Source source;
    QVERIFY(openPrepared(source));
    // A closing with its type changed to 40 is a well-formed record, so it can be left out for its
    // type alone. It goes in at index 3, between the second item line and the closing.
    Line payment = close(4, 1);
    payment.type = 40;
    QStringList lines = receipt(1, 1, 2);
    lines.insert(3, payment.text());
    QVERIFY(source.ImportFile(report(QStringLiteral("r.txt"), lines)));
    // Each 1 means the field is NULL. The opening (42) keeps just its store of the fields asked
    // for; item lines (11) add their number, item, quantities and price; the closing (55) has
    // date, till, cashier and sum but no item. A step that starts to read another field needs it
    // stored first, and this table changed.
    QCOMPARE(
        source.rows(QStringLiteral(
            "select rmta_c4_n_type, rmta_c1_n_taid is null, rmta_c2_s_date is null, rmta_c5_n_wpid is null, "
            "rmta_id_cashier is null, rmta_id_item is null, rmta_c10_f is null, rmta_c11_f is null, "
            "rmta_c15_s_price is null, rmta_id_store is null from RawMTAs order by rowid")),
        (QVariantList{QVariantList{"42", "1", "1", "1", "1", "1", "1", "1", "1", "0"},
                      QVariantList{"11", "0", "1", "1", "1", "0", "0", "0", "0", "0"},
                      QVariantList{"11", "0", "1", "1", "1", "0", "0", "0", "0", "0"},
                      QVariantList{"55", "1", "0", "0", "0", "1", "1", "0", "1", "0"}}));
    // The store's code (openings, item lines) and whole field (closings), the cashier, two items.
    QCOMPARE(source.rows(QStringLiteral("select count(*) from RawTextsT")), QVariantList{"5"});
}

void TestCMarlekSource::longLineIsSplit()
{
    Source source;
    QVERIFY(openPrepared(source));
    // The first record is padded to exactly 5000 characters, the longest piece the reader takes at
    // once. The cut in the joined line of 6000 then falls where the second record begins, and both
    // load as numbers 1 and 2. A cut elsewhere would leave pieces with wrong fields.
    QString first = item(1, 1, QStringLiteral("100")).text();
    first += QString(5000 - first.size(), QLatin1Char('x'));
    QString second = item(2, 1, QStringLiteral("200")).text();
    second += QString(1000 - second.size(), QLatin1Char('y'));
    QVERIFY(source.ImportFile(report(QStringLiteral("r.txt"), {first + second})));
    QCOMPARE(source.rows(QStringLiteral("select rmta_c1_n_taid from RawMTAs order by rowid")),
             (QVariantList{"1", "2"}));
    QVERIFY(log->has(QStringLiteral("[Warning] "), QStringLiteral("::ImportFile(): line is too big - 5000")));
}

// A field of hundreds of thousands of characters comes in chunks that are no records: the line
// counts as one record too long, not as many with too few fields, and the records around it load.
void TestCMarlekSource::overlongFieldIsOneLongRecord()
{
    Source source;
    QVERIFY(openPrepared(source));
    Line huge = item(3, 1, QStringLiteral("200"));
    // The padding sits inside a field and contains no separator, so the 200000 characters fill
    // about 40 pieces of 5000 that cannot be records. Counting each piece would report dozens of
    // bad records for a single line.
    huge.item += QString(200000, QLatin1Char('x'));
    QStringList lines = receipt(1, 1);
    lines.insert(2, huge.text());
    lines << QStringLiteral("too;few;fields");
    QVERIFY(source.ImportFile(report(QStringLiteral("r.txt"), lines)));
    // The three rows are the opening, item line and closing of the receipt around the long line.
    // The short record added at the end is the one counted under Fields, which shows that the
    // reader finds the next line again after the long one.
    QCOMPARE(source.rawRows(), 3);
    const ImportRecord record = source.lastRecord();
    QCOMPARE(record.leftOut[int(LeftOut::Long)], qint64(1));
    QCOMPARE(record.leftOut[int(LeftOut::Fields)], qint64(1));
    // The summary is filled by hand from this one record, so its wording can be checked without a
    // whole import run.
    CImportSummary summary;
    summary.outcome = CImportSummary::Imported;
    summary.addFiles({record});
    QVERIFY2(summary.text().contains(
                 QStringLiteral("  1 records on a line too long to read (over 5000 characters)")),
             qPrintable(summary.text().join(QLatin1Char('\n'))));
}

void TestCMarlekSource::encodingsAndLineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("store");

    // The same text is encoded in every row below, so any difference in the result comes from the
    // encoding or the line ends alone.
    const QString text =
        QStringLiteral("#\n1\n0\n") + receipt(1, 1).join(QLatin1Char('\n')) + QLatin1Char('\n');
    QTextCodec *cp1251 = QTextCodec::codecForName("Windows-1251");
    const QByteArray windows = cp1251->fromUnicode(text);
    const QByteArray utf8 = text.toUtf8();
    const QString store = QStringLiteral("7|Главный");
    QByteArray crlf = windows, cr = windows;
    crlf.replace("\n", "\r\n");
    cr.replace('\n', '\r');
    // The first line end becomes CR LF and the last one a lone CR, with LF between them. A reader
    // that settles on the style of the first line would miss the others.
    QByteArray mixed = utf8;
    mixed.replace(mixed.indexOf('\n'), 1, "\r\n");
    mixed.replace(mixed.lastIndexOf('\n'), 1, "\r");
    // An empty encoding stands for Windows-1251, the expected case; other encodings are recorded
    // by name.
    QTest::newRow("Windows-1251, LF") << windows << QString() << store;
    QTest::newRow("Windows-1251, CR LF") << crlf << QString() << store;
    QTest::newRow("Windows-1251, CR only") << cr << QString() << store;
    QTest::newRow("UTF-8") << utf8 << "UTF-8" << store;
    QTest::newRow("UTF-8, mixed line ends") << mixed << "UTF-8" << store;
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbf") + utf8 << "UTF-8" << store;
    // The codec writes the byte-order mark itself.
    QTest::newRow("UTF-16LE") << QTextCodec::codecForName("UTF-16LE")->fromUnicode(text) << "UTF-16LE"
                              << store;
    QTest::newRow("UTF-16BE") << QTextCodec::codecForName("UTF-16BE")->fromUnicode(text) << "UTF-16BE"
                              << store;
    // One cut character makes the file no UTF-8: it is read as Windows-1251, as the till writes.
    QTest::newRow("invalid UTF-8") << utf8 + "\xd0" << QString() << cp1251->toUnicode(store.toUtf8());
}

// Names come out right whatever the file's encoding, and every kind of line end ends a line.
void TestCMarlekSource::encodingsAndLineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, store);
    Source source;
    QVERIFY(openPrepared(source));
    const QString path = dir.filePath(QStringLiteral("enc.txt"));
    QVERIFY(writeRaw(path, bytes));
    // The check and the load must agree on the encoding: a UTF-16 header has zero bytes between
    // its characters and passes just when it is decoded first.
    QVERIFY(source.IsFileValid(path));
    QVERIFY(source.ImportFile(path));
    QCOMPARE(source.rawRows(), 3);
    QCOMPARE(source.utf8(QStringLiteral("select rtx_s_text from RawMTAs cross join RawTextsT on rtx_id = "
                                        "rmta_id_store where rmta_c4_n_type = 55")),
             store);
    QCOMPARE(source.lastRecord().encoding, encoding);
}

#ifdef Q_OS_UNIX
// A pipe (here behind a link) would block the import in open(): only regular files are read.
void TestCMarlekSource::onlyRegularFilesAreRead()
{
    Source source;
    QVERIFY(openPrepared(source));
    const QString reports = dir.filePath(QStringLiteral("fifo"));
    QVERIFY(QDir().mkpath(reports));
    QVERIFY(!report(QStringLiteral("fifo/a.txt"), receipt(1, 1)).isEmpty());
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // The pipe is made outside the reports folder, so that folder holds one plain file and the
    // link. Nothing ever writes to the pipe: if one of the calls below opened it for reading in
    // the usual way, the test would hang rather than fail.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, reports + QStringLiteral("/b.txt")));
    source.SetPaced(false);
    QCOMPARE(source.ImportDirectory(reports), 1);
    QVERIFY(!source.IsFileValid(reports + QStringLiteral("/b.txt")));
    QVERIFY(!source.ImportFile(fifo));
}
#endif

// A file that grows (or is cut) while it is loaded is loaded neither half nor whole.
void TestCMarlekSource::changedFileFails()
{
    Source source;
    QVERIFY(openPrepared(source));
    const QString path = report(QStringLiteral("growing.txt"), itemLines(3000));
    // The slot runs inside ImportFile(), at its progress reports, and appends part of a record
    // each time. The file must therefore be long enough to cause a report; with none it would stay
    // unchanged and load.
    connect(&source, &CSource::ImportStateChanged, [&](int, const QString &) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append) && file.write("1;05.01.2012;9:") > 0);
    });
    source.SetRange(200, 5000);
    QVERIFY(!source.ImportFile(path));
    // The rows read before the change was noticed must be gone as well, and no record of the file
    // may remain.
    QCOMPARE(source.rawRows(), 0);
    QCOMPARE(source.recordCount(), 0);
    QVERIFY(log->has(QStringLiteral("[Warning] "),
                     QStringLiteral("::ImportFile(): the file changed while it was loaded")));
}

void TestCMarlekSource::stepErrorRollsBack()
{
    Source source;
    QVERIFY(openPrepared(source));
    // The trigger needs RawMTAs, so it is made after PrepareImport(). It refuses the record
    // numbered 3, when the opening is already stored, so there is something to roll back.
    // raise(abort) comes back as error 19, SQLite's constraint error.
    QVERIFY(source.exec(
        QStringLiteral("create temporary trigger refuse before insert on RawMTAs when new.rmta_c1_n_taid = 3 "
                       "begin select raise(abort, 'refused'); end")));
    QVERIFY(!source.ImportFile(report(QStringLiteral("r.txt"), receipt(1, 1, 3))));
    QCOMPARE(source.rawRows(), 0);
    QCOMPARE(source.recordCount(), 0);
    QVERIFY(log->has(QStringLiteral("[Warning] "), QStringLiteral("::ImportFile(): step error( 19 )")));
    QVERIFY(log->has(QStringLiteral("[Debug] "),
                     QStringLiteral("::ImportFile(): error/cancel flag detected, rollback...")));
    // The connection is usable again: the next file loads, its texts stored again with it.
    QVERIFY(source.ImportFile(report(QStringLiteral("s.txt"), receipt(10, 2, 1))));
    // The rollback also removed the texts and the file entry of the first report. If their ids
    // were still remembered, the new rows would point to texts that are gone and the inner joins
    // below would give fewer than 3 rows. The trigger is still there, but the numbers of this
    // report start at 10.
    QCOMPARE(source.rawRows(), 3);
    QCOMPARE(source.rows(QStringLiteral("select count(*) from RawMTAs cross join RawTextsT on rtx_id = "
                                        "rmta_id_store cross join RawFilesT on rf_id = rmta_id_file")),
             QVariantList{"3"});
}

void TestCMarlekSource::cancelRollsBackAndSucceeds()
{
    Source source;
    QVERIFY(openPrepared(source));
    // The file has to be long enough for several progress reports. With a single one, the count
    // below could not show that the cancel stopped the load.
    const QString path = report(QStringLiteral("big.txt"), itemLines(10000));
    int reports = 0;
    connect(&source, &CSource::ImportStateChanged, [&](int, const QString &) {
        if (++reports == 1)
            source.Cancel();
    });
    source.SetRange(200, 5000);
    // A cancel is no error: ImportFile() returns true although nothing was kept. A caller that
    // needs to know whether the file was loaded must look at the records or at its own cancel
    // state.
    QVERIFY(source.ImportFile(path));
    QCOMPARE(reports, 1); // stopped at the first check after the cancel
    QCOMPARE(source.rawRows(), 0);
    QCOMPARE(source.recordCount(), 0);
}

void TestCMarlekSource::noWorkingDirectory()
{
    Source source;
    // The report itself is readable, so the missing session is the sole reason to fail. Each call
    // has to return its failure value and log a warning without touching a database.
    QVERIFY(!source.ImportFile(report(QStringLiteral("r.txt"), {})));
    QCOMPARE(source.ImportDirectory(dir.path()), 0);
    QVERIFY(!source.FinishImport());
    QVERIFY(!source.generateCalendar(QDate(2024, 1, 1), 3));
    for (const char *text : {"::ImportFile(): no wd", "::ImportDirectory(): no wd", "::FinishImport(): no wd",
                             "::generateCalendar(): no db"})
        QVERIFY2(log->has(QStringLiteral("[Warning] "), QLatin1String(text)), text);
}

void TestCMarlekSource::directoryPicksReadableReports()
{
    Source source;
    QVERIFY(openPrepared(source));
    const QString reports = dir.filePath(QStringLiteral("reports"));
    QVERIFY(QDir().mkpath(reports + QStringLiteral("/sub")));
    // At this point the folder holds nothing but a subfolder, which does not count as a report:
    // the result is 0 with a debug message, not a warning as for the missing folder at the end.
    QCOMPARE(source.ImportDirectory(reports), 0);
    QVERIFY(log->has(QStringLiteral("[Debug] "), QStringLiteral("::ImportDirectory(): no reps detected")));

    QVERIFY(!report(QStringLiteral("reports/a.txt"), receipt(1, 1)).isEmpty());
    QVERIFY(!report(QStringLiteral("reports/.hidden.txt"), receipt(10, 2)).isEmpty());
    QVERIFY(!report(QStringLiteral("reports/sub/b.txt"), receipt(20, 3)).isEmpty());
    // The # comes after four other bytes, so the first line is no valid marker. The explicit
    // length keeps the leading zero byte from ending the data at once.
    QVERIFY(writeRaw(reports + QStringLiteral("/junk.bin"), QByteArray("\0\1\2\3#\n", 6)));
    source.SetPaced(false);
    QCOMPARE(source.ImportDirectory(reports), 1);
    // The three receipts have document numbers 1, 2 and 3, so the single value 1 proves that a.txt
    // was the file loaded and that neither the hidden one nor the one in the subfolder was.
    QCOMPARE(source.rows(QStringLiteral("select distinct rmta_c6_n_docid from RawMTAs")), QVariantList{"1"});

    QCOMPARE(source.ImportDirectory(dir.filePath(QStringLiteral("nowhere"))), 0);
    QVERIFY(log->has(QStringLiteral("[Warning] "), QStringLiteral("::ImportDirectory(): no such path - \"")));
}

void TestCMarlekSource::directoryNamesWhatItDoesNotRead_data()
{
    QTest::addColumn<QString>("kind"); // file, undecodable name, subfolder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QString>("said"); // a line of the summary; empty: no entry named
    const QByteArray text = (QStringLiteral("#\r\n1\r\n0\r\n") + receipt(10, 2).join(QStringLiteral("\r\n")) +
                             QStringLiteral("\r\n"))
                                .toUtf8();
    // IgnoreHeader keeps the encoder from writing a byte-order mark, so the file starts with
    // exactly the mark passed in.
    const auto encoded = [&text](const char *codec, const QByteArray &mark) {
        const std::unique_ptr<QTextEncoder> encoder(
            QTextCodec::codecForName(codec)->makeEncoder(QTextCodec::IgnoreHeader));
        return mark + encoder->fromUnicode(QString::fromUtf8(text));
    };
    QByteArray windows = QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(text));
    // The UTF-32LE mark begins with the two bytes of the UTF-16LE mark. The longer one has to be
    // tried first, or the file would be decoded as UTF-16 and its header refused.
    QTest::newRow("UTF-32LE, read by its mark")
        << "file" << encoded("UTF-32LE", QByteArray("\xff\xfe\0\0", 4)) << 2
        << "Not in Windows-1251: b.txt (UTF-32LE)";
    QTest::newRow("UTF-32BE, read by its mark")
        << "file" << encoded("UTF-32BE", QByteArray("\0\0\xfe\xff", 4)) << 2
        << "Not in Windows-1251: b.txt (UTF-32BE)";
    // Removing one mark leaves the second in front of the #, which would spoil the marker line;
    // the file must load all the same.
    QTest::newRow("UTF-8 with its mark twice") << "file" << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") + text << 2
                                               << "Not in Windows-1251: b.txt (UTF-8)";
#ifdef Q_OS_UNIX
    QTest::newRow("name not valid in the file system's encoding")
        << "undecodable" << windows << 1
        << QStringLiteral("  b\uFFFD.txt: its name is not valid in the file system's encoding; rename it");
#endif
    QTest::newRow("subfolder holding a report")
        << "subfolder" << windows << 1 << "  sub: a subfolder; only the files of the chosen folder are read";
    // An empty subfolder holds nothing that could be missed, so the summary does not mention it.
    QTest::newRow("empty subfolder") << "subfolder" << QByteArray() << 1 << "";
}

// Every entry of the folder is loaded or named in the summary; a file the reader can read is
// read.
void TestCMarlekSource::directoryNamesWhatItDoesNotRead()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, loaded);
    QFETCH(QString, said);
    // Each data row gets its own folder and session, so no entries are left from the row before.
    // The session lies beside the folder, not in it, where it would itself count as a subfolder.
    const QString folder = dir.filePath(QStringLiteral("entries-%1").arg(QTest::currentDataTag()));
    const QString session = folder + QStringLiteral("-session");
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(session));
    QVERIFY(writeReport(folder + QStringLiteral("/a.txt"), receipt(1, 1)));
    // Qt cannot remove what it cannot name: the test does, or the folder's removal fails.
    struct Unlinked {
        QByteArray path;
        // As a destructor this also runs when a failed QVERIFY leaves the function early.
        ~Unlinked()
        {
#ifdef Q_OS_UNIX
            if (!path.isEmpty())
                ::unlink(path.constData());
#endif
        }
    } undecodable;
    if (kind == QLatin1String("file")) {
        QVERIFY(writeRaw(folder + QStringLiteral("/b.txt"), bytes));
    } else if (kind == QLatin1String("subfolder")) {
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
        if (!bytes.isEmpty())
            QVERIFY(writeRaw(folder + QStringLiteral("/sub/c.txt"), bytes));
    } else {
#ifdef Q_OS_UNIX
        // The byte 0xFF occurs in no valid UTF-8 text, so Qt cannot hold this name in a QString
        // and open it again. The file is therefore written with the system calls.
        undecodable.path = QFile::encodeName(folder) + "/b\xff.txt";
        const int file = ::open(undecodable.path.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(file >= 0);
        QCOMPARE(::write(file, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(file);
#endif
    }
    Source source;
    source.SetPaced(false);
    const CImportSummary summary = CImportRun::Run(source, session, QString(), folder,
                                                   [](const QString &, const QString &) { return true; });
    QCOMPARE(summary.outcome, CImportSummary::Imported);
    QCOMPARE(summary.loaded, loaded);
    const QStringList lines = summary.text();
    // A line starting with "Not in" names the encoding of a file that was loaded, so it goes with
    // an empty list of skipped entries. The other lines name an entry that was not read.
    QCOMPARE(summary.skipped.isEmpty(), said.isEmpty() || said.startsWith(QLatin1String("Not in")));
    if (!said.isEmpty())
        QVERIFY2(lines.contains(said), qPrintable(lines.join(QLatin1Char('\n'))));
    if (!summary.skipped.isEmpty())
        QVERIFY(lines.contains(QStringLiteral("1 file(s) or folder(s) not read, so not in the session:")));
}

void TestCMarlekSource::directorySharesProgress()
{
    Source source;
    QVERIFY(openPrepared(source));
    source.SetPaced(false);
    QStringList names;
    // The record numbers of each file start 10000 apart, so the three reports share none. With
    // 1200 lines each is long enough for one progress step of its own.
    for (int f = 0; f < 3; ++f) {
        names << QStringLiteral("f%1.txt").arg(f);
        QVERIFY(!report(QStringLiteral("three/") + names.last(), itemLines(1200, f * 10000)).isEmpty());
    }
    QSignalSpy spy(&source, &CSource::ImportStateChanged);
    QCOMPARE(source.ImportDirectory(dir.filePath(QStringLiteral("three"))), 3);
    // Per file: its name at the start of its share of 1600, then one step inside it.
    QCOMPARE(spy.count(), 6);
    QStringList texts;
    for (int f = 0; f < 3; ++f) {
        // The range of 200 to 5000 is 4800 wide, so three files get 1600 each and start at 200,
        // 1800 and 3400. A step inside a file must stay within that file's share.
        const int begin = 200 + 1600 * f;
        QCOMPARE(spy.at(2 * f).at(0).toInt(), begin);
        const int stepped = spy.at(2 * f + 1).at(0).toInt();
        QVERIFY2(stepped > begin + 100 && stepped <= begin + 1600, qPrintable(QString::number(stepped)));
        texts << spy.at(2 * f).at(1).toString();
    }
    // The order in which the files are loaded is not part of the check, so the names are sorted
    // before they are compared.
    texts.sort();
    QCOMPARE(texts, names);
}

// With more files than the bar has steps each file's share rounds to nothing; the bar must
// still move through the whole range, and every file reports how many are done.
void TestCMarlekSource::progressMovesForManyFiles()
{
    Source source;
    QVERIFY(openPrepared(source));
    source.SetPaced(false);
    const QString many = dir.filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(many));
    // The bar has 4800 steps between 200 and 5000, so 4800 / 4900 is 0 in whole numbers. Adding up
    // such shares would leave the bar at its start; the position has to be worked out from the
    // number of files done.
    const int n = 4900;
    for (int f = 0; f < n; ++f)
        QVERIFY(writeRaw(many + QStringLiteral("/%1.txt").arg(f), QByteArray("#\r\n1\r\n0\r\n")));
    QList<int> marks;
    connect(&source, &CSource::ImportStateChanged, [&](int value, const QString &) { marks << value; });
    int done = 0;
    // Every file must raise the count by exactly one. A failed QCOMPARE leaves just this slot, but
    // the test is still marked as failed, and the check of the final count below catches missing
    // reports.
    connect(&source, &CMarlekSource::FilesLoaded, [&](int files, int total, int) {
        QCOMPARE(files, done + 1);
        QCOMPARE(total, n);
        done = files;
    });
    QCOMPARE(source.ImportDirectory(many), n);
    QCOMPARE(done, n);
    // Equal neighbours are allowed, as several files can share a step, but the bar may never go
    // back.
    QVERIFY(std::is_sorted(marks.begin(), marks.end()));
    QVERIFY2(marks.last() >= 4990, qPrintable(QString::number(marks.last())));
}

void TestCMarlekSource::directoryPacesFiles()
{
    Source source;
    QVERIFY(openPrepared(source));
    QVERIFY(!report(QStringLiteral("two/a.txt"), receipt(1, 1)).isEmpty());
    QVERIFY(!report(QStringLiteral("two/b.txt"), receipt(10, 2)).isEmpty());
    QElapsedTimer timer;
    timer.start();
    // Pacing is left on here. Two files mean one wait of two seconds: the lower bound leaves 100
    // ms for the timer, and the upper one would be passed if the last file waited too.
    QCOMPARE(source.ImportDirectory(dir.filePath(QStringLiteral("two"))), 2);
    QVERIFY2(timer.elapsed() >= 1900, "a loaded file but the last takes two seconds");
    QVERIFY(timer.elapsed() < 4000);

    // The same files load again without the wait, which shows that the time above came from pacing
    // and not from reading. Both still count as loaded, although their records are in the raw
    // table already.
    source.SetPaced(false);
    timer.restart();
    QCOMPARE(source.ImportDirectory(dir.filePath(QStringLiteral("two"))), 2);
    QVERIFY(timer.elapsed() < 1500);
}

QTEST_GUILESS_MAIN(TestCMarlekSource)
#include "tst_cmarleksource.moc"
