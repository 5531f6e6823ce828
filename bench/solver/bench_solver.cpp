// Solver benchmarks on an encrypted session of a million transaction rows:
//   solver_speedup:  N heavy aggregates through RunSqlStmtAsync against the same statements one
//                    after another on one connection (N = min(logical processors, 8));
//   solver_overhead: microseconds from RunSqlStmtAsync to StmtSolved for a trivial statement.
#include "base/csettings.h"
#include "base/sessionfiles.h"
#include "db/csqlitedb.h"
#include "loadaverage.h"
#include "session/cyvcache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <cstdio>

namespace
{
// The row count is used only when the session is built: prepareSession() returns an existing
// usable session as it is, so a new value here takes effect after the old directory is gone.
const int kRows = 1000000;

// The session is built once and kept in the build tree.
QString prepareSession(const QString &key)
{
    const QString wd = QStringLiteral(MARLEK_BENCH_DATA "/solver-session");
    CYvCache cache;
    if (cache.CanUseWorkingDirectory(wd))
        return wd;
    // What is left of a directory that cannot be used goes first, so the new session does not mix
    // with old files.
    QDir(wd).removeRecursively();
    if (!cache.CreateWorkingDirectory(wd, key, QStringLiteral("bench")))
        return QString();
    CSqliteDB db;
    // Every column is computed from x, so each build gives the same rows: x = 5 gives tas_id_strid
    // 5, quantity 1 + 5 = 6, price 10 + 5 = 15 and sum 6 * 15 = 90.
    const bool ok =
        db.Open(wd + SessionFiles::Cache, key, false, false) &&
        db.ExecStmt(
            QStringLiteral(
                "create table Transactions (tas_id_tasid integer not null primary key, tas_id_docid integer "
                "not null,"
                " tas_id_strid integer not null, tas_id_itmid integer not null, tas_id_expid integer not "
                "null,"
                " tas_dt_incdate datetime not null, tas_dt_time datetime not null, tas_n_hour integer,"
                " tas_n_type integer not null, tas_n_quan real, tas_n_price real, tas_n_sum real,"
                " tas_n_price_real real, tas_n_sum_real real);"
                "begin;"
                "with recursive c(x) as (select 1 union all select x + 1 from c where x < %1)"
                " insert into Transactions select x, x / 4, x % 12, x % 5003, x,"
                " date('2023-01-01', '+' || (x % 365) || ' days'), time(x % 86400, 'unixepoch'), x % 24,"
                " x % 3, 1 + x % 7, 10 + x % 97, (1 + x % 7) * (10 + x % 97), 9 + x % 97, (1 + x % 7) * (9 + "
                "x % 97)"
                " from c;"
                "commit;")
                .arg(kRows));
    return ok ? wd : QString();
}

// Hours run from 0 to 23, so each i below 24 drops one hour and leaves 23 of 24 rows to be put
// into 12 groups, with a different text for each i. The warm-up passes 99, which drops nothing, so
// it reads all the rows.
QString heavyStatement(int i)
{
    return QStringLiteral("select tas_id_strid, sum(tas_n_sum) as s_n_sum, avg(tas_n_price) as a_n_price,"
                          " count(distinct tas_id_itmid) as c_n_items from Transactions"
                          " where (tas_n_hour <> %1) group by tas_id_strid")
        .arg(i);
}

// Waits until `count` answers have arrived.
void waitForAnswers(CYvCache &cache, int count)
{
    // Counts signals without looking at which statement they answer, so the order of arrival does
    // not matter. Only signals handled after the connect count, and count must be at least 1: with
    // 0 the equality below is not met and the loop goes on.
    int answered = 0;
    QEventLoop loop;
    const auto connection = QObject::connect(&cache, &CYvCache::StmtSolved, &loop, [&] {
        if (++answered == count)
            loop.quit();
    });
    loop.exec();
    QObject::disconnect(connection);
}

// Serial time divided by parallel time: 4000 ms against 1000 ms gives 4.0.
double speedup(const QString &wd, const QString &key, int n)
{
    QElapsedTimer timer;
    {
        // The inner block closes this connection before the cache opens the same session.
        CSqliteDB db;
        db.Open(wd + SessionFiles::Cache, key, true, false);
        QVariantList rows;
        db.ExecStmt(heavyStatement(99), &rows); // warm the file cache as the parallel run will find it
        timer.start();
        for (int i = 0; i < n; ++i)
            db.ExecStmt(heavyStatement(i), &rows);
    }
    const double serial = timer.elapsed();

    CYvCache cache;
    cache.OpenWorkingDirectory(wd, key, false, true);
    // Started after the session is open, so the cost of opening does not count against the
    // parallel run.
    timer.start();
    for (int i = 0; i < n; ++i)
        cache.RunSqlStmtAsync(i, heavyStatement(i));
    waitForAnswers(cache, n);
    const double parallel = timer.elapsed();
    return serial / parallel;
}

double overheadMicroseconds(const QString &wd, const QString &key)
{
    CYvCache cache;
    cache.OpenWorkingDirectory(wd, key, false, true);
    const int rounds = 2000;
    // One untimed round trip first, so that what only the first statement pays for stays out of
    // the average.
    cache.RunSqlStmtAsync(0, QStringLiteral("select 1"));
    waitForAnswers(cache, 1);
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= rounds; ++i) {
        cache.RunSqlStmtAsync(i, QStringLiteral("select 1"));
        // The next statement is sent only after this answer, so the rounds do not overlap and the
        // total can be divided by their number: 50 ms over 2000 rounds is 25 microseconds each.
        waitForAnswers(cache, 1);
    }
    return timer.nsecsElapsed() / 1000.0 / rounds;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Debug messages are dropped and the others go to stderr, so stdout carries only the results.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const QString key = CSettings::sessionKeyText();
    const QString wd = prepareSession(key);
    if (wd.isEmpty()) {
        std::fprintf(stderr, "bench_solver: can't build the session database\n");
        return 1;
    }
    // Between 1 and 8 statements: 4 logical processors give 4, 16 give 8. The printed goal grows
    // with it, 0.7 * 8 = 5.60.
    const int n = qMin(qMax(1, QThread::idealThreadCount()), 8);
    std::printf(
        "bench solver_speedup: %.2f (%d heavy aggregates on the swarm over one connection; goal %.2f; %s)\n",
        speedup(wd, key, n), n, 0.7 * n, qPrintable(loadAverage()));
    std::printf(
        "bench solver_overhead: %.1f (microseconds from RunSqlStmtAsync to StmtSolved, trivial statement)\n",
        overheadMicroseconds(wd, key));
    return 0;
}
