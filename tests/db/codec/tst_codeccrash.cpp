/*
 * Runs this same binary as a child that writes or rekeys without end, kills it after a random
 * pause, then opens the database left behind and checks it. main() takes the child branch on
 * "--child"; otherwise it runs the tests. Parent and child share only the database file and the
 * command line, so the parent learns how far a child got by querying the file. Each trial
 * continues from the file the previous one left.
 */
#include "ccodectesttools.h"

#include "db/codec/sqlitekey.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace CodecTestTools;

namespace
{
const int kRowsPerTransaction = 12;
const int kKeptTransactions = 5;
const QByteArray kKeys[2] = {"crash key one", "crash key two"};

// The child: write transactions forever. Each adds kRowsPerTransaction rows of its number,
// removes an old transaction's rows and records its number, so a torn one is easy to see.
int writeForever(const QString &file)
{
    sqlite3 *db = open(file, kKeys[0]);
    for (;;) {
        // With done at 7, this inserts 12 rows numbered 8, deletes numbers up to 8 - 5 = 3 and
        // sets done to 8, so 4 to 8 remain. The insert and the delete both read done before the
        // update, hence the + 1 in each.
        if (!exec(db, QStringLiteral(
                          "BEGIN; "
                          "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < %1) "
                          "INSERT INTO t SELECT (SELECT n FROM done) + 1, i, randomblob(700) FROM r; "
                          "DELETE FROM t WHERE txn <= (SELECT n FROM done) + 1 - %2; "
                          "UPDATE done SET n = n + 1; COMMIT")
                          .arg(kRowsPerTransaction)
                          .arg(kKeptTransactions)))
            return 1;
    }
}

// The child: rekey back and forth forever, saying on stdout which key holds after each one.
int rekeyForever(const QString &file, int current)
{
    sqlite3 *db = open(file, kKeys[current]);
    for (;;) {
        const QByteArray &next = kKeys[1 - current];
        if (sqlite3_rekey(db, next.constData(), next.size()) != SQLITE_OK)
            return 1;
        // Flipped only after a successful rekey, so current names the key the file is under when
        // the next round picks the other one.
        current = 1 - current;
    }
}

int runChild(const QStringList &args)
{
    // The child is a new process, so the codec the parent installed does not exist here. Arguments
    // 0 and 1 are the program and "--child"; the mode, the file and, for a rekey, the key index
    // follow.
    installPageCodec();
    if (args.value(2) == QLatin1String("write"))
        return writeForever(args.value(3));
    return rekeyForever(args.value(3), args.value(4).toInt());
}

// Starts this binary as a child and kills it after a random pause.
void killChildAfterRandomPause(const QStringList &childArgs, int minMs, int maxMs)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + childArgs);
    QVERIFY(child.waitForStarted());
    // The upper bound is exclusive: 30 and 250 give pauses of 30 to 249 ms.
    QThread::msleep(minMs + QRandomGenerator::global()->bounded(maxMs - minMs));
    // A child returns only when a statement or rekey fails, so one that has already ended points
    // to an error, not to a kill.
    QVERIFY2(child.state() == QProcess::Running, "the child stopped by itself");
    child.kill();
    QVERIFY(child.waitForFinished());
}
} // namespace

// Kills processes at random points of write transactions and rekeys of an encrypted database;
// afterwards the database must open, be consistent and hold whole transactions only.
class TstCodecCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installPageCodec(); }
    void killedWriter();
    void killedRekey();
};

void TstCodecCrash::killedWriter()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("crash.db"));
    sqlite3 *db = open(file, kKeys[0]);
    QVERIFY(exec(db, QStringLiteral("PRAGMA page_size=1024; CREATE TABLE t(txn INTEGER, i INTEGER, pad BLOB);"
                                    "CREATE INDEX t_txn ON t(txn); CREATE TABLE done(n INTEGER);"
                                    "INSERT INTO done VALUES (0)")));
    sqlite3_close(db);
    int lastDone = -1, hotJournals = 0;
    for (int trial = 0; trial < 40; ++trial) {
        killChildAfterRandomPause({QStringLiteral("write"), file}, 30, 250);
        // Has to be looked at before the queries below: the first read rolls a hot journal back
        // and removes it.
        hotJournals += QFile::exists(file + QStringLiteral("-journal"));
        db = open(file, kKeys[0]);
        QCOMPARE(value(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const int done = value(db, QStringLiteral("SELECT n FROM done")).toInt();
        // Counts the transaction numbers that break a rule. With done at 7, only 3 to 7 may occur,
        // each with exactly 12 rows.
        const QString wrong = value(db, QStringLiteral("SELECT count(*) FROM (SELECT txn FROM t GROUP BY txn "
                                                       "HAVING count(*) <> %1 OR txn > %2 OR txn <= %2 - %3)")
                                            .arg(kRowsPerTransaction)
                                            .arg(done)
                                            .arg(kKeptTransactions));
        QCOMPARE(wrong, QStringLiteral("0"));
        // A transaction missing altogether forms no group above, so the distinct numbers are
        // counted too: 3 when done is 3, 5 when done is 7.
        QCOMPARE(value(db, QStringLiteral("SELECT count(DISTINCT txn) FROM t")).toInt(),
                 qMin(done, kKeptTransactions));
        sqlite3_close(db);
        // Equal is allowed, since a kill may land before the child's first commit; a smaller
        // number would mean a committed transaction was lost.
        QVERIFY(done >= lastDone);
        lastDone = done;
    }
    QVERIFY2(lastDone > 40, "the writer committed too little to test anything");
    qInfo("killedWriter: %d transactions, %d kills left a hot journal", lastDone, hotJournals);
}

void TstCodecCrash::killedRekey()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rekey.db"));
    sqlite3 *db = open(file, kKeys[0]);
    QVERIFY(exec(
        db, QStringLiteral("PRAGMA page_size=1024; CREATE TABLE t(i INTEGER, pad BLOB);"
                           "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 3000) "
                           "INSERT INTO t SELECT i, randomblob(900) FROM r")));
    sqlite3_close(db);
    int current = 0, interrupted = 0;
    for (int trial = 0; trial < 25; ++trial) {
        killChildAfterRandomPause({QStringLiteral("rekey"), file, QString::number(current)}, 30, 300);
        interrupted += QFile::exists(file + QStringLiteral("-journal"));
        // Exactly one of the two keys opens it, and everything is there.
        int opened = -1;
        // Both keys are tried even after one has worked, so that the check on opened catches a
        // file that opens with either.
        for (int k = 0; k < 2; ++k) {
            db = open(file, kKeys[k]);
            QString error;
            const QString integrity = value(db, QStringLiteral("PRAGMA integrity_check"), &error);
            // A key that does not fit makes the first statement fail, so an error here means the
            // other key should hold, not that the test failed.
            if (error.isEmpty()) {
                QCOMPARE(integrity, QStringLiteral("ok"));
                QCOMPARE(value(db, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("3000"));
                QCOMPARE(opened, -1);
                opened = k;
            }
            sqlite3_close(db);
        }
        QVERIFY(opened >= 0);
        // The child may have finished any number of rekeys before the kill, so the next one starts
        // from the key found to work.
        current = opened;
    }
    QVERIFY2(interrupted > 0, "no kill landed inside a rekey");
    qInfo("killedRekey: %d kills interrupted a rekey", interrupted);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Decided before QTest sees the command line, which would not know this option.
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return runChild(app.arguments());
    TstCodecCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_codeccrash.moc"
