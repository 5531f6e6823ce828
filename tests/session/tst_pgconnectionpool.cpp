// The workers' server connections of a shared session kept across the swarm's resets: reused at
// the next page, never when a cancel went to the server, closed with the session.
#include "db/pg/cpgdb.h"
#include "query/csqlitesolver.h"
#include "session/cpgconnectionpool.h"
#include "tests/support/ctestpgcluster.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace
{
const char App[] = "pooltest";

QVariantList rowsOf(CPgDB &db, const QString &stmt)
{
    QVariantList rows;
    if (!db.ExecStmt(stmt, &rows))
        rows = {QStringLiteral("failed: ") + db.LastError()};
    return rows;
}
} // namespace

class TstPgConnectionPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reusedAcrossResets();
    void cancelledNotReused();
    void brokenNotReused();
    void closedWithSession();

private:
    // The server processes of the pool's connections, in order.
    QVariantList backends();
    QString activeSleepers();

    CTestPgCluster cluster;
    CPgDB admin;
    std::shared_ptr<CPgConnectionPool> pool;
    std::unique_ptr<CSqliteSolver> solver;
};

void TstPgConnectionPool::initTestCase()
{
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    QVERIFY(admin.Open(cluster.Conninfo()));
}

void TstPgConnectionPool::init()
{
    const QString conninfo = cluster.Conninfo() + QStringLiteral(" application_name=") + QLatin1String(App);
    pool = std::make_shared<CPgConnectionPool>([conninfo](CPgDB *db, QString *error) {
        CPgDB::ReadOnly reader;
        reader.on = true;
        if (db->Open(conninfo, reader))
            return true;
        *error = db->LastError();
        return false;
    });
    solver.reset(new CSqliteSolver);
    const std::shared_ptr<CPgConnectionPool> lender = pool;
    solver->OpenConnections([lender](QString *error) { return lender->Take(error); });
    QTRY_COMPARE(pool->Opened(), solver->MaxNumber());
}

void TstPgConnectionPool::cleanup()
{
    solver.reset();
    pool.reset();
    QTRY_COMPARE(backends(), QVariantList());
}

QVariantList TstPgConnectionPool::backends()
{
    return rowsOf(admin,
                  QStringLiteral("select pid::text from pg_stat_activity where application_name = '%1' "
                                 "order by pid")
                      .arg(QLatin1String(App)));
}

QString TstPgConnectionPool::activeSleepers()
{
    return rowsOf(admin, QStringLiteral("select count(*) from pg_stat_activity where application_name = '%1' "
                                        "and state = 'active' and query like '%pg_sleep%'")
                             .arg(QLatin1String(App)))
        .value(0)
        .toString();
}

// A page change stops and starts the workers; their server processes stay the same.
void TstPgConnectionPool::reusedAcrossResets()
{
    QTRY_COMPARE(backends().size(), solver->MaxNumber());
    const QVariantList before = backends();
    QSignalSpy answered(solver.get(), &CSqliteSolver::stmtResolved);
    for (int page = 0; page < 3; ++page) {
        solver->ResetSwarm();
        QVERIFY(solver->AddStmt(page, QStringLiteral("select 1 as a_n_b")));
        QTRY_COMPARE(answered.size(), page + 1);
        QCOMPARE(answered.last().at(1).toList(), QVariantList{1.0});
    }
    QCOMPARE(pool->Opened(), solver->MaxNumber());
    QCOMPARE(backends(), before);
}

// A statement running at the reset is cancelled on the server: its connection is closed, and a
// new one takes its place.
void TstPgConnectionPool::cancelledNotReused()
{
    QVERIFY(solver->AddStmt(1, QStringLiteral("select pg_sleep(600)")));
    QTRY_COMPARE_WITH_TIMEOUT(activeSleepers(), QStringLiteral("1"), 30000);
    const QString sleeper = rowsOf(admin, QStringLiteral("select pid::text from pg_stat_activity where "
                                                         "application_name = '%1' and state = 'active'")
                                              .arg(QLatin1String(App)))
                                .value(0)
                                .toString();
    solver->ResetSwarm();
    QTRY_COMPARE(pool->Opened(), solver->MaxNumber() + 1);
    QTRY_COMPARE(backends().size(), solver->MaxNumber());
    QVERIFY(!backends().contains(sleeper));
    QSignalSpy answered(solver.get(), &CSqliteSolver::stmtResolved);
    QVERIFY(solver->AddStmt(2, QStringLiteral("select 2 as a_n_b")));
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.last().at(1).toList(), QVariantList{2.0});
}

// Connections whose server process ended while they waited are not handed out again.
void TstPgConnectionPool::brokenNotReused()
{
    QTRY_COMPARE(backends().size(), solver->MaxNumber());
    QVERIFY(admin.ExecStmt(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                          "application_name = '%1'")
                               .arg(QLatin1String(App))));
    QTRY_COMPARE(backends(), QVariantList());
    solver->ResetSwarm();
    QTRY_COMPARE(pool->Opened(), 2 * solver->MaxNumber());
    QSignalSpy answered(solver.get(), &CSqliteSolver::stmtResolved);
    QSignalSpy failed(solver.get(), &CSqliteSolver::stmtFailed);
    QVERIFY(solver->AddStmt(3, QStringLiteral("select 3 as a_n_b")));
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(failed.size(), 0);
}

// Closing the session closes the idle connections, and those of workers that stop after it.
void TstPgConnectionPool::closedWithSession()
{
    QTRY_COMPARE(backends().size(), solver->MaxNumber());
    pool->Close();
    QCOMPARE(pool->Idle(), 0);
    QCOMPARE(backends().size(), solver->MaxNumber());
    solver->CloseWorkingDirectory();
    QCOMPARE(pool->Idle(), 0);
    QTRY_COMPARE(backends(), QVariantList());
}

QTEST_GUILESS_MAIN(TstPgConnectionPool)
#include "tst_pgconnectionpool.moc"
