// The transaction guard and the scoped statement: what is kept and what is undone on each path.
#include "db/csqlitestatement.h"
#include "db/csqlitetransaction.h"

#include <QtTest>

#include <sqlite3.h>

// Runs each test on a fresh in-memory database holding one empty table t, so a row count after a
// scope shows what that scope kept. The guard tests drive nested and failing transactions and read
// SQLite's autocommit flag to see whether a transaction is still open. cleanup() takes part in the
// checks: statements left open by a test make its close fail.
class tst_CSqliteTransaction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scopeDecides_data();
    void scopeDecides();
    void failedCommitRollsBack();
    void statementsAreFinalised();

private:
    bool exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Gives -1 when the count can't be read, so a failed query can't pass for an empty table. The
    // statement is local and is gone before cleanup() closes the connection.
    qint64 rows()
    {
        CSqliteStatement count(db, "select count(*) from t");
        return count.step() == SQLITE_ROW ? count.columnInt(0) : -1;
    }

    sqlite3 *db = nullptr;
};

void tst_CSqliteTransaction::init()
{
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    QVERIFY(exec("create table t (x integer)"));
}

void tst_CSqliteTransaction::cleanup()
{
    QCOMPARE(sqlite3_close(db), SQLITE_OK); // fails while a statement is left unfinalised
    db = nullptr;
}

void tst_CSqliteTransaction::scopeDecides_data()
{
    QTest::addColumn<bool>("innerCommits");
    QTest::addColumn<bool>("outerCommits");
    QTest::addColumn<int>("kept");

    QTest::newRow("both commit") << true << true << 2;
    QTest::newRow("inner rolls back") << false << true << 1;
    QTest::newRow("outer rolls back") << true << false << 0;
}

// A guard that leaves its scope without a commit undoes its work; nested, it is a savepoint.
void tst_CSqliteTransaction::scopeDecides()
{
    QFETCH(bool, innerCommits);
    QFETCH(bool, outerCommits);
    QFETCH(int, kept);
    {
        CSqliteTransaction outer(db);
        QVERIFY(outer.begin());
        QVERIFY(exec("insert into t values (1)"));
        {
            CSqliteTransaction inner(db);
            QVERIFY(inner.begin());
            QVERIFY(exec("insert into t values (2)"));
            if (innerCommits)
                QVERIFY(inner.commit());
        }
        // Whichever way the inner guard ended, the outer transaction must still be open:
        // autocommit stays off until the outer scope is left.
        QVERIFY(!sqlite3_get_autocommit(db));
        if (outerCommits)
            QVERIFY(outer.commit());
    }
    QVERIFY(sqlite3_get_autocommit(db));
    QCOMPARE(rows(), qint64(kept));
}

void tst_CSqliteTransaction::failedCommitRollsBack()
{
    QVERIFY(exec("pragma foreign_keys = on"));
    QVERIFY(exec("create table p (id integer primary key)"));
    // Deferred checking lets the orphan 7 be inserted and puts the failure off until the commit,
    // which is the path under test.
    QVERIFY(exec("create table c (id integer references p (id) deferrable initially deferred)"));
    {
        CSqliteTransaction transaction(db);
        QVERIFY(transaction.begin());
        QVERIFY(exec("insert into t values (1)"));
        QVERIFY(exec("insert into c values (7)"));
        QVERIFY(!transaction.commit());
        QCOMPARE(transaction.code(), SQLITE_CONSTRAINT);
        QCOMPARE(transaction.errorMessage(), QStringLiteral("FOREIGN KEY constraint failed"));
        // SQLite keeps the transaction open after such a failed commit, so the guard must stay
        // active for the end of the scope to undo the row in t.
        QVERIFY(transaction.isActive());
    }
    QVERIFY(sqlite3_get_autocommit(db));
    QCOMPARE(rows(), qint64(0));
    // A commit without a begin does nothing and says so.
    CSqliteTransaction none(db);
    QVERIFY(!none.commit());
}

void tst_CSqliteTransaction::statementsAreFinalised()
{
    CSqliteStatement broken(db, "select x from nowhere");
    QVERIFY(!broken.isValid());
    QCOMPARE(broken.code(), SQLITE_ERROR);
    QVERIFY2(broken.errorMessage().contains(QStringLiteral("nowhere")), qPrintable(broken.errorMessage()));
    // Stepping a statement that did not compile reports misuse, not the earlier compile error.
    QCOMPARE(broken.step(), SQLITE_MISUSE);

    CSqliteStatement insert(db, "insert into t values (?1)");
    QVERIFY(insert.isValid());
    // One prepared statement serves three inserts; the reset ends each run before the next value
    // is bound. The rows 0, 1, 2 are read back below as "0,1,2".
    for (int i = 0; i < 3; ++i) {
        insert.bindInt(1, i);
        QVERIFY(insert.run());
        insert.reset();
    }
    CSqliteStatement select(db, "select group_concat(x) from t");
    QCOMPARE(select.step(), SQLITE_ROW);
    QCOMPARE(select.columnText(0), QStringLiteral("0,1,2"));
    QCOMPARE(CSqliteStatement(nullptr, "select 1").code(), SQLITE_MISUSE);
}

QTEST_GUILESS_MAIN(tst_CSqliteTransaction)
#include "tst_csqlitetransaction.moc"
