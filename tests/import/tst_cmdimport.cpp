// marlek-cli sample and import, run as separate processes the way scripts and the demo use them.
// The year of five stores and the kill trials are in tst_longimport.
#include "cmdimportfixture.h"
#include "tests/support/filesizelimit.h"

#include <QDateTime>
#include <QLockFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

// Exercises the command-line program from outside, judging it by its exit status, its output and
// what it leaves in the session folder. A typical test makes reports with the sample command,
// imports them into a session folder, then reads the session's counter and tables back through the
// shared fixture. Expected figures come either from the size of the sample or from an earlier run
// in the same test, so the order of runs within a test matters. The Unix-only tests also start the
// program in the background, to lock, signal or disturb it while it works.
class TestCmdImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sampleIsDeterministic();
    void sampleLooksLikeAnExport();
    void importCreatesAndSecondImportAddsNothing();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row. Renaming one of the two without the other breaks the pair, and QFETCH then finds no
    // data.
    void usage_data();
    void usage();
    void nothingToImportFails();
    void damagedDatabaseIsRefused_data();
    void damagedDatabaseIsRefused();
    void calendarUsesSystemLanguage();
    void monthByMonthMatchesYearAtOnce();
    void fullDiskIsRefusedFirst_data();
    void fullDiskIsRefusedFirst();
#ifdef Q_OS_UNIX
    void failedFileIsNamed();
    void secondImporterIsRefused();
    void lockThatCannotBeMadeSaysWhy();
    void interruptCancelsCleanly();
    void interruptWhileWaitingCancels();
#endif

private:
    // marlek-cli sample, checked for the number of files it reports.
    QString cliSample(const QString &name, int days, int stores, int seed);
    // The analytic tables by their keys from the reports, not by identifiers, which follow the
    // order the files were listed in; the receipt of store 900 numbered 77 left out when asked.
    static QString content(const QString &session, bool withoutNightReceipt);

    // One fixture serves all tests of the run, so folders made by one test are still around for
    // the next. Use a folder name that no other test uses, and add the data tag where each row
    // needs a session of its own.
    CmdImportFixture fx;
};

void TestCmdImport::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the other tests, so a missing program is
    // reported once, with its path, and not as a failure of every test.
    QVERIFY2(fx.isValid(), qPrintable(fx.binary()));
}

QString TestCmdImport::cliSample(const QString &name, int days, int stores, int seed)
{
    const QString path = fx.path(name);
    const CmdImportFixture::Run run =
        fx.cli({QStringLiteral("sample"), path, QStringLiteral("--days"), QString::number(days),
                QStringLiteral("--stores"), QString::number(stores), QStringLiteral("--seed"),
                QString::number(seed)});
    // Both the exit status and the whole standard output must match: 2 days of 2 stores must print
    // exactly "files: 4" and a line end. Otherwise the path comes back empty, which is why callers
    // test isEmpty() before they use it.
    return run.code == 0 && run.out == QStringLiteral("files: %1\n").arg(days * stores) ? path : QString();
}

// Makes two samples with seed 7 and one with seed 8. The first two must agree byte for byte in
// every file; the third must differ in at least one, or the seed would have no effect.
void TestCmdImport::sampleIsDeterministic()
{
    const QString a = cliSample(QStringLiteral("seed7a"), 2, 2, 7),
                  b = cliSample(QStringLiteral("seed7b"), 2, 2, 7);
    const QString c = cliSample(QStringLiteral("seed8"), 2, 2, 8);
    QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
    const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
    // One file per store and day, named store_yyyymmdd: stores count up from 101 and days from 1
    // January 2024. Other tests rely on this start date, for example to get two calendar months
    // out of 45 days.
    QCOMPARE(names,
             (QStringList{"101_20240101.txt", "101_20240102.txt", "102_20240101.txt", "102_20240102.txt"}));
    bool differs = false;
    for (const QString &name : names) {
        QFile fa(a + QLatin1Char('/') + name), fb(b + QLatin1Char('/') + name),
            fc(c + QLatin1Char('/') + name);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fc.open(QIODevice::ReadOnly));
        const QByteArray bytes = fa.readAll();
        QCOMPARE(bytes, fb.readAll());
        // Only one differing file is needed, so the result is gathered over the loop and checked
        // after it. A file that happens to be alike under both seeds is no failure.
        differs = differs || bytes != fc.readAll();
    }
    QVERIFY(differs);
    // Status 2 stands for a command line that can't be used: here a number of days that is no
    // number, and then no target folder at all.
    QCOMPARE(fx.cli({QStringLiteral("sample"), a, QStringLiteral("--days"), QStringLiteral("x")}).code, 2);
    QCOMPARE(fx.cli({QStringLiteral("sample")}).code, 2);
}

// Reads the sample as raw bytes first, for the opening line and line ends, then decodes it and
// tallies record types, tills and cashiers over all 14 files (7 days of 2 stores).
void TestCmdImport::sampleLooksLikeAnExport()
{
    const QString path = fx.sample(QStringLiteral("look"), 7, 2);
    QVERIFY(!path.isEmpty());
    QMap<int, int> types;
    QSet<QString> cashiers, tills;
    for (const QString &name : QDir(path).entryList(QDir::Files)) {
        QFile file(path + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("#\r\n"));
        // Equal counts mean that no line feed stands without its carriage return.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        // The decoding must come before the split into fields, since the store name checked below
        // is in Cyrillic letters and is stored as Windows-1251.
        const QStringList lines =
            QTextCodec::codecForName("Windows-1251")->toUnicode(bytes).split(QStringLiteral("\r\n"));
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char(';'));
            // Only records have 30 fields. The short lines at the head of the file and the empty
            // string after the last line end are passed over here, which also keeps the at() calls
            // below in range.
            if (f.size() != 30)
                continue;
            ++types[f.at(3).toInt()];
            // The store field is put in front because cashier and till numbers may repeat from
            // store to store; without it two stores' till 1 would count as one.
            cashiers << f.at(26) + f.at(6);
            tills << f.at(26) + f.at(4);
            // On a closing record the store field must be digits, a bar and a name in Cyrillic
            // letters. Ё and ё are listed by themselves because they lie outside the ranges А-Я
            // and а-я.
            if (f.at(3) == QLatin1String("55"))
                QVERIFY2(f.at(26).contains(QRegularExpression(QStringLiteral("^\\d+\\|[А-Яа-яЁё ]+"))),
                         qPrintable(f.at(26)));
        }
    }
    QVERIFY(types.value(42) > 500);
    // Type 42 opens a receipt and type 55 closes it, so equal totals mean as many closings as
    // openings. The next check asks for more than two item lines (type 11) per receipt on average.
    QCOMPARE(types.value(55), types.value(42));
    QVERIFY(types.value(11) > 2 * types.value(55));
    QVERIFY(types.value(12) > 0);
    QVERIFY(tills.size() >= 4);
    QVERIFY(cashiers.size() >= 6);
}

// Runs the same command twice on one session. The first run's printed totals are captured and
// become the yardstick for info.dat, for the progress text and for the second run.
void TestCmdImport::importCreatesAndSecondImportAddsNothing()
{
    const QString reports = fx.sample(QStringLiteral("twice"), 3, 2);
    const QString session = fx.path(QStringLiteral("store/00000"));
    // The same arguments, --create included, serve both runs, so this also shows that --create on
    // a session that already exists is accepted and does not start it anew.
    const QStringList args{QStringLiteral("import"),
                           QStringLiteral("--create"),
                           QStringLiteral("Demo"),
                           QStringLiteral("--no-pace"),
                           session,
                           reports};
    const CmdImportFixture::Run first = fx.cli(args);
    QCOMPARE(first.code, 0);
    // The pattern is anchored at both ends, so nothing else may be printed on standard output.
    // Group 1 is receipts, group 2 item lines and group 3 records left out; progress and messages
    // are looked for on standard error.
    const QRegularExpressionMatch totals =
        QRegularExpression(QStringLiteral("^files: 6\ndocuments: (\\d+)\ntransactions: (\\d+)\nfailed: "
                                          "0\nskipped: 0\nleft out: (\\d+)\n$"))
            .match(first.out);
    QVERIFY2(totals.hasMatch(), qPrintable(first.out));
    QVERIFY(totals.captured(1).toInt() > 300);
    QVERIFY(totals.captured(2).toInt() > 3 * totals.captured(1).toInt());
    QCOMPARE(fx.counter(session), 1);
    QFile info(session + QStringLiteral("/info.dat"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    const QByteArray infoText = info.readAll();
    QVERIFY(infoText.contains("<name>Demo</name>"));
    // The figures of the window's session list come with the import.
    QVERIFY2(infoText.contains("<receipts>" + totals.captured(1).toLatin1() + "</receipts>"),
             infoText.constData());
    QFile database(session + QStringLiteral("/cache.dat"));
    // An ordinary SQLite file begins with this text, so its absence shows that the database is not
    // stored in plain form when --plain isn't given.
    QVERIFY(database.open(QIODevice::ReadOnly) && !database.read(16).startsWith("SQLite format 3"));
    QVERIFY(first.err.contains(QStringLiteral("100% - Post-import done.")));
    // After the last file only the processing is left, estimated from the loading's pace.
    QVERIFY2(first.err.contains(QRegularExpression(QStringLiteral("\\b6 of 6 files, about \\d+ s left"))),
             qPrintable(first.err));
    QVERIFY2(first.err.contains(QStringLiteral("Imported 6 of 6 files in ")), qPrintable(first.err));
    QVERIFY(first.err.contains(QStringLiteral(" receipts and %1 item lines added.").arg(totals.captured(2))));
    // Taken before the second run, to prove afterwards that the tables did not change.
    const QString before = fx.tables(session);

    QTest::qSleep(1100); // a file's statistics row is keyed by its start second and name
    const CmdImportFixture::Run second = fx.cli(args);
    QCOMPARE(second.code, 0);
    // Everything taken the first time must be left out the second time, on top of what was left
    // out anyway. With 400 receipts, 1500 item lines and 20 left out at first, already is 1900 and
    // the second run must print "left out: 1920". The other five lines must stay the same, so the
    // documents and transactions figures do not drop to 0 when nothing is added.
    const qint64 already = totals.captured(1).toLongLong() + totals.captured(2).toLongLong();
    QCOMPARE(second.out, QString(first.out).replace(
                             QRegularExpression(QStringLiteral("left out: \\d+")),
                             QStringLiteral("left out: %1").arg(already + totals.captured(3).toLongLong())));
    QVERIFY(second.err.contains(
        QStringLiteral("%1 receipts and item lines already in the session").arg(already)));
    QCOMPARE(fx.tables(session), before);
    // An import that adds nothing still counts as an import, and each of its files gets a
    // statistics row again: 6 files in 2 runs make 12.
    QCOMPARE(fx.counter(session), 2);
    QCOMPARE(fx.query(session, QStringLiteral("select count(*) from SrvImport")), QVariantList{"12"});
}

// Rows expecting 2 are command lines rejected as such; rows expecting 1 are well formed but name
// something that can't be worked with.
void TestCmdImport::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    const QString reports = fx.path(QStringLiteral("usage-reports"));
    // The report folder must exist, so that the row "not a session" fails because of the session
    // and not for lack of reports. The session folder is deliberately never made.
    QDir().mkpath(reports);
    const QString session = fx.path(QStringLiteral("usage-session"));
    QTest::newRow("nothing") << QStringList{"import"} << 2;
    QTest::newRow("one path") << QStringList{"import", session} << 2;
    QTest::newRow("three paths") << QStringList{"import", session, reports, reports} << 2;
    QTest::newRow("unknown option") << QStringList{"import", "--fast", session, reports} << 2;
    QTest::newRow("plain and key file")
        << QStringList{"import", "--plain", "--key-file", "k", session, reports} << 2;
    QTest::newRow("create without name") << QStringList{"import", session, reports, "--create"} << 2;
    QTest::newRow("not a session") << QStringList{"import", session, reports} << 1;
    QTest::newRow("no report directory")
        << QStringList{"import", "--create", "x", session, session + "/none"} << 1;
    // Status 1 and not 2 shows that --create=x was understood as an option with its value, and
    // that the run got as far as looking for the reports.
    QTest::newRow("name joined, no report directory")
        << QStringList{"import", "--create=x", session, session + "/none"} << 1;
    QTest::newRow("days out of range") << QStringList{"sample", "--days=0", reports} << 2;
}

void TestCmdImport::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const CmdImportFixture::Run run = fx.cli(args);
    QCOMPARE(run.code, code);
    // Whatever the reason for the failure, no session may have been started. The rows share one
    // session path, so a session left by one row would also spoil those after it.
    QVERIFY(!QFile::exists(fx.path(QStringLiteral("usage-session/info.dat"))));
}

// Gives the import a folder whose only file is no report. The run must fail, yet still print the
// full block of totals, all zero.
void TestCmdImport::nothingToImportFails()
{
    const QString reports = fx.path(QStringLiteral("junk"));
    QDir().mkpath(reports);
    QFile junk(reports + QStringLiteral("/notes.txt"));
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a report\n") > 0);
    // Closing writes out the buffered text before the other process looks at the folder.
    junk.close();
    const QString session = fx.path(QStringLiteral("empty-session"));
    const CmdImportFixture::Run run =
        fx.cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("E"), session, reports});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.out,
             QStringLiteral("files: 0\ndocuments: 0\ntransactions: 0\nfailed: 0\nskipped: 0\nleft out: 0\n"));
    QVERIFY(run.err.contains(QStringLiteral("No export files found in ") + reports));
    // 0 means a session that exists with no import counted; fullDiskIsRefusedFirst expects -1
    // where the session was never made.
    QCOMPARE(fx.counter(session), 0);
}

// The rows cover a file with no content at all and one of 8192 bytes that are no database.
void TestCmdImport::damagedDatabaseIsRefused_data()
{
    QTest::addColumn<QByteArray>("content"); // what cache.dat holds after the first import
    QTest::newRow("cut to 0 bytes") << QByteArray();
    QTest::newRow("not a database") << QByteArray(8192, 'x');
}

// A session that has had an import is not started anew over a database that is gone empty or
// bad: the import says so and leaves the file as it is.
void TestCmdImport::damagedDatabaseIsRefused()
{
    QFETCH(QByteArray, content);
    const QString reports = fx.sample(QStringLiteral("damaged"), 1, 1);
    // The tag gives each row a fresh session, because the row before has left its own with a
    // damaged database.
    const QString session = fx.path(QStringLiteral("damaged-%1").arg(QTest::currentDataTag()));
    // This import must succeed, as it brings the counter to 1; the refusal tested here is for a
    // session that has had an import.
    QCOMPARE(fx.cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("D"),
                     QStringLiteral("--no-pace"), session, reports})
                 .code,
             0);
    QFile cache(session + QStringLiteral("/cache.dat"));
    // Truncating drops the good database before the new content goes in. For the empty row write()
    // returns 0, which equals the content's size, so the check holds there too.
    QVERIFY(cache.open(QIODevice::WriteOnly | QIODevice::Truncate) && cache.write(content) == content.size());
    cache.close();
    const CmdImportFixture::Run run =
        fx.cli({QStringLiteral("import"), QStringLiteral("--no-pace"), session, reports});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("the session's database is empty or damaged")),
             qPrintable(run.err));
    QVERIFY(cache.open(QIODevice::ReadOnly));
    // Byte for byte the same as what was put there: the refused import has neither repaired nor
    // replaced the file. The counter staying at 1 shows that the run was not counted either.
    QCOMPARE(cache.readAll(), content);
    QCOMPARE(fx.counter(session), 1);
}

// Turns the tables into one text, a line per row with columns joined by bars, so that two sessions
// can be compared as strings. Every select is ordered by keys that come from the reports; without
// a fixed order, equal tables could give different texts.
QString TestCmdImport::content(const QString &session, bool withoutNightReceipt)
{
    // Starts with "and" so that it can be added after "where 1" in the selects on Documents and
    // Transactions. Both join Stores and Documents, whose columns it names. The other selects
    // aren't filtered, so stores, cashiers, items and calendar days must agree in full.
    const QString night = withoutNightReceipt
                              ? QStringLiteral(" and not (str_s_short = '900' and doc_id_chkid = 77)")
                              : QString();
    const QString selects[] = {
        QStringLiteral("select str_s_short, str_s_name from Stores order by 1"),
        QStringLiteral("select chs_n_code, chs_s_name from Cashiers order by 1"),
        QStringLiteral(
            "select str_s_short, doc_id_chkid, chs_n_code, doc_dt_date, doc_dt_time, doc_dt_opentime, "
            "doc_n_type, doc_n_wpid, doc_s_wp, doc_n_quan, doc_n_sum from Documents "
            "join Stores on str_id_strid = doc_id_strid join Cashiers on chs_id_chsid = doc_id_chsid "
            "where 1") +
            night + QStringLiteral(" order by 1, 2"),
        QStringLiteral("select itm_s_mqcode, itm_s_name, itm_s_article, itm_s_barcode from Items order by 1"),
        QStringLiteral(
            "select str_s_short, tas_id_expid, doc_id_chkid, itm_s_mqcode, tas_dt_time, tas_n_hour, "
            "tas_n_type, tas_n_quan, tas_n_price, tas_n_sum, tas_n_price_real, tas_n_sum_real "
            "from Transactions join Stores on str_id_strid = tas_id_strid join Documents on "
            "doc_id_docid = tas_id_docid join Items on itm_id_itmid = tas_id_itmid where 1") +
            night + QStringLiteral(" order by 1, 2"),
        QStringLiteral("select cld_dt_date, cld_n_year, cld_s_month, cld_n_day, cld_s_weekday from Calendar "
                       "order by 1")};
    QString dump;
    for (const QString &select : selects)
        for (const QVariant &row : CmdImportFixture::query(session, select))
            dump += row.toStringList().join(QLatin1Char('|')) + QLatin1Char('\n');
    return dump;
}

// Two months imported one after the other give what the same reports give imported at once,
// but for a receipt opened before midnight at the end of the first month and closed in the
// second: its opening came in an earlier import, so neither it nor its line is taken.
void TestCmdImport::monthByMonthMatchesYearAtOnce()
{
    // 45 days from 1 January 2024 run to 14 February, so both months have files for the two sample
    // stores.
    const QString reports = fx.sample(QStringLiteral("months"), 45, 2);
    QVERIFY(!reports.isEmpty());
    // Puts the three header lines in front of the records. The file is closed when the lambda
    // returns, so its content is on disk before the reports are copied or imported.
    auto write = [&reports](const QString &name, const QByteArray &records) {
        QFile file(reports + QLatin1Char('/') + name);
        return file.open(QIODevice::WriteOnly) && file.write("#\r\n1\r\n0\r\n" + records) > 0;
    };
    // Store 900 opens receipt 77 at 23:58 on 31 January, and this file holds nothing more of it.
    QVERIFY(write(QStringLiteral("900_20240131.txt"),
                  "1;31.01.2024;23:58:00;42;1;77;5|Night;;1;;;0;0;0;;;0;;;;;;;;;;900|Late;;;\r\n"));
    // The next day's file brings the item line and the closing of receipt 77 just after midnight,
    // then receipt 78 complete, from its opening at 9:00 to its closing at 9:02. Receipt 78 shows
    // that the store's other receipts are still taken.
    QVERIFY(write(QStringLiteral("900_20240201.txt"),
                  "2;01.02.2024;0:01:00;11;1;77;5|Night;9001|Bag;1;6,00;1;6,00;0;0;6,00;6,00;0;A-1;1;;;;;;;;"
                  "900|Late;;;\r\n"
                  "3;01.02.2024;0:02:00;55;1;77;5|Night;;1;;1;6,00;0;0;;6,00;0;;;;;;;;;;900|Late;;;\r\n"
                  "4;01.02.2024;9:00:00;42;1;78;5|Night;;1;;;0;0;0;;;0;;;;;;;;;;900|Late;;;\r\n"
                  "5;01.02.2024;9:01:00;11;1;78;5|Night;9002|Box;1;8,00;1;8,00;0;0;8,00;8,00;0;A-2;2;;;;;;;;"
                  "900|Late;;;\r\n"
                  "6;01.02.2024;9:02:00;55;1;78;5|Night;;1;;1;8,00;0;0;;8,00;0;;;;;;;;;;900|Late;;;\r\n"));
    QStringList months;
    for (const QString &month : {QStringLiteral("202401"), QStringLiteral("202402")}) {
        months << fx.path(QStringLiteral("month-") + month);
        QVERIFY(QDir().mkpath(months.last()));
        for (const QString &name :
             QDir(reports).entryList({QLatin1Char('*') + month + QStringLiteral("??.txt")}))
            QVERIFY(QFile::copy(reports + QLatin1Char('/') + name, months.last() + QLatin1Char('/') + name));
    }
    auto import = [this](const QString &session, const QString &folder) {
        return fx
            .cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("M"),
                  QStringLiteral("--no-pace"), session, folder})
            .code;
    };
    const QString once = fx.path(QStringLiteral("months-at-once"));
    const QString stepwise = fx.path(QStringLiteral("months-one-by-one"));
    QCOMPARE(import(once, reports), 0);
    // The order matters: January must go in before February for the opening of receipt 77 to lie
    // in an earlier import.
    for (const QString &month : months)
        QCOMPARE(import(stepwise, month), 0);
    // Shows first that receipt 77 is in the session imported at once. If it were missing there
    // too, the filter would remove nothing and the next comparison would prove less than it seems
    // to.
    QVERIFY(content(once, false) != content(once, true));
    QCOMPARE(content(stepwise, false), content(once, true));
    // Store 900, receipt 78, cashier 5, then the date, the closing time and the opening time:
    // 09:02:00 comes from its record of type 55 and 09:00:00 from that of type 42.
    QVERIFY(content(stepwise, false).contains(QStringLiteral("900|78|5|2024-02-01|09:02:00|09:00:00")));
}

// The two rows differ in what a refusal has to leave behind: no session folder at all, or an
// earlier import untouched.
void TestCmdImport::fullDiskIsRefusedFirst_data()
{
    QTest::addColumn<bool>("existing"); // the session has had an import already
    QTest::newRow("new session") << false;
    QTest::newRow("existing session") << true;
}

// With less free disk than the import will take, the import is refused before anything is
// written, and the message says how much it needs where; with enough it goes ahead.
void TestCmdImport::fullDiskIsRefusedFirst()
{
    QFETCH(bool, existing);
    const QString reports = fx.sample(QStringLiteral("room"), 2, 2);
    const QString session = fx.path(QStringLiteral("room-%1").arg(QTest::currentDataTag()));
    const QStringList args{QStringLiteral("import"),
                           QStringLiteral("--create"),
                           QStringLiteral("R"),
                           QStringLiteral("--no-pace"),
                           session,
                           reports};
    if (existing)
        QCOMPARE(fx.cli(args).code, 0);
    const QDir folder(session);
    // For a new session the folder doesn't exist yet and the list is empty; hidden files are
    // included so that temporary ones would show up as well.
    const QStringList before = folder.entryList(QDir::Files | QDir::Hidden);
    const QString cacheBefore = existing ? fx.tables(session) : QString();
    // The variable sets the free space that the program reckons with, so no disk has to be filled.
    // 100000 bytes divided by 1024 are 97.66 KiB, the figure expected in the message below.
    const CmdImportFixture::Run full = fx.cli(args, {QStringLiteral("MARLEK_TEST_FREE_BYTES=100000")});
    QCOMPARE(full.code, 1);
    QVERIFY2(full.err.contains(QStringLiteral("Import refused: not enough free disk space. ")),
             qPrintable(full.err));
    const QRegularExpression needs(QStringLiteral("needs? about [0-9.]+ MiB free and ha(s|ve) 97.66 KiB"));
    QVERIFY2(needs.match(full.err).hasMatch(), qPrintable(full.err));
    QVERIFY(full.err.contains(QDir::toNativeSeparators(fx.root())));
    // A refused import must not even create the session folder; one that was there before must of
    // course still be there.
    QCOMPARE(QFileInfo::exists(session), existing);
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(fx.counter(session), existing ? 1 : -1);
    if (existing)
        QCOMPARE(fx.tables(session), cacheBefore);
    // About 130 MB for four files of a few hundred kilobytes on one disk: two margins, and their shares.
    const CmdImportFixture::Run room = fx.cli(args, {QStringLiteral("MARLEK_TEST_FREE_BYTES=200000000")});
    QVERIFY2(room.code == 0, qPrintable(room.err));
    // The refused run has not been counted: an existing session goes from 1 to 2, a new one starts
    // at 1.
    QCOMPARE(fx.counter(session), existing ? 2 : 1);
}

#ifdef Q_OS_UNIX
// A report that keeps growing while it loads fails and is named; the other files are kept and
// counted, and the exit status says that not everything went in.
void TestCmdImport::failedFileIsNamed()
{
    const QString reports = fx.sample(QStringLiteral("growing"), 2, 1);
    const QString growing = reports + QStringLiteral("/zz_growing.txt");
    QFile file(growing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray body = "#\r\n1\r\n0\r\n";
    // The many records make the file slow enough to load that bytes can be added while the import
    // is still reading it.
    for (int i = 0; i < 300000; ++i)
        body += "1;05.01.2024;9:00:00;11;1;1;1;1|x;;1;1;1;;;1;1;;;;;;;;;;;7|A;;;\r\n";
    QVERIFY(file.write(body) == body.size());
    // Without the flush, part of the body could still sit in this process's buffer when the import
    // starts.
    file.flush();
    QProcess process;
    process.setWorkingDirectory(fx.root());
    const QString session = fx.path(QStringLiteral("growing-session"));
    process.start(fx.binary(), {QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("G"),
                                QStringLiteral("--no-pace"), session, reports});
    QVERIFY(process.waitForStarted());
    // waitForFinished(5) gives up after 5 ms, so about every 5 ms another byte is added and
    // flushed, until the import ends. The file stays open for this the whole time.
    while (!process.waitForFinished(5))
        QVERIFY(file.write("x") == 1 && file.flush());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("marlek-cli import: failed: zz_growing.txt")), qPrintable(err));
    QVERIFY(
        err.contains(QStringLiteral("1 file(s) failed to load and are not in the session: zz_growing.txt")));
    QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("\nfailed: 1\n")));
    // The import counts although one file failed. Only the two sample files have a statistics row;
    // the failed one has none.
    QCOMPARE(fx.counter(session), 1);
    QCOMPARE(fx.query(session, QStringLiteral("select count(*) from SrvImport")), QVariantList{"2"});
}

// Two importers on one session: the second says so and changes nothing. The second waits three
// seconds for the first; the first, paced two seconds a file, imports five files, so it still
// runs when the second gives up, however slowly the second starts on a busy machine.
void TestCmdImport::secondImporterIsRefused()
{
    const QString reports = fx.sample(QStringLiteral("locked"), 5, 1);
    const QString session = fx.path(QStringLiteral("locked-session"));
    QProcess first;
    first.setWorkingDirectory(fx.root());
    // Started without --no-pace, unlike most other imports here, because the pace is what keeps it
    // running long enough.
    first.start(fx.binary(), {QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("L"),
                              session, reports});
    QVERIFY(first.waitForStarted());
    // Waits until the first import really holds the session. Starting the second at once could let
    // it take the lock first, and the roles would be swapped.
    QTRY_VERIFY(QFile::exists(session + QStringLiteral("/import.lock")));
    const CmdImportFixture::Run second = fx.cli({QStringLiteral("import"), session, reports});
    QCOMPARE(second.code, 1);
    QVERIFY(second.err.contains(QStringLiteral("The session is being imported by another program.")));
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(fx.counter(session), 1);
    QVERIFY(!QFile::exists(session + QStringLiteral("/import.lock")));

    // An importer killed while it created its lock leaves the file empty: it does not lock forever,
    // whether it was killed a while ago or just before the next import starts.
    int imports = 1;
    for (const int ageSeconds : {5, 0}) {
        QFile torn(session + QStringLiteral("/import.lock"));
        QVERIFY(torn.open(QIODevice::WriteOnly));
        torn.close();
        // setFileTime() needs an open file, and ReadWrite opens this one without changing it, so
        // it stays empty and only its age is set.
        QVERIFY(torn.open(QIODevice::ReadWrite));
        QVERIFY(torn.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
        torn.close();
        const CmdImportFixture::Run after = fx.cli({QStringLiteral("import"), session, reports});
        QVERIFY2(after.code == 0, qPrintable(QStringLiteral("%1 s old: %2").arg(ageSeconds).arg(after.err)));
        // The counter goes to 2 and then 3: both imports ran in full, though their reports were
        // already in the session.
        QCOMPARE(fx.counter(session), ++imports);
    }
}
// A session folder where no file can be made (here a full disk, as a file-size limit): the import
// says that, with the file and the reason, not that another program is importing.
void TestCmdImport::lockThatCannotBeMadeSaysWhy()
{
    const QString reports = fx.sample(QStringLiteral("nolock"), 1, 1);
    const QString session = fx.path(QStringLiteral("nolock-session"));
    // The session is made while files can still be written, so the refusal below can come only
    // from the lock and not from creating a session.
    QCOMPARE(
        fx.cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("N"), session, reports})
            .code,
        0);
    CmdImportFixture::Run full;
    {
        // The inner block confines the limit to this one run; the result is declared outside it so
        // that it can be checked afterwards.
        FileSizeLimit limit(0);
        full = fx.cli({QStringLiteral("import"), session, reports});
    }
    QCOMPARE(full.code, 1);
    QVERIFY2(
        full.err.contains(QStringLiteral("The import could not start: can't write %1/import.lock: File too "
                                         "large. Check that the session folder is writable")
                              .arg(session)),
        qPrintable(full.err));
    QVERIFY(!full.err.contains(QStringLiteral("another program")));
    QCOMPARE(fx.counter(session), 1);
    // No lock file is left over, nor a hidden or temporary one with "lock" in its name.
    QCOMPARE(QDir(session).entryList({QStringLiteral("*lock*")}, QDir::Files | QDir::Hidden), QStringList());
}
#endif

// Runs one import under a Russian locale given through the environment and checks that month and
// weekday names in Calendar are Russian. One store and one day give exactly one calendar row.
void TestCmdImport::calendarUsesSystemLanguage()
{
    const QString reports = fx.sample(QStringLiteral("russian"), 1, 1);
    const QString session = fx.path(QStringLiteral("russian-session"));
    const CmdImportFixture::Run run =
        fx.cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("R"), session, reports},
               {QStringLiteral("LC_ALL=ru_RU.UTF-8"), QStringLiteral("LANG=ru_RU.UTF-8")});
    QCOMPARE(run.code, 0);
    const QVariantList names =
        fx.query(session, QStringLiteral("select cld_s_month, cld_s_weekday from Calendar"));
    QCOMPARE(names.size(), 1);
    for (const QVariant &name : names.first().toList()) {
        // The query hands the text over with each byte as one character. toLatin1() gives the
        // bytes back, and these are then read as UTF-8; without this step the Cyrillic letters
        // would not match.
        const QString text = QString::fromUtf8(name.toString().toLatin1());
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^[а-яё]+$"))), qPrintable(text));
    }
}

#ifdef Q_OS_UNIX
// Ctrl-C during a paced import: the current file is rolled back, the session is closed cleanly,
// nothing is counted.
void TestCmdImport::interruptCancelsCleanly()
{
    const QString reports = fx.sample(QStringLiteral("interrupt"), 3, 2);
    const QString session = fx.path(QStringLiteral("interrupt-session"));
    QProcess process;
    process.setWorkingDirectory(fx.root());
    process.start(fx.binary(), {QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("I"),
                                session, reports});
    QVERIFY(process.waitForStarted());
    // Long enough for the import to be under way, and well short of the time that six paced files
    // need.
    QTest::qSleep(2500);
    ::kill(pid_t(process.processId()), SIGINT);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(process.waitForFinished(10000));
    // The import must stop soon after the signal and not work through the files that remain.
    QVERIFY(timer.elapsed() < 3000);
    // A process ended by the signal itself would count as crashed. A normal exit with status 1
    // shows that the program caught the signal and finished in its own way.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("cancelled")));
    QCOMPARE(fx.counter(session), 0);
    QCOMPARE(fx.query(session, QStringLiteral("pragma integrity_check"), true), QVariantList{"ok"});
    QCOMPARE(fx.query(session, QStringLiteral("select count(*) from Documents")), QVariantList{"0"});
}

// A Ctrl-C while the import waits for its session (another import holds it) is not lost when the
// import then prepares the session.
void TestCmdImport::interruptWhileWaitingCancels()
{
    const QString first = fx.sample(QStringLiteral("waiting-a"), 1, 1);
    const QString reports = fx.sample(QStringLiteral("waiting-b"), 3, 2, 2);
    const QString session = fx.path(QStringLiteral("waiting-session"));
    const CmdImportFixture::Run created =
        fx.cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("W"),
                QStringLiteral("--no-pace"), session, first});
    QVERIFY2(created.code == 0, qPrintable(created.err));
    // The test itself plays the other importer by holding the session's lock file, so the import
    // started below has to wait.
    QLockFile held(session + QStringLiteral("/import.lock"));
    QVERIFY(held.lock());
    QProcess process;
    process.setWorkingDirectory(fx.root());
    process.start(fx.binary(), {QStringLiteral("import"), session, reports});
    QVERIFY(process.waitForStarted());
    // Must stay below the three seconds an import waits for the lock; otherwise it would give up
    // by itself and the signal would test nothing.
    QTest::qSleep(1200);
    ::kill(pid_t(process.processId()), SIGINT);
    // Released only after the signal, so that the import gets the session and goes on to prepare
    // it with the cancellation already pending.
    held.unlock();
    // Six paced files would take over ten seconds.
    QVERIFY(process.waitForFinished(8000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("cancelled")));
    // Still 1 from the import that created the session; the cancelled one adds nothing to the
    // counter.
    QCOMPARE(fx.counter(session), 1);
}
#endif

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCmdImport)
#include "tst_cmdimport.moc"
