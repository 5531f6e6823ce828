// The throwaway clusters the server suites run on: a primary over loopback and its socket, a
// streaming hot standby, and no server or folder left behind, even by a test process that dies.
#include "db/pg/cpgdb.h"
#include "tests/db/pg/pgtestrows.h"
#include "tests/support/ctestpgcluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

namespace
{
// Set in the environment of the child that crashedProcessLeavesNothing starts from this same
// binary; main() looks for it before it runs any test.
const char CrashChild[] = "MARLEK_PG_CRASH_CHILD";

// Run as a child: starts a cluster, tells where it is, and dies without any clean-up.
int startAndCrash()
{
    // Made with new and never deleted, so its destructor has no part in the clean-up that the
    // parent checks.
    auto *cluster = new CTestPgCluster;
    // A failed start ends the child normally, which the parent tells from the crash it expects.
    if (!cluster->Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(cluster->ErrorString()));
        return 1;
    }
    // The parent reads the folder from the first line and the port from the second, so nothing
    // else may be printed to stdout before them.
    std::printf("%s\n%d\n", qPrintable(QFileInfo(cluster->PassFile()).absolutePath()), cluster->Port());
    // Output to a pipe is buffered and abort() need not write it out, so without this the parent
    // could get no lines.
    std::fflush(stdout);
    std::abort();
}
} // namespace

class TstCTestPgCluster : public QObject
{
    Q_OBJECT

private slots:
    void primaryServesLoopbackAndSocket();
    void standbyReplaysWrites();
    void destructorStopsAndRemoves();
    void crashedProcessLeavesNothing();
};

void TstCTestPgCluster::primaryServesLoopbackAndSocket()
{
    CTestPgCluster cluster;
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    CPgDB tcp, socket;
    QVERIFY(tcp.Open(cluster.Conninfo()));
    QVERIFY(socket.Open(cluster.SocketConninfo()));
    QCOMPARE(rowsOf(tcp, QStringLiteral("select inet_server_addr()::text")),
             QVariantList{QStringLiteral("127.0.0.1/32")});
    // A socket connection has no server address.
    QCOMPARE(rowsOf(socket, QStringLiteral("select inet_server_addr() is null")),
             QVariantList{QStringLiteral("t")});
    QCOMPARE(rowsOf(tcp, QStringLiteral("show server_encoding")), QVariantList{QStringLiteral("UTF8")});
    // Password authentication: no password, no connection.
    CPgDB anonymous;
    // Pointing passfile at /dev/null keeps the client library from finding a password in the
    // user's own file.
    QVERIFY(
        !anonymous.Open(QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=postgres passfile=/dev/null")
                            .arg(cluster.Port())
                            .arg(CTestPgCluster::AdminUser())));
}

void TstCTestPgCluster::standbyReplaysWrites()
{
    CTestPgCluster primary, standby;
    QVERIFY2(primary.Start(), qPrintable(primary.ErrorString()));
    CPgDB writer;
    QVERIFY(writer.Open(primary.Conninfo()));
    // The table is there before the standby starts and its rows come after, so the rows have to
    // arrive by replay.
    QVERIFY(writer.ExecStmt(QStringLiteral("create table sales (s_n_sum double precision)")));
    QVERIFY2(standby.StartStandby(primary), qPrintable(standby.ErrorString()));
    CPgDB reader;
    QVERIFY(reader.Open(standby.Conninfo()));
    QCOMPARE(rowsOf(reader, QStringLiteral("select pg_is_in_recovery()")), QVariantList{QStringLiteral("t")});
    QCOMPARE(rowsOf(writer, QStringLiteral("select pg_is_in_recovery()")), QVariantList{QStringLiteral("f")});
    QVERIFY(writer.ExecStmt(QStringLiteral("insert into sales values (12.5), (-3.25)")));
    // Replay lags behind the primary, so the sum is asked for again for up to 30 seconds. It is
    // NULL while the table is empty, then 12.5 - 3.25 = 9.25.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(reader, QStringLiteral("select sum(s_n_sum) as s_n_sum from sales")),
                              QVariantList{9.25}, 30000);
    // The refusal comes from the standby being read-only, with code 25006, though the same kind of
    // insert worked on the primary.
    QVERIFY(!reader.ExecStmt(QStringLiteral("insert into sales values (1)")));
    QCOMPARE(reader.LastErrorCode(), QByteArray("25006"));
}

void TstCTestPgCluster::destructorStopsAndRemoves()
{
    QString folder;
    QString conninfo;
    {
        // The inner block ends the cluster's life before the checks below; the folder and
        // connection string are copied out of it for them.
        CTestPgCluster cluster;
        QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
        folder = QFileInfo(cluster.PassFile()).absolutePath();
        conninfo = cluster.Conninfo();
        // The server keeps this file while it runs, so the later check that the folder is gone is
        // known to look in the right place.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/data/postmaster.pid")));
    }
    QVERIFY(!QFileInfo::exists(folder));
    CPgDB db;
    QVERIFY(!db.Open(conninfo));
}

void TstCTestPgCluster::crashedProcessLeavesNothing()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(CrashChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // A good run gives three pieces, the last one empty after the final newline. A child that
    // printed nothing gives one, and its stderr then tells why.
    QVERIFY2(lines.size() >= 2, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
    const QString folder = lines.at(0);
    QVERIFY(folder.contains(QStringLiteral("marlek-pg-")));
    // The child can't clean up after abort(), so the removal happens outside it and may take a
    // while.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 60000);
    CPgDB db;
    QVERIFY(!db.Open(
        QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres connect_timeout=5").arg(lines.at(1))));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before the tests: a child that ran them would start children of its own.
    if (qEnvironmentVariableIsSet(CrashChild))
        return startAndCrash();
    TstCTestPgCluster test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ctestpgcluster.moc"
