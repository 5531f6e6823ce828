// FinishImport (the six steps, statistics, calendar, drop of the raw table) per million raw rows,
// and its time relative to loading the same rows with ImportFile.
#include "benchdata.h"

#include "import/cmarleksource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchdata::quiet();
    QTemporaryDir dir;
    CMarlekSource source;
    const double load = benchdata::loadReport(source, dir.path());
    QElapsedTimer timer;
    timer.start();
    if (!source.FinishImport())
        benchdata::fail("FinishImport failed");
    const double finish = timer.elapsed() / 1000.0;
    std::printf("bench finish_per_million: %.2f (FinishImport seconds per million raw rows; %.2f times the "
                "ImportFile time of %.2f s)\n",
                finish * 1e6 / benchdata::DataLines, finish / load, load);
    return 0;
}
