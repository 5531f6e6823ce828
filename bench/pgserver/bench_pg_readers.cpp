// bench pg_readers_concurrent: eight managers reading one shared session at once. A year of 100
// stores (another count as the first argument or MARLEK_BENCH_STORES), the encrypted session of
// the page benchmarks, copied into a schema on a throwaway cluster on loopback; a shared session
// folder names it, and a reading login (a member of the session's reader role) opens it. Each
// reader is a process of its own with the program's view offscreen, loading every page five
// times after all of them are ready to start, and gives the middle of the five per page.
// bench pg_readers_concurrent: the highest, over the pages, of the slowest of eight concurrent
//   readers over one reader alone;
// bench pg_readers_vs_sqlite: the highest, over the pages, of the slowest of the eight over the
//   local session's one reader.
#include "../import/benchdata.h"
#include "../report/cbenchview.h"
#include "loadaverage.h"

#include "base/csettings.h"
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "session/cserversession.h"
#include "session/cyvcache.h"
#include "tests/support/ctestpgcluster.h"
#include "tests/support/ctestpgsessioncopy.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const int Pages = 5;
const int Readers = 8;
const char Schema[] = "bench_readers";
const char Reader[] = "marlek_manager";
const char ReaderFlag[] = "--reader";
// What the benchmark's cluster needs beyond the test clusters' small settings: every reader's
// connections, and the session's tables in memory as a server that serves a chain would hold them.
const char ServerSettings[] = "max_connections = 400\nshared_buffers = 2GB\nwork_mem = 32MB\n"
                              "effective_cache_size = 8GB\nmax_parallel_workers_per_gather = 0\n";

using PageTimes = std::vector<double>; // ms, index 1..Pages

// One reader: the pages' middle load times of the session at path, printed as one line.
int readPages(const QString &path)
{
    CYvCache cache;
    if (!cache.OpenWorkingDirectory(path, CSettings::sessionKeyText(), false, true)) {
        std::fprintf(stderr, "bench_pg_readers: can't open %s\n", qPrintable(path));
        return 1;
    }
    cache.ResetConstraint();
    CBenchView view(&cache);
    if (view.load(1) < 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    char go[8];
    if (!std::fgets(go, sizeof go, stdin))
        return 1;
    QStringList times;
    for (int page = 1; page <= Pages; ++page) {
        const double ms = view.typicalLoad(page);
        if (ms < 0)
            return 1;
        times << QString::number(ms, 'f', 2);
    }
    std::printf("%s\n", qPrintable(times.join(QLatin1Char(' '))));
    return 0;
}

// Starts n readers of path, lets them go together once all are ready, and gives each one's times.
std::vector<PageTimes> concurrentReaders(const QString &path, int n)
{
    std::vector<std::unique_ptr<QProcess>> readers;
    for (int i = 0; i < n; ++i) {
        readers.push_back(std::make_unique<QProcess>());
        readers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        readers.back()->start(QCoreApplication::applicationFilePath(), {QLatin1String(ReaderFlag), path});
    }
    for (auto &reader : readers)
        while (!reader->canReadLine())
            if (!reader->waitForReadyRead(600000))
                benchdata::fail("a reader did not get its first page ready");
    for (auto &reader : readers) {
        reader->readLine();
        reader->write("go\n");
    }
    std::vector<PageTimes> all;
    for (auto &reader : readers) {
        if (!reader->waitForFinished(1800000) || reader->exitCode() != 0)
            benchdata::fail("a reader failed");
        const QStringList fields =
            QString::fromLatin1(reader->readAllStandardOutput()).simplified().split(' ');
        if (fields.size() != Pages)
            benchdata::fail("a reader's times are not understood");
        PageTimes times(Pages + 1, 0);
        for (int page = 1; page <= Pages; ++page)
            times[page] = fields.at(page - 1).toDouble();
        all.push_back(times);
    }
    return all;
}

PageTimes slowestOf(const std::vector<PageTimes> &all)
{
    PageTimes slowest(Pages + 1, 0);
    for (const PageTimes &times : all)
        for (int page = 1; page <= Pages; ++page)
            slowest[page] = std::max(slowest[page], times[page]);
    return slowest;
}

PageTimes localReader(const QString &session)
{
    CYvCache cache;
    if (!cache.OpenWorkingDirectory(session, CSettings::sessionKeyText(), false, true))
        benchdata::fail("can't open the local session");
    cache.ResetConstraint();
    CBenchView view(&cache);
    view.load(1);
    PageTimes times(Pages + 1, 0);
    for (int page = 1; page <= Pages; ++page)
        times[page] = view.typicalLoad(page);
    return times;
}

// The server copy of the session and a shared session folder that names it for the reading login.
QString sharedSession(CTestPgCluster &cluster, const QString &session, const QTemporaryDir &dir)
{
    CSqliteDB from;
    CPgDB admin;
    if (!from.Open(session + QStringLiteral("/cache.dat"), CSettings::sessionKeyText(), false, false) ||
        !admin.Open(cluster.Conninfo()))
        benchdata::fail("can't open the session or the cluster");
    CTestPgSessionCopy copy(&from, &admin);
    if (!copy.Copy(QLatin1String(Schema)) || !admin.ExecStmt(QStringLiteral("analyze")))
        benchdata::fail(qPrintable(QStringLiteral("can't copy the session: ") + copy.ErrorString()));
    const QString password = CTestPgCluster::NewPassword();
    CPgSchema schema(&admin, QLatin1String(Schema));
    if (!admin.ExecStmt(QStringLiteral("create role %1 login password %2")
                            .arg(QLatin1String(Reader), admin.QuoteLiteral(password))) ||
        !schema.GrantReader(QLatin1String(Reader), 10000) ||
        !cluster.AddPassword(QLatin1String(Reader), password))
        benchdata::fail("can't make the reading login");
    CServerSession server;
    server.primary = cluster.Conninfo(QLatin1String(Reader));
    server.schema = QLatin1String(Schema);
    const QString path = dir.filePath(QStringLiteral("shared"));
    CYvCache cache;
    QString error;
    if (!cache.CreateSharedWorkingDirectory(path, CSettings::sessionKeyText(), QStringLiteral("Shared chain"),
                                            server, &error))
        benchdata::fail(qPrintable(QStringLiteral("can't make the shared session: ") + error));
    std::printf("(copied %lld rows into the server's schema)\n", static_cast<long long>(copy.Rows()));
    return path;
}

QString perPage(const PageTimes &times)
{
    QStringList parts;
    for (int page = 1; page <= Pages; ++page)
        parts << QStringLiteral("p%1 %2").arg(page).arg(times[page] / 1000, 0, 'f', 3);
    return parts.join(QStringLiteral(", "));
}

double highestRatio(const PageTimes &over, const PageTimes &under)
{
    double highest = 0;
    for (int page = 1; page <= Pages; ++page)
        highest = std::max(highest, over[page] / under[page]);
    return highest;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchdata::quiet();
    if (argc == 3 && qstrcmp(argv[1], ReaderFlag) == 0)
        return readPages(QString::fromLocal8Bit(argv[2]));
    const int stores = benchdata::chainStores(argc, argv, 100);
    const QString session = benchdata::chainSession(stores);
    const PageTimes local = localReader(session);

    CTestPgCluster cluster;
    cluster.SetExtraSettings(QLatin1String(ServerSettings));
    if (!cluster.Start())
        benchdata::fail(qPrintable(cluster.ErrorString()));
    qputenv("PGPASSFILE", cluster.PassFile().toLocal8Bit());
    QTemporaryDir dir;
    const QString shared = sharedSession(cluster, session, dir);
    const PageTimes alone = slowestOf(concurrentReaders(shared, 1));
    const PageTimes together = slowestOf(concurrentReaders(shared, Readers));
    const QString load = loadAverage();
    std::printf(
        "bench pg_readers_concurrent: %.2f (the slowest of %d readers of a %d-store shared session at "
        "once over one reader alone, the highest page; the %d: %s; alone: %s; %s)\n",
        highestRatio(together, alone), Readers, stores, Readers, qPrintable(perPage(together)),
        qPrintable(perPage(alone)), qPrintable(load));
    std::printf("bench pg_readers_vs_sqlite: %.2f (the slowest of %d readers of the shared session over one "
                "reader of the local session, the highest page; local: %s; %s)\n",
                highestRatio(together, local), Readers, qPrintable(perPage(local)), qPrintable(load));
    return 0;
}
