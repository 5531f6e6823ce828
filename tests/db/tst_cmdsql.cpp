#include "base/product.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

// Runs "marlek-cli sql" as a user would and checks its output, exit code and what it left behind.
class tst_CmdSql : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void keyFileNeverLeaks();
    void readOnlyRunIsBounded_data();
    void readOnlyRunIsBounded();

private:
    struct Outcome {
        int exit;
        QByteArray out;
        QByteArray err;
    };
    Outcome sql(const QTemporaryDir &dir, const QStringList &args);
};

tst_CmdSql::Outcome tst_CmdSql::sql(const QTemporaryDir &dir, const QStringList &args)
{
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"),
              QStringList{QStringLiteral("sql")} + args);
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit)
        return {-1, QByteArray(), cli.readAllStandardError()};
    return {cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError()};
}

void tst_CmdSql::run_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("afterwards");

    const QString table = QStringLiteral("create table t(a)");
    const QString count = QStringLiteral("0\n");
    QTest::newRow("example") << QString()
                             << QStringList{"--plain", "--write", "x.db",
                                            "create table t(a_n_b, s); insert into t values (1.5,'абв'); "
                                            "select * from t"}
                             << 0 << QByteArray("1.5\t\xd0\xb0\xd0\xb1\xd0\xb2\n") << QString() << QString();
    QTest::newRow("rows, NULL, doubles")
        << table
        << QStringList{"--plain", "x.db",
                       "select 1 as a, NULL as b, 0.1 as c_n_d, 1e20 as e_n_f "
                       "union all select 'ж', '', NULL, 3; select 7"}
        << 0 << QByteArray("1\t\t0.1\t1e+20\n\xd0\xb6\t\t0\t3\n7\n") << QString() << QString();
    // A text in a column whose name holds "_n_" reads as 0 unless printed as stored.
    QTest::newRow("header, number column")
        << table << QStringList{"--plain", "--header", "x.db", "select 'A-17' as code_n_x, 2.50 as v_n_y"}
        << 0 << QByteArray("code_n_x\tv_n_y\n0\t2.5\n") << QString() << QString();
    QTest::newRow("csv, raw")
        << table
        << QStringList{"--plain", "--csv",
                       "--raw",   "--header",
                       "x.db",    "select 'A-17' as code_n_x, 'a,\"b\"' as s union all select 'x', 'y'"}
        << 0 << QByteArray("code_n_x,s\r\nA-17,\"a,\"\"b\"\"\"\r\nx,y\r\n") << QString() << QString();
    QTest::newRow("read-only by default")
        << table << QStringList{"--plain", "x.db", "insert into t values (1)"} << 1 << QByteArray()
        << "marlek-cli sql: not authorized: without --write only reading statements on the database's own "
           "tables run (see marlek-cli sql --help)\n"
        << count;
    QTest::newRow("failed script leaves nothing")
        << table
        << QStringList{"--plain", "--write", "x.db", "insert into t values (1); insert into nope values (2)"}
        << 1 << QByteArray() << "marlek-cli sql: no such table: nope\n"
        << count;
    QTest::newRow("script with its own transaction")
        << table
        << QStringList{"--plain", "--write", "x.db",
                       "begin; insert into t values (1); commit; select count(*) from t"}
        << 0 << QByteArray("1\n") << QString() << QStringLiteral("1\n");
    QTest::newRow("semicolons inside a trigger")
        << table
        << QStringList{"--plain", "--write", "x.db",
                       "create table u(b); create trigger r after insert on t begin insert into u values "
                       "(';'); "
                       "end; insert into t values (1); select * from u"}
        << 0 << QByteArray(";\n") << QString() << QStringLiteral("1\n");
    QTest::newRow("syntax error") << table << QStringList{"--plain", "x.db", "selec 1"} << 1 << QByteArray()
                                  << "marlek-cli sql: near \"selec\": syntax error\n"
                                  << count;
    QTest::newRow("wrong argument count")
        << table << QStringList{"--plain", "x.db", "select leftstr('a')"} << 1 << QByteArray()
        << "marlek-cli sql: wrong number of arguments to function leftstr()\n"
        << count;
    QTest::newRow("function error") << table << QStringList{"--plain", "x.db", "select padl('a', -1)"} << 1
                                    << QByteArray() << "marlek-cli sql: domain error\n"
                                    << count;
    QTest::newRow("missing file is not created")
        << QString() << QStringList{"--plain", "x.db", "select 1"} << 1 << QByteArray()
        << "marlek-cli sql: can't open x.db: no such file\n"
        << QString();
    QTest::newRow("--write creates the file") << QString() << QStringList{"--write", "--plain", "x.db", table}
                                              << 0 << QByteArray() << QString() << count;
    QTest::newRow("no statements") << QString() << QStringList{"--plain", "x.db"} << 2 << QByteArray()
                                   << "expected DBFILE and STATEMENTS" << QString();
    QTest::newRow("unknown option") << QString() << QStringList{"--plain", "--wirte", "x.db", "select 1"} << 2
                                    << QByteArray() << "unknown option --wirte" << QString();
    QTest::newRow("both key options")
        << QString() << QStringList{"--plain", "--key-file", "k", "x.db", "select 1"} << 2 << QByteArray()
        << "exclude each other" << QString();
}

void tst_CmdSql::run()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    QFETCH(QString, afterwards);
    QTemporaryDir dir;
    if (!setup.isEmpty())
        QCOMPARE(sql(dir, {"--plain", "--write", "x.db", setup}).exit, 0);

    const Outcome outcome = sql(dir, args);
    QCOMPARE(outcome.exit, exit);
    QCOMPARE(outcome.out, out);
    if (err.isEmpty())
        QCOMPARE(outcome.err, QByteArray());
    else if (exit == 2)
        QVERIFY2(outcome.err.contains(err.toUtf8()) && outcome.err.contains("usage: marlek-cli sql"),
                 outcome.err.constData());
    else
        QCOMPARE(QString::fromUtf8(outcome.err), err);

    if (afterwards.isEmpty())
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("x.db"))), !setup.isEmpty() || exit == 0);
    else
        QCOMPARE(sql(dir, {"--plain", "x.db", "select count(*) from t"}).out, afterwards.toUtf8());
}

// A keyed file either opens with its key only, or the command fails; the key is never shown.
void tst_CmdSql::keyFileNeverLeaks()
{
    QTemporaryDir dir;
    QFile keyFile(dir.filePath(QStringLiteral("key.txt")));
    QVERIFY(keyFile.open(QIODevice::WriteOnly));
    keyFile.write("Ключ-4711-secret\r\n");
    keyFile.close();
    const QStringList keyed = {"--key-file", keyFile.fileName(), "--write", "k.db"};

    const Outcome created =
        sql(dir, keyed + QStringList{"create table t(a); insert into t values (42); select a from t"});
    QFile log(dir.filePath(QStringLiteral("debug.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    for (const QByteArray &text : {created.out, created.err, logged})
        QVERIFY2(!text.contains("secret") && !text.contains("4711"), text.constData());
    if (created.exit != 0) {
        QCOMPARE(created.exit, 1);
        QCOMPARE(created.err, QByteArray("marlek-cli sql: can't open k.db\n"));
        return;
    }
    QCOMPARE(created.out, QByteArray("42\n"));
    QCOMPARE(sql(dir, {"--key-file", keyFile.fileName(), "k.db", "select a from t"}).out, QByteArray("42\n"));
    QCOMPARE(sql(dir, {"--plain", "k.db", "select a from t"}).exit, 1);
}

void tst_CmdSql::readOnlyRunIsBounded_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("bound");
    QTest::newRow("one huge value") << "select length(randomblob(1000000000))" << 600
                                    << "string or blob too big (a value may take 4 MB";
    QTest::newRow("millions of rows")
        << "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000000) select x from c"
        << 600 << "its answer has more than 250000 rows";
    QTest::newRow("a join without end") << "select count(*) from t a, t b, t c, t d" << 1
                                        << "it ran longer than 1 s (the stmtTimeLimit setting)";
}

// Each statement took gigabytes, or ran for ever, before the read-only run was bounded.
void tst_CmdSql::readOnlyRunIsBounded()
{
    QFETCH(QString, stmt);
    QFETCH(int, seconds);
    QFETCH(QString, bound);
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application))
        .setValue(QStringLiteral("stmtTimeLimit"), seconds);
    QTemporaryDir dir;
    QCOMPARE(sql(dir, {"--plain", "--write", "x.db",
                       "create table t(a); with recursive c(x) as (select 1 union all select x + 1 from c "
                       "where x < 1000) insert into t select x from c"})
                 .exit,
             0);
    const Outcome outcome = sql(dir, {"--plain", "x.db", stmt});
    QCOMPARE(outcome.exit, 1);
    QVERIFY2(outcome.err.contains(QByteArray("the question was too large: ") + bound.toUtf8()),
             outcome.err.constData());
    rusage children{};
    QCOMPARE(getrusage(RUSAGE_CHILDREN, &children), 0);
    QVERIFY2(children.ru_maxrss < 512 * 1024, qPrintable(QString::number(children.ru_maxrss / 1024) + " MB"));
}

QTEST_GUILESS_MAIN(tst_CmdSql)
#include "tst_cmdsql.moc"
