// cancel_latency: milliseconds the GUI thread is held by CancelAllStmts, ChangePage and the close
// of the session while every worker runs an aggregate that would take hours to reach its row.
// The figure is the worst of all rounds; the goal is 50 ms.
#include "base/csettings.h"
#include "db/csqlitedb.h"
#include "session/cyvcache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
const int kRounds = 10;
const QString kAggregate = QStringLiteral("select count(*) from t a, t b, t c, t d, t e where (1)");

bool prepareSession(const QString &wd, const QString &key)
{
    CYvCache cache;
    CSqliteDB db;
    return cache.CreateWorkingDirectory(wd, key, QStringLiteral("bench")) &&
           db.Open(wd + QStringLiteral("/cache.dat"), key, false, false) &&
           db.ExecStmt(
               QStringLiteral("create table t (x integer);"
                              "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100)"
                              " insert into t select x from c;"));
}

// Fills every worker with the aggregate, lets them get going, then times the cancel.
double heldMs(CYvCache &cache, const std::function<void()> &cancel)
{
    for (int i = 0; i < QThread::idealThreadCount(); ++i)
        cache.RunSqlStmtAsync(i + 1, kAggregate);
    QThread::msleep(200);
    QElapsedTimer timer;
    timer.start();
    cancel();
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString wd = dir.filePath(QStringLiteral("session"));
    const QString key = CSettings::sessionKeyText();
    if (!dir.isValid() || !prepareSession(wd, key)) {
        std::fprintf(stderr, "bench_cancel: can't build the session\n");
        return 1;
    }
    CYvCache cache;
    double cancel = 0, change = 0, close = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (!cache.OpenWorkingDirectory(wd, key, false, false)) {
            std::fprintf(stderr, "bench_cancel: can't open the session\n");
            return 1;
        }
        cancel = std::max(cancel, heldMs(cache, [&] { cache.CancelAllStmts(); }));
        change = std::max(change, heldMs(cache, [&] { cache.ChangePage(1); }));
        close = std::max(close, heldMs(cache, [&] { cache.CloseWorkingDirectory(); }));
    }
    std::printf(
        "bench cancel_latency: %.1f (worst ms the GUI thread waits behind running aggregates, %d rounds: "
        "CancelAllStmts %.1f, ChangePage %.1f, closing the session %.1f; goal 50)\n",
        std::max({cancel, change, close}), kRounds, cancel, change, close);
    return 0;
}
