// marlek-cli sample and import, run as separate processes the way scripts and the demo use them.
#include "base/csettings.h"
#include "db/csqlitedb.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

class TestCmdImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sampleIsDeterministic();
    void sampleLooksLikeAnExport();
    void importCreatesAndSecondImportAddsNothing();
    void usage_data();
    void usage();
    void nothingToImportFails();
    void calendarUsesSystemLanguage();
#ifdef MARLEK_YEAR_TEST
    void yearOfFiveStores();
#endif
#ifdef Q_OS_UNIX
    void interruptCancelsCleanly();
    void killedImportRecovers();
#endif

private:
    struct Run {
        int code = -1;
        QString out, err;
    };
    Run cli(const QStringList &args, const QStringList &env = {});
    QString sample(const QString &name, int days, int stores, int seed = 1);
    static QVariantList query(const QString &session, const QString &sql, bool writable = false);
    static QString tables(const QString &session);
    static int counter(const QString &session);

    QString binary;
    QTemporaryDir dir;
};

void TestCmdImport::initTestCase()
{
    binary = qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli");
    QVERIFY2(QFile::exists(binary), qPrintable(binary));
    QVERIFY(dir.isValid());
}

TestCmdImport::Run TestCmdImport::cli(const QStringList &args, const QStringList &env)
{
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : env)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.start(binary, args);
    Run run;
    if (!process.waitForFinished(600000))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString TestCmdImport::sample(const QString &name, int days, int stores, int seed)
{
    const QString path = dir.filePath(name);
    const Run run = cli({QStringLiteral("sample"), path, QStringLiteral("--days"), QString::number(days),
                         QStringLiteral("--stores"), QString::number(stores), QStringLiteral("--seed"),
                         QString::number(seed)});
    return run.code == 0 && run.out == QStringLiteral("files: %1\n").arg(days * stores) ? path : QString();
}

QVariantList TestCmdImport::query(const QString &session, const QString &sql, bool writable)
{
    CSqliteDB db;
    QVariantList rows;
    if (db.Open(session + QStringLiteral("/cache.dat"), CSettings::sessionKeyText(), !writable, false))
        db.ExecStmt(sql, &rows);
    return rows;
}

// The analytic tables without the import timestamps, which differ from run to run.
QString TestCmdImport::tables(const QString &session)
{
    const char *const selects[] = {
        "select str_id_strid, str_s_name, str_s_short from Stores order by 1",
        "select chs_id_chsid, chs_n_code, chs_s_name from Cashiers order by 1",
        "select doc_id_docid, doc_id_strid, doc_id_chkid, doc_id_chsid, doc_dt_date, doc_dt_time, "
        "doc_dt_opentime, "
        "doc_n_type, doc_n_wpid, doc_s_wp, doc_n_quan, doc_n_sum from Documents order by 1",
        "select itm_id_itmid, itm_s_mqcode, itm_s_name, itm_s_article, itm_s_barcode from Items order by 1",
        "select tas_id_tasid, tas_id_docid, tas_id_strid, tas_id_itmid, tas_id_expid, tas_dt_time, "
        "tas_n_hour, "
        "tas_n_type, tas_n_quan, tas_n_price, tas_n_sum, tas_n_price_real, tas_n_sum_real from Transactions "
        "order by 1",
        "select * from Calendar order by 1"};
    QString dump;
    for (const char *select : selects)
        for (const QVariant &row : query(session, QLatin1String(select)))
            dump += row.toStringList().join(QLatin1Char('|')) + QLatin1Char('\n');
    return dump;
}

int TestCmdImport::counter(const QString &session)
{
    QFile file(session + QStringLiteral("/info.dat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<importcounter>(\\d+)</importcounter>"))
            .match(QString::fromUtf8(file.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void TestCmdImport::sampleIsDeterministic()
{
    const QString a = sample(QStringLiteral("seed7a"), 2, 2, 7),
                  b = sample(QStringLiteral("seed7b"), 2, 2, 7);
    const QString c = sample(QStringLiteral("seed8"), 2, 2, 8);
    QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
    const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
    QCOMPARE(names,
             (QStringList{"101_20240101.txt", "101_20240102.txt", "102_20240101.txt", "102_20240102.txt"}));
    bool differs = false;
    for (const QString &name : names) {
        QFile fa(a + QLatin1Char('/') + name), fb(b + QLatin1Char('/') + name),
            fc(c + QLatin1Char('/') + name);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fc.open(QIODevice::ReadOnly));
        const QByteArray bytes = fa.readAll();
        QCOMPARE(bytes, fb.readAll());
        differs = differs || bytes != fc.readAll();
    }
    QVERIFY(differs);
    QCOMPARE(cli({QStringLiteral("sample"), a, QStringLiteral("--days"), QStringLiteral("x")}).code, 2);
    QCOMPARE(cli({QStringLiteral("sample")}).code, 2);
}

void TestCmdImport::sampleLooksLikeAnExport()
{
    const QString path = sample(QStringLiteral("look"), 7, 2);
    QVERIFY(!path.isEmpty());
    QMap<int, int> types;
    QSet<QString> cashiers, tills;
    for (const QString &name : QDir(path).entryList(QDir::Files)) {
        QFile file(path + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("#\r\n"));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        const QStringList lines =
            QTextCodec::codecForName("Windows-1251")->toUnicode(bytes).split(QStringLiteral("\r\n"));
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char(';'));
            if (f.size() != 30)
                continue;
            ++types[f.at(3).toInt()];
            cashiers << f.at(26) + f.at(6);
            tills << f.at(26) + f.at(4);
            if (f.at(3) == QLatin1String("55"))
                QVERIFY2(f.at(26).contains(QRegularExpression(QStringLiteral("^\\d+\\|[А-Яа-яЁё ]+"))),
                         qPrintable(f.at(26)));
        }
    }
    QVERIFY(types.value(42) > 500);
    QCOMPARE(types.value(55), types.value(42));
    QVERIFY(types.value(11) > 2 * types.value(55));
    QVERIFY(types.value(12) > 0);
    QVERIFY(tills.size() >= 4);
    QVERIFY(cashiers.size() >= 6);
}

void TestCmdImport::importCreatesAndSecondImportAddsNothing()
{
    const QString reports = sample(QStringLiteral("twice"), 3, 2);
    const QString session = dir.filePath(QStringLiteral("store/00000"));
    const QStringList args{QStringLiteral("import"),
                           QStringLiteral("--create"),
                           QStringLiteral("Demo"),
                           QStringLiteral("--no-pace"),
                           session,
                           reports};
    const Run first = cli(args);
    QCOMPARE(first.code, 0);
    const QRegularExpressionMatch totals =
        QRegularExpression(QStringLiteral("^files: 6\ndocuments: (\\d+)\ntransactions: (\\d+)\n$"))
            .match(first.out);
    QVERIFY2(totals.hasMatch(), qPrintable(first.out));
    QVERIFY(totals.captured(1).toInt() > 300);
    QVERIFY(totals.captured(2).toInt() > 3 * totals.captured(1).toInt());
    QCOMPARE(counter(session), 1);
    QFile info(session + QStringLiteral("/info.dat"));
    QVERIFY(info.open(QIODevice::ReadOnly) && info.readAll().contains("<name>Demo</name>"));
    QFile database(session + QStringLiteral("/cache.dat"));
    QVERIFY(database.open(QIODevice::ReadOnly) && !database.read(16).startsWith("SQLite format 3"));
    QVERIFY(first.err.contains(QStringLiteral("100% - Post-import done.")));
    const QString before = tables(session);

    QTest::qSleep(1100); // a file's statistics row is keyed by its start second and name
    const Run second = cli(args);
    QCOMPARE(second.code, 0);
    QCOMPARE(second.out, first.out);
    QCOMPARE(tables(session), before);
    QCOMPARE(counter(session), 2);
    QCOMPARE(query(session, QStringLiteral("select count(*) from SrvImport")), QVariantList{"12"});
}

void TestCmdImport::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    const QString reports = dir.filePath(QStringLiteral("usage-reports"));
    QDir().mkpath(reports);
    const QString session = dir.filePath(QStringLiteral("usage-session"));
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
}

void TestCmdImport::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    const Run run = cli(args);
    QCOMPARE(run.code, code);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("usage-session/info.dat"))));
}

void TestCmdImport::nothingToImportFails()
{
    const QString reports = dir.filePath(QStringLiteral("junk"));
    QDir().mkpath(reports);
    QFile junk(reports + QStringLiteral("/notes.txt"));
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a report\n") > 0);
    junk.close();
    const QString session = dir.filePath(QStringLiteral("empty-session"));
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("E"), session, reports});
    QCOMPARE(run.code, 1);
    QCOMPARE(run.out, QStringLiteral("files: 0\ndocuments: 0\ntransactions: 0\n"));
    QCOMPARE(counter(session), 0);
}

void TestCmdImport::calendarUsesSystemLanguage()
{
    const QString reports = sample(QStringLiteral("russian"), 1, 1);
    const QString session = dir.filePath(QStringLiteral("russian-session"));
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("R"), session, reports},
            {QStringLiteral("LC_ALL=ru_RU.UTF-8"), QStringLiteral("LANG=ru_RU.UTF-8")});
    QCOMPARE(run.code, 0);
    const QVariantList names =
        query(session, QStringLiteral("select cld_s_month, cld_s_weekday from Calendar"));
    QCOMPARE(names.size(), 1);
    for (const QVariant &name : names.first().toList()) {
        const QString text = QString::fromUtf8(name.toString().toLatin1());
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^[а-яё]+$"))), qPrintable(text));
    }
}

#ifdef MARLEK_YEAR_TEST
// A year of five stores end to end, and the stories the sample is meant to tell.
void TestCmdImport::yearOfFiveStores()
{
    const QString reports = sample(QStringLiteral("year"), 366, 5);
    QVERIFY(!reports.isEmpty());
    const QString session = dir.filePath(QStringLiteral("year-session"));
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("Year"),
                         QStringLiteral("--no-pace"), session, reports});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QStringLiteral("files: 1830\n")), qPrintable(run.out));
    auto number = [&](const char *sql) { return query(session, QString::fromUtf8(sql)).value(0).toDouble(); };
    QCOMPARE(number("select count(*) from Stores"), 5.0);
    QCOMPARE(number("select count(*) from Calendar"), 366.0);
    QVERIFY(number("select count(*) from Documents") > 150000);
    QVERIFY(number("select count(*) from Transactions where tas_n_type = 12") > 1000);
    // Fridays are busier than Tuesdays, the evening than the early afternoon.
    QVERIFY(
        number("select sum(strftime('%w', doc_dt_date) = '5') * 1.0 / sum(strftime('%w', doc_dt_date) = '2') "
               "as r from Documents") > 1.2);
    QVERIFY(number("select sum(tas_n_hour = 18) * 1.0 / sum(tas_n_hour = 14) as r from Transactions") > 1.5);
    // Ice cream in July, tangerines in December.
    QCOMPARE(
        number(
            "select sum(substr(doc_dt_date, 6, 2) = '07') > 3 * sum(substr(doc_dt_date, 6, 2) = '01') as r "
            "from Transactions join Documents on doc_id_docid = tas_id_docid join Items on itm_id_itmid = "
            "tas_id_itmid where itm_s_name like 'Мороженое%'"),
        1.0);
    QCOMPARE(
        number(
            "select sum(substr(doc_dt_date, 6, 2) = '12') > 3 * sum(substr(doc_dt_date, 6, 2) = '06') as r "
            "from Transactions join Documents on doc_id_docid = tas_id_docid join Items on itm_id_itmid = "
            "tas_id_itmid where itm_s_name like 'Мандарины%'"),
        1.0);
}
#endif

#ifdef Q_OS_UNIX
// Ctrl-C during a paced import: the current file is rolled back, the session is closed cleanly,
// nothing is counted.
void TestCmdImport::interruptCancelsCleanly()
{
    const QString reports = sample(QStringLiteral("interrupt"), 3, 2);
    const QString session = dir.filePath(QStringLiteral("interrupt-session"));
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(binary, {QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("I"), session,
                           reports});
    QVERIFY(process.waitForStarted());
    QTest::qSleep(2500);
    ::kill(pid_t(process.processId()), SIGINT);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(process.waitForFinished(10000));
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("cancelled")));
    QCOMPARE(counter(session), 0);
    QCOMPARE(query(session, QStringLiteral("pragma integrity_check")), QVariantList{"ok"});
    QCOMPARE(query(session, QStringLiteral("select count(*) from Documents")), QVariantList{"0"});
}

// SIGKILL at random moments of an import into an encrypted session: the session must stay sound
// and a full import afterwards must give what an uninterrupted import gives.
void TestCmdImport::killedImportRecovers()
{
    const QString reports = sample(QStringLiteral("kill"), 8, 3);
    const QString reference = dir.filePath(QStringLiteral("kill-reference"));
    auto importInto = [&](const QString &session) {
        return QStringList{QStringLiteral("import"),
                           QStringLiteral("--create"),
                           QStringLiteral("K"),
                           QStringLiteral("--no-pace"),
                           session,
                           reports};
    };
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(cli(importInto(reference)).code, 0);
    const qint64 full = timer.elapsed();
    const QString expected = tables(reference);
    QVERIFY(expected.count(QLatin1Char('\n')) > 1000);

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u, full import %lld ms", seed, full);
    QRandomGenerator random(seed);
    for (int trial = 0; trial < 30; ++trial) {
        const QString session = dir.filePath(QStringLiteral("kill-%1").arg(trial));
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(binary, importInto(session));
        QVERIFY(process.waitForStarted());
        QTest::qSleep(1 + int(random.bounded(quint32(full * 11 / 10)))); // the test library refuses 0
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        // A read-write connection rolls back what the killed one left in its journal.
        if (QFileInfo(session + QStringLiteral("/cache.dat")).size() > 0)
            QCOMPARE(query(session, QStringLiteral("pragma integrity_check"), true), QVariantList{"ok"});
        QCOMPARE(cli(importInto(session)).code, 0);
        QCOMPARE(query(session, QStringLiteral("pragma integrity_check")), QVariantList{"ok"});
        QVERIFY2(tables(session) == expected, qPrintable(QStringLiteral("trial %1").arg(trial)));
    }
}
#endif

QTEST_GUILESS_MAIN(TestCmdImport)
#include "tst_cmdimport.moc"
