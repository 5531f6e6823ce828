// FinishImport of a million-line report with the left-out records counted, over the same
// FinishImport without the counting. Best of two runs each, alternating.
#include "benchdata.h"

#include "import/cmarleksource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace
{
double finish(bool counted)
{
    QTemporaryDir dir;
    CImportOptions options;
    options.countLeftOut = counted;
    CMarlekSource source(options);
    benchdata::loadReport(source, dir.path());
    QElapsedTimer timer;
    timer.start();
    if (!source.FinishImport())
        benchdata::fail("FinishImport failed");
    return timer.elapsed() / 1000.0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchdata::quiet();
    double with = 1e9, without = 1e9;
    for (int run = 0; run < 2; ++run) {
        with = std::min(with, finish(true));
        without = std::min(without, finish(false));
    }
    std::printf("bench import_accounting_overhead: %.2f (FinishImport of %lld raw rows with the left-out "
                "records counted %.2f s, over without %.2f s; goal 1.15)\n",
                with / without, static_cast<long long>(benchdata::DataLines), with, without);
    return 0;
}
