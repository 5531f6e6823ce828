// The server connection: rows in the shape the SQLite wrapper gives for the same statements,
// failures as one warning line, the reading mode, cancelling from another thread and raw copy-in.
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "tests/db/pg/pgtestrows.h"
#include "tests/support/ctestpgcluster.h"
#include "tests/support/testlog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

class TstCPgDB : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsAsOnSqlite_data();
    void rowsAsOnSqlite();
    void failuresLogOneWarning();
    void openFailsWithoutPassword();
    void opensByServiceName();
    void readOnlyMode();
    void cancelStopsRunningStatement();
    void cancelWhileIdleRearms();
    void copyIn();

private:
    CTestPgCluster cluster;
    QTemporaryDir dir;
    CSqliteDB sqlite;
    CPgDB db;
};

void TstCPgDB::initTestCase()
{
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    QVERIFY(db.Open(cluster.Conninfo()));
    const QString path = dir.filePath(QStringLiteral("same.db"));
    QVERIFY(CSqliteDB::Create(path) && sqlite.Open(path, QString(), false, false));
}

// Statements both servers run alike; the rows must be the same variants, types included.
void TstCPgDB::rowsAsOnSqlite_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::newRow("two plain columns") << "select 1, 'x'";
    QTest::newRow("number column") << "select 1 as a_n_b";
    QTest::newRow("marker first stays text") << "select 1 as \"_n_x\"";
    QTest::newRow("later marker after a first one") << "select 7 as \"_n_a_n_b\"";
    QTest::newRow("null text and number") << "select null as a, null as a_n_b";
    QTest::newRow("cyrillic one byte per character") << "select 'Привет' as itm_s_name";
    QTest::newRow("text in a number column") << "select 'abc' as x_n_y, '12.5' as z_n_w";
    QTest::newRow("decimals") << "select 2.5 as v_n_w, 0.1 + 0.2 as s_n_sum, -19.99 as r_n_ret";
    QTest::newRow("several rows") << "select 'A' union all select 'Б' union all select ''";
    QTest::newRow("statement without rows") << "select 1 where 1 = 0";
    QTest::newRow("rows of every statement of a script") << "select 1 as a_n_; select 'x', 'y'";
}

void TstCPgDB::rowsAsOnSqlite()
{
    QFETCH(QString, stmt);
    QVariantList expected, rows;
    QVERIFY(sqlite.ExecStmt(stmt, &expected));
    QVERIFY(db.ExecStmt(stmt, &rows));
    const QString difference = rowsDiffer(rows, expected, 0.0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TstCPgDB::failuresLogOneWarning()
{
    TestLog log;
    QVariantList rows{QStringLiteral("stale")};
    QVERIFY(!db.ExecStmt(QStringLiteral("select 1; selec 2"), &rows));
    QVERIFY(rows.isEmpty());
    QCOMPARE(db.LastErrorCode(), QByteArray("42601"));
    QCOMPARE(
        log.count(QStringLiteral("::ExecStmt(): error( 42601 ) - \"syntax error"), QStringLiteral("Warning")),
        1);
    QCOMPARE(log.count(QString(), QStringLiteral("Warning")), 1);
    // The failed script left the connection ready for the next statement.
    QCOMPARE(rowsOf(db, QStringLiteral("select 3 as a_n_b")), QVariantList{3.0});
    // A failing statement in a script stops it, and the script's earlier statements go with it.
    QVERIFY(db.ExecStmt(QStringLiteral("create table kept (k_n_v double precision)")));
    QVERIFY(!db.ExecStmt(QStringLiteral("insert into kept values (1); insert into missing values (2)")));
    QCOMPARE(db.LastErrorCode(), QByteArray("42P01"));
    QCOMPARE(rowsOf(db, QStringLiteral("select count(*) from kept")), QVariantList{QStringLiteral("0")});
}

void TstCPgDB::openFailsWithoutPassword()
{
    const QString secret = CTestPgCluster::NewPassword();
    const QString conninfo = QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=postgres password=%3")
                                 .arg(cluster.Port())
                                 .arg(CTestPgCluster::AdminUser(), secret);
    TestLog log;
    CPgDB wrong;
    QVERIFY(!wrong.Open(conninfo));
    QVERIFY(!wrong.IsOpen());
    QVERIFY(wrong.LastError().contains(QStringLiteral("password authentication failed")));
    QCOMPARE(log.count(QStringLiteral("::Open(): error( client ) -"), QStringLiteral("Warning")), 1);
    QVERIFY(log.count(QStringLiteral("user=") + CTestPgCluster::AdminUser()) > 0);
    QCOMPARE(log.count(secret), 0);
    QVERIFY(!CPgDB::DisplayConninfo(conninfo).contains(secret));
    QVERIFY(!wrong.Open(QStringLiteral("host='unclosed")));
    QVERIFY(wrong.LastError().contains(QStringLiteral("unterminated quoted string")));
}

// A service file names the server; the connection string's own settings, sslmode among them, go
// with the name.
void TstCPgDB::opensByServiceName()
{
    const QString services = dir.filePath(QStringLiteral("pg_service.conf"));
    QFile file(services);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        QStringLiteral("[marlek_shared]\nhost=127.0.0.1\nport=%1\nuser=%2\ndbname=postgres\npassfile=%3\n")
            .arg(cluster.Port())
            .arg(CTestPgCluster::AdminUser(), cluster.PassFile())
            .toUtf8());
    file.close();
    qputenv("PGSERVICEFILE", QFile::encodeName(services));
    CPgDB named;
    QVERIFY(named.Open(QStringLiteral("service=marlek_shared sslmode=disable application_name=named")));
    QCOMPARE(rowsOf(named, QStringLiteral("select current_user, current_setting('application_name')")),
             QVariantList{QVariant(QVariantList{CTestPgCluster::AdminUser(), QStringLiteral("named")})});
    // The throwaway cluster has no certificate: a connection that requires one is refused.
    QVERIFY(!named.Open(QStringLiteral("service=marlek_shared sslmode=require")));
    QVERIFY2(named.LastError().contains(QStringLiteral("SSL")), qPrintable(named.LastError()));
    qunsetenv("PGSERVICEFILE");
}

void TstCPgDB::readOnlyMode()
{
    CPgDB reader;
    CPgDB::ReadOnly mode;
    mode.on = true;
    mode.statementTimeoutMs = 300;
    QVERIFY(reader.Open(cluster.Conninfo() + QStringLiteral(" options='-c work_mem=8MB'"), mode));
    QCOMPARE(rowsOf(reader, QStringLiteral("show default_transaction_read_only")),
             QVariantList{QStringLiteral("on")});
    QCOMPARE(rowsOf(reader, QStringLiteral("show statement_timeout")), QVariantList{QStringLiteral("300ms")});
    // The string's own server options are kept beside the mode's.
    QCOMPARE(rowsOf(reader, QStringLiteral("show work_mem")), QVariantList{QStringLiteral("8MB")});
    QVERIFY(!reader.ExecStmt(QStringLiteral("create table refused (x integer)")));
    QCOMPARE(reader.LastErrorCode(), QByteArray("25006"));
    // The time-out is a failure, not a cancel.
    QVERIFY(!reader.ExecStmt(QStringLiteral("select pg_sleep(30)")));
    QCOMPARE(reader.LastErrorCode(), QByteArray("57014"));
    QVERIFY(reader.LastError().contains(QStringLiteral("statement timeout")));
}

void TstCPgDB::cancelStopsRunningStatement()
{
    CPgDB sleeper, watcher;
    QVERIFY(sleeper.Open(cluster.Conninfo() + QStringLiteral(" application_name=sleeper")));
    QVERIFY(watcher.Open(cluster.Conninfo()));
    bool ok = false;
    QVariantList rows{QStringLiteral("stale")};
    std::thread worker(
        [&] { ok = sleeper.ExecStmt(QStringLiteral("select pg_sleep(600), 1 as a_n_b"), &rows); });
    const QString running = QStringLiteral(
        "select count(*) from pg_stat_activity where application_name = 'sleeper' and state = 'active'");
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(watcher, running), QVariantList{QStringLiteral("1")}, 30000);
    sleeper.Cancel();
    worker.join();
    QVERIFY(ok);
    QVERIFY(rows.isEmpty());
    // Cancelled for good, as an aborted SQLite connection: nothing runs until it is opened again.
    QVERIFY(sleeper.ExecStmt(QStringLiteral("select 1"), &rows));
    QVERIFY(rows.isEmpty());
    // A cancel request went to the server: a late one could stop the next statement.
    QVERIFY(!sleeper.Rearm());
    QVERIFY(sleeper.Open(cluster.Conninfo()));
    QCOMPARE(rowsOf(sleeper, QStringLiteral("select 1 as a_n_b")), QVariantList{1.0});
}

// A worker's connection is cancelled at every stop of the swarm, mostly between statements: no
// request then goes to the server, and the connection serves again once rearmed.
void TstCPgDB::cancelWhileIdleRearms()
{
    CPgDB idle;
    QVERIFY(idle.Open(cluster.Conninfo()));
    QCOMPARE(rowsOf(idle, QStringLiteral("select 1 as a_n_b")), QVariantList{1.0});
    idle.Cancel();
    QVariantList rows;
    QVERIFY(idle.ExecStmt(QStringLiteral("select 2 as a_n_b"), &rows));
    QVERIFY(rows.isEmpty());
    QVERIFY(idle.Rearm());
    QCOMPARE(rowsOf(idle, QStringLiteral("select 3 as a_n_b")), QVariantList{3.0});
    // One inside a transaction does not serve again, nor one whose server process is gone.
    CPgDB writer, admin;
    QVERIFY(writer.Open(cluster.Conninfo()) && admin.Open(cluster.Conninfo()));
    QVERIFY(writer.ExecStmt(QStringLiteral("begin")));
    QVERIFY(!writer.Rearm());
    const QVariant pid = rowsOf(idle, QStringLiteral("select pg_backend_pid()")).value(0);
    QVERIFY(admin.ExecStmt(QStringLiteral("select pg_terminate_backend(%1)").arg(pid.toString())));
    QTRY_VERIFY_WITH_TIMEOUT(!idle.Rearm(), 10000);
}

void TstCPgDB::copyIn()
{
    QVERIFY(db.ExecStmt(
        QStringLiteral("create table raw (r_c1_n_taid bigint, r_c2_s_text text, r_c3_s_more text)")));
    const QStringList awkward{QStringLiteral("7"), QStringLiteral("tab\there\nand a line\\back"), QString()};
    QVERIFY(db.BeginCopy(QStringLiteral("copy raw from stdin")));
    QVERIFY(db.PutCopyData(
        CPgDB::CopyRow(awkward) +
        CPgDB::CopyRow({QStringLiteral("8"), QStringLiteral("Чек"), QString(QLatin1String(""))})));
    QVERIFY(db.EndCopy());
    QVariantList rows;
    QVERIFY(
        db.ExecStmt(QStringLiteral("select r_c2_s_text, r_c3_s_more from raw order by r_c1_n_taid"), &rows));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].toList()[0].toString(), QString::fromLatin1(awkward[1].toUtf8()));
    QVERIFY(rows[0].toList()[1].toString().isNull());
    QCOMPARE(rows[1].toList()[0].toString(), QString::fromLatin1(QStringLiteral("Чек").toUtf8()));
    QVERIFY(!rows[1].toList()[1].toString().isNull());
    // An abandoned copy keeps none of its rows.
    QVERIFY(db.BeginCopy(QStringLiteral("copy raw from stdin")));
    QVERIFY(db.PutCopyData(CPgDB::CopyRow({QStringLiteral("9"), QStringLiteral("x"), QStringLiteral("y")})));
    QVERIFY(db.EndCopy(QStringLiteral("the file ended early")));
    QCOMPARE(rowsOf(db, QStringLiteral("select count(*) from raw")), QVariantList{QStringLiteral("2")});
    // A bad row fails the copy at its end, with the server's reason.
    QVERIFY(db.BeginCopy(QStringLiteral("copy raw from stdin")));
    QVERIFY(db.PutCopyData(CPgDB::CopyRow({QStringLiteral("not a number"), QString(), QString()})));
    QVERIFY(!db.EndCopy());
    QCOMPARE(db.LastErrorCode(), QByteArray("22P02"));
    QVERIFY(!db.BeginCopy(QStringLiteral("select 1")));
    // A copy out is no way to read rows, and leaves the connection usable.
    QVERIFY(!db.ExecStmt(QStringLiteral("copy raw to stdout"), &rows));
    QVERIFY(db.LastError().contains(QStringLiteral("select them instead")));
    QCOMPARE(rowsOf(db, QStringLiteral("select count(*) from raw")), QVariantList{QStringLiteral("2")});
}

QTEST_GUILESS_MAIN(TstCPgDB)
#include "tst_cpgdb.moc"
