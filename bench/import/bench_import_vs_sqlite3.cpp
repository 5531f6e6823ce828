// ImportFile of a million-line report into an encrypted session, against the SQLite shell's
// .import of the same records as CSV into a plain database: the standard loader as baseline.
#include "benchdata.h"

#include "import/cmarleksource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

static QByteArray rawTable()
{
    QFile file(QStringLiteral(MARLEK_SOURCE_SQL "/preimp_mq.sql"));
    if (!file.open(QIODevice::ReadOnly))
        benchdata::fail("can't read preimp_mq.sql");
    // The same declared types, as an ordinary table of the plain database.
    return file.readAll().replace("create temporary table", "create table");
}

static double shellImport(const QString &dir)
{
    const QString csv = benchdata::csvFile();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {dir + QStringLiteral("/plain.db")});
    if (!shell.waitForStarted())
        benchdata::fail("the sqlite3 shell is missing");
    QElapsedTimer timer;
    timer.start();
    shell.write(rawTable() + "\n.mode csv\n.import " + csv.toUtf8() + " RawMTAs\n.quit\n");
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        benchdata::fail("sqlite3 .import failed");
    return timer.elapsed() / 1000.0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchdata::quiet();
    QTemporaryDir dir;
    CMarlekSource source;
    const double ours = benchdata::loadReport(source, dir.path());
    source.CloseWorkingDirectory();
    const double theirs = shellImport(dir.path());
    std::printf(
        "bench import_vs_sqlite3: %.2f (ImportFile into an encrypted session %.2f s, %.0f rows/s, over "
        "sqlite3 .import of the same CSV into a plain database %.2f s, %.0f rows/s)\n",
        ours / theirs, ours, benchdata::DataLines / ours, theirs, benchdata::DataLines / theirs);
    return 0;
}
