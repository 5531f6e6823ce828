// ImportFile of a million-line report into an encrypted session, against the SQLite shell's
// .import of the same records as CSV into a plain database: the standard loader as baseline.
#include "benchdata.h"

#include "import/cmarleksource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// Every field of the CSV, numbers in columns of numeric affinity as the import's raw table has them.
static QByteArray rawTable()
{
    QByteArray sql("create table RawMTAs (");
    for (int field = 1; field <= 30; ++field) {
        const bool whole = field == 1 || (field >= 4 && field <= 6);
        const bool figure = field >= 10 && field <= 12;
        sql += "c" + QByteArray::number(field) + (whole ? " integer, " : figure ? " real, " : " text, ");
    }
    return sql + "inc datetime);";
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
