#include "base/product.h"
#include "db/csqlitedb.h"
#include "session/cyvcache.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
const QString kTooLarge = QStringLiteral("the question was too large: ");
// Each statement below took one to four gigabytes, or ran for ever, before it was bounded; the
// whole suite stays far below that. The address sanitizer's shadow and quarantine of freed blocks
// add to it.
#ifndef __has_feature
#define __has_feature(feature) 0
#endif
#if __has_feature(address_sanitizer) || defined(__SANITIZE_ADDRESS__)
const qint64 kPeakBytes = qint64(1536) * 1024 * 1024;
#else
const qint64 kPeakBytes = qint64(512) * 1024 * 1024;
#endif
// Generous: a bounded statement fails within seconds.
const int kFailWithinMs = 60000;
const QString kEndlessJoin = QStringLiteral("select count(*) from t a, t b, t c where (1 = 1)");

void setTimeLimit(int seconds)
{
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application))
        .setValue(QStringLiteral("stmtTimeLimit"), seconds);
}

// The process's peak resident memory so far, in bytes.
qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}
} // namespace

// Statements a page could send that would build without bound: through the bridge, as a page
// sends them, each fails with a message that says which bound it crossed, without taking the
// process's memory or holding the window.
class tst_StatementBounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void statementFailsAtItsBound_data();
    void statementFailsAtItsBound();
    void cancelledStatementIsNotAFailure();
    void timeLimitOfTheSetting_data();
    void timeLimitOfTheSetting();
    void cleanupTestCase();

private:
    QTemporaryDir dir;
    QString wd;
    CYvCache cache;
};

void tst_StatementBounds::initTestCase()
{
    // Far above what the other bounds take to be crossed, even under a sanitizer.
    setTimeLimit(600);
    wd = dir.filePath(QStringLiteral("00001"));
    QVERIFY(cache.CreateWorkingDirectory(wd, QString(), QStringLiteral("bounds")));
    {
        CSqliteDB db;
        QVERIFY(db.Open(wd + QStringLiteral("/cache.dat"), QString(), false, false));
        QVERIFY(db.ExecStmt(
            QStringLiteral("create table t (t_id_x integer, t_s_name text);"
                           "with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000)"
                           " insert into t select x, 'name ' || x from c;")));
    }
    QVERIFY(cache.OpenWorkingDirectory(wd, QString(), false, true));
}

void tst_StatementBounds::cleanupTestCase()
{
    qInfo("peak resident memory: %lld MB", peakResident() >> 20);
    cache.CloseWorkingDirectory();
}

void tst_StatementBounds::statementFailsAtItsBound_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<QString>("bound");
    QTest::newRow("one huge value") << "select length(randomblob(1000000000)) where (1 = 1)"
                                    << "string or blob too big (a value may take 4 MB";
    QTest::newRow("a text doubled until it is huge")
        << "with recursive r(s, n) as (select 'ab', 0 union all select s || s, n + 1 from r where n < 40) "
           "select max(length(s)) from r where (1 = 1)"
        << "string or blob too big";
    QTest::newRow("millions of rows")
        << "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000000) "
           "select x, 'row ' || x as t_s_name from c where (1 = 1)"
        << "its answer has more than 250000 rows";
    QTest::newRow("long rows")
        << "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
           "select printf('%.2000c', 'x') || x from c where (1 = 1)"
        << "its answer takes more than 64 MB";
    // Each query names the one before twice and is copied into it at each name, while the
    // statement is compiled: two to the 24th copies.
    QStringList queries{QStringLiteral("q0(x) as not materialized (select 1)")};
    for (int i = 1; i <= 24; ++i)
        queries << QStringLiteral(
                       "q%1(x) as not materialized (select (select x from q%2) + (select x from q%2))")
                       .arg(i)
                       .arg(i - 1);
    QTest::newRow("a query copied into itself")
        << QStringLiteral("with %1 select x from q24 where (1 = 1)").arg(queries.join(QStringLiteral(", ")))
        << "out of memory (a statement may take 64 MB of memory";
    QTest::newRow("a statement text of megabytes")
        << QStringLiteral("select '%1' where (1 = 1)").arg(QString(2 * 1024 * 1024, QLatin1Char('x')))
        << "a statement's text 1 MB";
}

void tst_StatementBounds::statementFailsAtItsBound()
{
    QFETCH(QString, stmt);
    QFETCH(QString, bound);
    QSignalSpy failed(&cache, &CYvCache::StmtFailed);
    QSignalSpy solved(&cache, &CYvCache::StmtSolved);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(cache.RunSqlStmtAsync(QStringLiteral("bounded"), stmt));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kFailWithinMs);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("bounded"));
    const QString message = failed.at(0).at(1).toString();
    QVERIFY2(message.startsWith(kTooLarge) && message.contains(bound), qPrintable(message));
    QVERIFY(solved.isEmpty());

    // The window's own connection: an empty answer, in bounded time.
    QCOMPARE(cache.RunSqlStmtSync(stmt), QVariantList());
    QVERIFY(clock.elapsed() < 2 * kFailWithinMs);
    QVERIFY2(peakResident() < kPeakBytes, qPrintable(QString::number(peakResident() >> 20) + " MB"));

    // Both connections still answer.
    QCOMPARE(cache.RunSqlStmtSync(QStringLiteral("select count(*) from t")),
             QVariantList{QStringLiteral("5000")});
    QVERIFY(cache.RunSqlStmtAsync(QStringLiteral("after"), QStringLiteral("select count(*) from t")));
    QTRY_COMPARE_WITH_TIMEOUT(solved.count(), 1, kFailWithinMs);
}

void tst_StatementBounds::cancelledStatementIsNotAFailure()
{
    QSignalSpy failed(&cache, &CYvCache::StmtFailed);
    QSignalSpy solved(&cache, &CYvCache::StmtSolved);
    QVERIFY(cache.RunSqlStmtAsync(QStringLiteral("cancelled"), kEndlessJoin));
    cache.CancelAllStmts();
    QVERIFY(cache.RunSqlStmtAsync(QStringLiteral("after"), QStringLiteral("select count(*) from t")));
    QTRY_COMPARE_WITH_TIMEOUT(solved.count(), 1, kFailWithinMs);
    QCOMPARE(solved.at(0).at(0).toString(), QStringLiteral("after"));
    QVERIFY(failed.isEmpty());
}

void tst_StatementBounds::timeLimitOfTheSetting_data()
{
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<QString>("bound");
    QTest::newRow("the setting") << 0 << "it ran longer than 1 s (the stmtTimeLimit setting)";
    // marlek-cli report --timeout: below the setting, the run's own deadline stops it.
    QTest::newRow("a caller's deadline") << 200 << "it ran longer than 0.2 s (the time given to this run)";
}

void tst_StatementBounds::timeLimitOfTheSetting()
{
    QFETCH(int, deadlineMs);
    QFETCH(QString, bound);
    setTimeLimit(1);
    CYvCache timed;
    timed.LimitStmtTime(deadlineMs);
    // Each worker reads the setting when it opens its connection, some time after this.
    QVERIFY(timed.OpenWorkingDirectory(wd, QString(), false, true));
    QSignalSpy failed(&timed, &CYvCache::StmtFailed);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(timed.RunSqlStmtAsync(QStringLiteral("timed"), kEndlessJoin));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, kFailWithinMs);
    QVERIFY2(failed.at(0).at(1).toString() == kTooLarge + bound, qPrintable(failed.at(0).at(1).toString()));
    QCOMPARE(timed.RunSqlStmtSync(kEndlessJoin), QVariantList());
    QVERIFY(clock.elapsed() < 2 * kFailWithinMs);
    timed.CloseWorkingDirectory();
    setTimeLimit(600);
}

QTEST_GUILESS_MAIN(tst_StatementBounds)
#include "tst_statementbounds.moc"
