#include "benchdata.h"

#include "base/csettings.h"
#include "import/cmarleksource.h"
#include "tools/sample/csamplegenerator.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace benchdata
{

QString reportDirectory()
{
    return QStringLiteral(MARLEK_BENCH_DATA "/report-1m");
}

QString reportFile()
{
    const QString path = reportDirectory() + QStringLiteral("/101_long.txt");
    if (QFile::exists(path))
        return path;
    QString error;
    if (!QDir().mkpath(reportDirectory()) || !CSampleGenerator(1, 1).writeLongReport(path, DataLines, &error))
        fail("can't write the report");
    return path;
}

// Quotes a field only if it holds a comma or a quote, doubling the inner quotes: 5" pipe becomes
// "5"" pipe". Line breaks need no care, since the fields come from single lines.
static QByteArray csvField(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"'))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}

QString csvFile()
{
    const QString path = QStringLiteral(MARLEK_BENCH_DATA "/report-1m.csv");
    if (QFile::exists(path))
        return path;
    QFile in(reportFile());
    // The file gets its final name only at commit, so the existence test above never finds a
    // half-written CSV.
    QSaveFile out(path);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text) || !out.open(QIODevice::WriteOnly))
        fail("can't write the CSV file");
    QTextStream stream(&in);
    stream.setCodec(QTextCodec::codecForName("Windows-1251"));
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    for (int line = 0; !stream.atEnd(); ++line) {
        QStringList fields = stream.readLine().split(QLatin1Char(';'));
        // Skips the first three lines and any line too short to be a record; the counter advances
        // on skipped lines too.
        if (line < 3 || fields.size() < 27)
            continue;
        // A record of 27 fields gets three empty ones; fields past the thirtieth are dropped
        // below.
        while (fields.size() < 30)
            fields << QString();
        QByteArray row;
        for (int i = 0; i < 30; ++i)
            row += csvField(fields.at(i)) + ',';
        // The loop left a comma after the last field, so the stamp, the same for every row,
        // becomes column 31.
        out.write(row + stamp + '\n');
    }
    if (!out.commit())
        fail("can't write the CSV file");
    return path;
}

// A directory is complete once its marker file exists, so an interrupted run starts it again.
static bool complete(const QString &dir)
{
    return QFile::exists(dir + QStringLiteral("/.complete"));
}

static void markComplete(const QString &dir)
{
    QFile marker(dir + QStringLiteral("/.complete"));
    if (!marker.open(QIODevice::WriteOnly))
        fail("can't mark the data complete");
}

static QString chainDir(int stores)
{
    return QStringLiteral(MARLEK_BENCH_DATA "/chain-%1").arg(stores);
}

int chainStores(int argc, char *argv[], int fallback)
{
    const QByteArray text = argc > 1 ? QByteArray(argv[1]) : qgetenv("MARLEK_BENCH_STORES");
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int stores = text.toInt(&ok);
    if (!ok || stores < 1)
        fail("the store count must be a whole number of 1 or more");
    return stores;
}

QString chainReports(int stores)
{
    const QString dir = chainDir(stores) + QStringLiteral("/reports");
    if (complete(dir))
        return dir;
    // Without the marker, whatever is there may be partial, so it goes before the reports are
    // written anew.
    QDir(dir).removeRecursively();
    QString error;
    if (!QDir().mkpath(dir) || CSampleGenerator(1, stores).writeDirectory(dir, 365, &error) < 0)
        fail("can't write the chain's reports");
    markComplete(dir);
    return dir;
}

QString chainSession(int stores)
{
    const QString session = chainDir(stores) + QStringLiteral("/session");
    if (complete(session))
        return session;
    // Reports and session carry separate markers, so a failed import doesn't cost the finished
    // reports.
    const QString reports = chainReports(stores);
    QDir(session).removeRecursively();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"),
                  {QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("Chain"),
                   QStringLiteral("--no-pace"), session, reports});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        fail("can't import the chain's reports");
    markComplete(session);
    return session;
}

void quiet()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
}

double loadReport(CMarlekSource &source, const QString &dir)
{
    // Fetched before the timer starts, as is the opening of the session: the result covers
    // ImportFile alone. The source stays open for the caller to finish or close.
    const QString report = reportFile();
    const QString session = dir + QStringLiteral("/session");
    QDir().mkpath(session);
    if (!source.OpenWorkingDirectory(session, CSettings::sessionKeyText(), true) || !source.PrepareImport())
        fail("can't prepare the session");
    QElapsedTimer timer;
    timer.start();
    if (!source.ImportFile(report))
        fail("ImportFile failed");
    return timer.elapsed() / 1000.0;
}

void fail(const char *what)
{
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(1);
}

} // namespace benchdata
