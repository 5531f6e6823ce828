// bench pg_import_lines_per_s: a year of 30 stores (10,950 reports; another count as the first
// argument or MARLEK_BENCH_STORES) imported without the pause into a shared session's schema on a
// throwaway cluster on loopback, as marlek-cli import --no-pace does: item lines per second over
// the whole import and the wall time, against the same reports imported into a fresh encrypted
// local session.
//
// MARLEK_PG_BENCH_CLUSTER=<folder> leaves the cluster behind for other benchmarks (the chain is
// then 100 stores unless a count is given, and the local import is skipped): <folder>/data is
// the cluster's data folder, stopped after a checkpoint, <folder>/passfile the password file of
// its superuser marlek_admin and of the login marlek_importer (a member of bench_chain_writer).
// The session's schema is bench_chain, in the database postgres. Start it with
//   pg_ctl -D <folder>/data -o "-p <port> -k <socket folder>" start
// (run as the postgres user when run as root), and connect with
//   host=127.0.0.1 port=<port> user=marlek_admin dbname=postgres passfile=<folder>/passfile
// An existing <folder> is refused rather than overwritten.
#include "../import/benchdata.h"
#include "loadaverage.h"

#include "base/csettings.h"
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "import/cmarleksource.h"
#include "session/cserversession.h"
#include "tests/support/ctestpgcluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace
{
const char Schema[] = "bench_chain";
const char Importer[] = "marlek_importer";

struct Run {
    double seconds = 0;
    qint64 lines = 0;
};

// Opens, loads and finishes the import as the import run does, without its lock and summary.
double importInto(const QString &session, const QString &key, const QString &reports)
{
    CImportOptions options;
    options.paced = false;
    CMarlekSource source(options);
    QElapsedTimer clock;
    clock.start();
    if (!source.OpenWorkingDirectory(session, key, true) || !source.PrepareImport() ||
        source.ImportDirectory(reports) <= 0 || !source.FinishImport())
        benchdata::fail(qPrintable(QStringLiteral("the import failed: ") + source.ServerError()));
    source.CloseWorkingDirectory();
    return clock.nsecsElapsed() / 1e9;
}

Run local(const QString &reports, const QString &folder)
{
    const QString session = folder + QStringLiteral("/local");
    QDir().mkpath(session);
    Run run;
    run.seconds = importInto(session, CSettings::sessionKeyText(), reports);
    CSqliteDB db;
    QVariantList rows;
    if (!db.Open(session + QStringLiteral("/cache.dat"), CSettings::sessionKeyText(), false, false) ||
        !db.ExecStmt(QStringLiteral("select count(*) from Transactions"), &rows))
        benchdata::fail("can't count the local session's lines");
    run.lines = rows.value(0).toLongLong();
    return run;
}

// The schema, its importing login and the shared session's folder naming them.
QString sharedSession(CTestPgCluster &cluster, CPgDB &admin, const QString &folder)
{
    const QString password = CTestPgCluster::NewPassword();
    CPgSchema schema(&admin, QLatin1String(Schema));
    if (!admin.ExecStmt(QStringLiteral("create role %1 login password %2")
                            .arg(QLatin1String(Importer), admin.QuoteLiteral(password))) ||
        !cluster.AddPassword(QLatin1String(Importer), password) || !schema.Migrate() ||
        !schema.GrantWriter(QLatin1String(Importer)))
        benchdata::fail("can't make the session's schema");
    const QString session = folder + QStringLiteral("/shared");
    CServerSession server;
    server.primary = cluster.Conninfo(QLatin1String(Importer));
    server.schema = QLatin1String(Schema);
    CSqliteDB db;
    QString error;
    if (!QDir().mkpath(session) || !CSqliteDB::Create(session + QStringLiteral("/cache.dat")) ||
        !db.Open(session + QStringLiteral("/cache.dat"), CSettings::sessionKeyText(), false, false) ||
        !server.Write(db, &error))
        benchdata::fail("can't make the shared session");
    return session;
}

void keep(CTestPgCluster &cluster, CPgDB &admin, const QString &target)
{
    admin.ExecStmt(QStringLiteral("checkpoint"));
    admin.Close();
    const QString data = cluster.DataDir();
    cluster.Stop();
    if (!QDir().mkpath(target) ||
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-a"), data, target + QStringLiteral("/data")}) != 0 ||
        !QFile::copy(cluster.PassFile(), target + QStringLiteral("/passfile")))
        benchdata::fail("can't copy the cluster");
    std::printf("bench pg_import: the cluster is kept in %s\n", qPrintable(target));
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchdata::quiet();
    const QString keepIn = qEnvironmentVariable("MARLEK_PG_BENCH_CLUSTER");
    if (!keepIn.isEmpty() && QFileInfo::exists(keepIn))
        benchdata::fail("MARLEK_PG_BENCH_CLUSTER names a folder that exists already");
    const int stores = benchdata::chainStores(argc, argv, keepIn.isEmpty() ? 30 : 100);
    const QString reports = benchdata::chainReports(stores);
    QTemporaryDir dir(QStringLiteral(MARLEK_BENCH_DATA "/pg-import-XXXXXX"));
    CTestPgCluster cluster;
    CPgDB admin;
    if (!cluster.Start() || !admin.Open(cluster.Conninfo()))
        benchdata::fail(qPrintable(QStringLiteral("no cluster: ") + cluster.ErrorString()));
    Run server;
    server.seconds =
        importInto(sharedSession(cluster, admin, dir.path()), CSettings::sessionKeyText(), reports);
    QVariantList rows;
    admin.ExecStmt(QStringLiteral("select count(*) from %1.Transactions").arg(QLatin1String(Schema)), &rows);
    server.lines = rows.value(0).toLongLong();
    if (!keepIn.isEmpty()) {
        std::printf(
            "bench pg_import_lines_per_s: %.0f (item lines per second, %lld lines of a year of %d stores "
            "into the server in %.1f s; %s)\n",
            server.lines / server.seconds, server.lines, stores, server.seconds, qPrintable(loadAverage()));
        keep(cluster, admin, keepIn);
        return 0;
    }
    const Run own = local(reports, dir.path());
    if (own.lines != server.lines)
        benchdata::fail("the server and the local session hold different numbers of lines");
    std::printf("bench pg_import_lines_per_s: %.0f (item lines per second, %lld lines of a year of %d stores "
                "into the server in %.1f s, the local session's import %.0f lines per second in %.1f s: %.2f "
                "times its time; %s)\n",
                server.lines / server.seconds, server.lines, stores, server.seconds, own.lines / own.seconds,
                own.seconds, server.seconds / own.seconds, qPrintable(loadAverage()));
    return 0;
}
