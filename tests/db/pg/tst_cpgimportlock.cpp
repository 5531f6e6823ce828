// The importers' lock on a session: one holder at a time, a bounded wait that names the holder,
// a wait that ends when the holder lets go, and a lock freed by a holder's lost connection.
#include "db/pg/cpgdb.h"
#include "db/pg/cpgimportlock.h"
#include "db/pg/cpgschema.h"
#include "tests/db/pg/pgtestrows.h"
#include "tests/support/ctestpgcluster.h"

#include <QElapsedTimer>
#include <QtTest>

#include <thread>

// Two connections under different roles compete for the import lock of one session name. The
// cluster, the session's schema and the two roles are made once and shared, while both connections
// are opened anew before each test, so a test may close one or leave it in any state. The lock
// objects are locals of the tests and are destroyed before the connections they point to.
class TstCPgImportLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondImporterIsToldWhoHoldsIt();
    void waitEndsWhenHolderLetsGo();
    void lostConnectionFreesIt();
    void otherSessionsAndMigrationsOfTheHolder();

private:
    CTestPgCluster cluster;
    CPgDB first, second;
};

void TstCPgImportLock::initTestCase()
{
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    CPgDB admin;
    QVERIFY(admin.Open(cluster.Conninfo()));
    CPgSchema schema(&admin, QStringLiteral("sess_lock"));
    QVERIFY(schema.Migrate());
    // Each importer logs in under its own role, so the message about the holder can be checked for
    // the right user. The password is registered with the cluster because init() passes only the
    // role name to Conninfo().
    for (const QString &user : {QStringLiteral("importer_1"), QStringLiteral("importer_2")}) {
        const QString password = CTestPgCluster::NewPassword();
        QVERIFY(admin.ExecStmt(
            QStringLiteral("create role %1 login password %2").arg(user, admin.QuoteLiteral(password))));
        QVERIFY(cluster.AddPassword(user, password));
        QVERIFY(schema.GrantWriter(user));
    }
}

void TstCPgImportLock::init()
{
    // The leading space separates this setting from the ones before it, and the inner quotes keep
    // a value with spaces whole. secondImporterIsToldWhoHoldsIt() looks for this same text in the
    // error.
    QVERIFY(first.Open(cluster.Conninfo(QStringLiteral("importer_1")) +
                       QStringLiteral(" application_name='Marlek import (till 3)'")));
    QVERIFY(second.Open(cluster.Conninfo(QStringLiteral("importer_2"))));
}

void TstCPgImportLock::secondImporterIsToldWhoHoldsIt()
{
    CPgImportLock held(&first, QStringLiteral("sess_lock"));
    CPgImportLock waiting(&second, QStringLiteral("sess_lock"));
    QVERIFY2(held.Acquire(0), qPrintable(held.ErrorString()));
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!waiting.Acquire(300));
    // The clock starts before the call, so a refusal that came back at once, without using up the
    // 300 ms, would fail here.
    QVERIFY(waited.elapsed() >= 300);
    QVERIFY(!waiting.IsHeld());
    const QString message = waiting.ErrorString();
    QVERIFY2(message.contains(QStringLiteral("Another import into session sess_lock is running")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("application \"Marlek import (till 3)\"")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("user \"importer_1\"")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("wait until it has finished")), qPrintable(message));
    // The failed wait left the connection usable and out of any transaction.
    QCOMPARE(rowsOf(second, QStringLiteral("select 1 as a_n_b")), QVariantList{1.0});
    held.Release();
    // The object whose wait failed can try again, and a zero wait is enough because the lock is
    // already free when Release() returns.
    QVERIFY(waiting.Acquire(0));
}

void TstCPgImportLock::waitEndsWhenHolderLetsGo()
{
    CPgImportLock held(&first, QStringLiteral("sess_lock"));
    QVERIFY(held.Acquire(0));
    CPgDB watcher;
    QVERIFY(watcher.Open(cluster.Conninfo()));
    bool acquired = false;
    // Until join() the second connection belongs to this thread alone, and the result is read only
    // after it.
    std::thread importer([&] {
        CPgImportLock waiting(&second, QStringLiteral("sess_lock"));
        acquired = waiting.Acquire(120000);
    });
    // Releasing before the importer is queued on the server would let it acquire without ever
    // waiting, so the test first sees one ungranted advisory lock.
    QTRY_COMPARE_WITH_TIMEOUT(
        rowsOf(watcher,
               QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' and not granted")),
        QVariantList{QStringLiteral("1")}, 30000);
    held.Release();
    importer.join();
    QVERIFY(acquired);
}

void TstCPgImportLock::lostConnectionFreesIt()
{
    // Held by pointer so that its destructor can be run after the connection is closed and the
    // lock has passed on.
    auto held = std::make_unique<CPgImportLock>(&first, QStringLiteral("sess_lock"));
    QVERIFY(held->Acquire(0));
    first.Close();
    CPgImportLock next(&second, QStringLiteral("sess_lock"));
    // The server frees the lock when it ends the old session, which may be slightly after Close()
    // returns, hence a wait instead of zero.
    QVERIFY(next.Acquire(30000));
    held.reset(); // releasing on a closed connection is harmless
}

void TstCPgImportLock::otherSessionsAndMigrationsOfTheHolder()
{
    CPgImportLock held(&first, QStringLiteral("sess_lock"));
    QVERIFY(held.Acquire(0));
    CPgImportLock otherSession(&second, QStringLiteral("sess_other"));
    QVERIFY(otherSession.Acquire(0));
    QVERIFY(CPgImportLock::KeyFor(QStringLiteral("sess_lock")) !=
            CPgImportLock::KeyFor(QStringLiteral("sess_other")));
    // The importer may bring its session's schema up to date under its own lock.
    CPgSchema own(&first, QStringLiteral("sess_lock"));
    // This runs on the connection that holds the lock, over a schema initTestCase() has already
    // migrated, and must not cost the holder its lock.
    QVERIFY2(own.Migrate(), qPrintable(own.ErrorString()));
    QVERIFY(held.IsHeld());
}

QTEST_GUILESS_MAIN(TstCPgImportLock)
#include "tst_cpgimportlock.moc"
