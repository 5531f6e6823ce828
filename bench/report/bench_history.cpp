// The Imports page on a long import history: a year of 3 stores (the encrypted session of the
// pages benchmark, built once and kept in the build tree) copied twice, its history filled up with
// files shaped like the imported ones to a year of 30 and of 300 stores (10,950 and 109,500 files,
// one per store and day). bench history_ready: p5's ready time on the larger history over the same
// on the smaller (the middle of five loads each); printed beside: both times and the longest time
// the window's thread was held while the page loaded.
#include "benchdata.h"
#include "cbenchview.h"
#include "loadaverage.h"

#include "base/csettings.h"
#include "session/cyvcache.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace
{

// The files of a year of that many stores: the session's own and as many more a day apart, each
// with a left-out sum on every second file and a missing receipt on every fifth.
const char *FillHistory =
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1 - (select count(*) from "
    "SrvImport)) insert into SrvImport (srvimp_dt_start, srvimp_dt_stop, srvimp_s_filename, srvimp_s_user, "
    "srvimp_n_over_docs, srvimp_n_succ_docs) select strftime('%Y-%m-%dT%H:%M:%S', '2020-01-01 06:00:00', "
    "'+' || (i / %2) || ' days', '+' || (i % %2) || ' seconds'), strftime('%Y-%m-%dT%H:%M:%S', "
    "'2020-01-01 06:00:00', '+' || (i / %2) || ' days', '+' || (i % %2 + 1) || ' seconds'), "
    "(1000 + i % %2) || '_' || (i / %2) || '.txt', '', 0, 60 + i % 40 from n; "
    "insert into SrvLeftOut select srvimp_id_impid, 'sum', 1, -12.5 from SrvImport "
    "where srvimp_id_impid % 2 = 0 and srvimp_id_impid not in (select slo_id_impid from SrvLeftOut); "
    "insert or ignore into SrvLeftOut select srvimp_id_impid, 'document', 3, null from SrvImport "
    "where srvimp_id_impid % 5 = 0";

// A copy of the session whose history holds a year of that many stores.
QString historySession(const QString &base, int stores)
{
    const QString copy = QStringLiteral(MARLEK_BENCH_DATA "/history-%1").arg(stores);
    QDir(copy).removeRecursively();
    if (!QDir().mkpath(copy))
        benchdata::fail("can't make the history session's folder");
    for (const QString &file : QDir(base).entryList(QDir::Files))
        if (!QFile::copy(base + QLatin1Char('/') + file, copy + QLatin1Char('/') + file))
            benchdata::fail("can't copy the session");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"),
                  {QStringLiteral("sql"), QStringLiteral("--write"), copy + QStringLiteral("/cache.dat"),
                   QString::fromLatin1(FillHistory).arg(stores * 365).arg(stores)});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        benchdata::fail("can't fill the history");
    return copy;
}

struct Ready {
    double ms, blockMs;
};

Ready imports(const QString &session)
{
    CYvCache cache;
    if (!cache.OpenWorkingDirectory(session, CSettings::sessionKeyText(), false, true))
        benchdata::fail("can't open the history session");
    cache.ResetConstraint();
    CBenchView view(&cache);
    view.load(1);
    view.resetBlock();
    const double ms = view.typicalLoad(5);
    if (ms < 0)
        benchdata::fail("the Imports page did not get ready");
    return {ms, view.longestBlock()};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchdata::quiet();
    const QString base = benchdata::chainSession(3);
    const Ready small = imports(historySession(base, 30));
    const Ready large = imports(historySession(base, 300));
    std::printf("bench history_ready: %.2f (p5 ready at 109,500 files over p5 ready at 10,950 files; "
                "%.0f ms over %.0f ms; the window's thread held at most %.0f ms; %s)\n",
                large.ms / small.ms, large.ms, small.ms, qMax(small.blockMs, large.blockMs),
                qPrintable(loadAverage()));
    return 0;
}
