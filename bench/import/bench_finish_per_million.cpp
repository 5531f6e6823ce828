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
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    const QString report = benchdata::reportFile();
    QTemporaryDir dir;
    CMarlekSource source;
    if (!benchdata::openPrepared(source, dir.filePath(QStringLiteral("session"))))
        benchdata::fail("can't prepare the session");
    QElapsedTimer timer;
    timer.start();
    if (!source.ImportFile(report))
        benchdata::fail("ImportFile failed");
    const double load = timer.elapsed() / 1000.0;
    timer.restart();
    if (!source.FinishImport())
        benchdata::fail("FinishImport failed");
    const double finish = timer.elapsed() / 1000.0;
    const double perMillion = finish * 1e6 / benchdata::DataLines;
    std::printf("bench finish_per_million: %.2f (FinishImport seconds per million raw rows; %.2f times the "
                "ImportFile time of %.2f s)\n",
                perMillion, finish / load, load);
    return 0;
}
