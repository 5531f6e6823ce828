// bench import_lines_per_s: a year of 30 stores (10,950 reports; another count as the first
// argument or MARLEK_BENCH_STORES) imported without the pause into
// a fresh encrypted session, as marlek-cli import --no-pace does: item lines per second over the
// whole import, with the share of the statistics phase and the peak memory.
// bench import_temp_disk: the most disk the import's temporary files took at once, over the
// size of the reports.
// bench figures_import_overhead: FinishImport of those rows with the figure tables kept, over
// FinishImport of the same rows loaded again into another fresh session without them.
#include "benchdata.h"
#include "loadaverage.h"
#include "tempdiskpeak.h"

#include "base/csettings.h"
#include "import/cmarleksource.h"
#include "import/importprogress.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace
{

// The import source with the moments its progress passed the statistics phase.
struct TimedSource {
    explicit TimedSource(const CImportOptions &options) : source(options)
    {
        clock.start();
        QObject::connect(&source, &CSource::ImportStateChanged, [this](int value, const QString &) {
            if (value == ImportProgress::Service.value)
                statisticsStart = clock.nsecsElapsed() / 1e9;
            else if (value == ImportProgress::Calendar.value)
                statisticsEnd = clock.nsecsElapsed() / 1e9;
        });
    }
    qint64 lines()
    {
        QVariantList rows;
        source.Connection().ExecStmt(QStringLiteral("select count(*) from Transactions"), &rows);
        return rows.value(0).toLongLong();
    }

    CMarlekSource source;
    QElapsedTimer clock;
    double statisticsStart = 0, statisticsEnd = 0;
};

struct Run {
    double total = 0, finish = 0, statistics = 0;
    qint64 lines = 0;
};

Run import(TimedSource &timed, const QString &session, const QString &reports)
{
    Run run;
    QDir().mkpath(session);
    CMarlekSource &source = timed.source;
    const double start = timed.clock.nsecsElapsed() / 1e9;
    if (!source.OpenWorkingDirectory(session, CSettings::sessionKeyText(), true) || !source.PrepareImport() ||
        source.ImportDirectory(reports) <= 0)
        benchdata::fail("can't load the reports");
    const double finish = timed.clock.nsecsElapsed() / 1e9;
    if (!source.FinishImport())
        benchdata::fail("FinishImport failed");
    const double end = timed.clock.nsecsElapsed() / 1e9;
    run.lines = timed.lines();
    source.CloseWorkingDirectory();
    run.total = end - start;
    run.finish = end - finish;
    run.statistics = timed.statisticsEnd - timed.statisticsStart;
    return run;
}

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

double peakMegabytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchdata::quiet();
    TempDiskPeak tempDisk(QStringLiteral(MARLEK_BENCH_DATA));
    const int stores = benchdata::chainStores(argc, argv, 30);
    const QString reports = benchdata::chainReports(stores);
    QTemporaryDir dir(QStringLiteral(MARLEK_BENCH_DATA "/import-XXXXXX"));
    CImportOptions options;
    options.paced = false;
    TimedSource with(options);
    tempDisk.Start();
    const Run figures = import(with, dir.filePath(QStringLiteral("with")), reports);
    const double tempBytes = tempDisk.Stop();
    const double peak = peakMegabytes();
    std::printf("bench import_lines_per_s: %.0f (item lines per second, %lld lines of a year of %d stores in "
                "%.1f s; statistics phase %.1f %% of it; peak memory %.0f MB; %s)\n",
                figures.lines / figures.total, figures.lines, stores, figures.total,
                100 * figures.statistics / figures.total, peak, qPrintable(loadAverage()));
    const double reportBytes = folderBytes(reports);
    std::printf(
        "bench import_temp_disk: %.2f (peak temporary disk of that import %.2f GB over the reports' %.2f GB; "
        "session %.2f GB; %s)\n",
        tempBytes / reportBytes, tempBytes / 1e9, reportBytes / 1e9,
        folderBytes(dir.filePath(QStringLiteral("with"))) / 1e9, qPrintable(loadAverage()));
    std::fflush(stdout);
    // The same import as before the figure tables existed.
    options.updateFigures = false;
    TimedSource without(options);
    const Run plain = import(without, dir.filePath(QStringLiteral("without")), reports);
    std::printf("bench figures_import_overhead: %.2f (FinishImport with the figures %.1f s over without them "
                "%.1f s, same %d-store year; %s)\n",
                figures.finish / plain.finish, figures.finish, plain.finish, stores,
                qPrintable(loadAverage()));
    return 0;
}
