// Cost of turning a server's result rows into variants: a select of 1M rows x 6 columns through
// CPgDB::ExecStmt with a result list, against the bare libpq PQexec of the same statement (the
// rows received and parsed, nothing made of them), on a throwaway cluster on loopback.
#include "db/pg/cpgdb.h"
#include "loadaverage.h"
#include "tests/support/ctestpgcluster.h"

#include <QCoreApplication>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
const int kRows = 1000000;
// The best of this many rounds of each side is found again from run to run on a shared machine.
const int kRounds = 9;

const char kFill[] =
    "create table sales (s_id_doc bigint, s_s_name text, s_n_qty bigint, s_n_sum double precision, "
    "s_dt_day text, s_s_code text);"
    "insert into sales select i, 'Товар ' || (i % 977), i % 13, (i % 1000) / 7.0, "
    "'2024-05-' || (10 + i % 20), 'A' || i from generate_series(1, 1000000) as i";
const char kSelect[] = "select s_id_doc, s_s_name, s_n_qty, s_n_sum, s_dt_day, s_s_code from sales";

// Processor time of this process: the server's work is its own process's and is not counted.
double cpuMilliseconds()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

double bareExec(PGconn *connection)
{
    const double start = cpuMilliseconds();
    PGresult *result = PQexec(connection, kSelect);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == kRows;
    const double spent = cpuMilliseconds() - start;
    PQclear(result);
    return ok ? spent : -1;
}

double wrapperExec(CPgDB &db)
{
    QVariantList rows;
    const double start = cpuMilliseconds();
    if (!db.ExecStmt(QString::fromLatin1(kSelect), &rows) || rows.size() != kRows)
        return -1;
    return cpuMilliseconds() - start; // freeing the rows is the caller's business, not timed
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CTestPgCluster cluster;
    if (!cluster.Start()) {
        std::fprintf(stderr, "bench pg_result_rows: %s\n", qPrintable(cluster.ErrorString()));
        return 1;
    }
    CPgDB db;
    PGconn *bare = PQconnectdb(cluster.Conninfo().toUtf8().constData());
    if (!db.Open(cluster.Conninfo()) || PQstatus(bare) != CONNECTION_OK ||
        !db.ExecStmt(QString::fromUtf8(kFill)) || !db.ExecStmt(QStringLiteral("vacuum analyze sales"))) {
        std::fprintf(stderr, "bench pg_result_rows: can't fill the table\n");
        PQfinish(bare);
        return 1;
    }
    double bareBest = -1, wrappedBest = -1;
    bareExec(bare); // warms the server's cache
    for (int round = 0; round < kRounds; ++round) {
        const double b = bareExec(bare), w = wrapperExec(db);
        if (b < 0 || w < 0) {
            std::fprintf(stderr, "bench pg_result_rows: the select failed\n");
            PQfinish(bare);
            return 1;
        }
        bareBest = bareBest < 0 ? b : std::min(bareBest, b);
        wrappedBest = wrappedBest < 0 ? w : std::min(wrappedBest, w);
    }
    PQfinish(bare);
    std::printf("bench pg_result_rows: %.2f (ExecStmt with rows / bare PQexec)\n", wrappedBest / bareBest);
    std::printf("  bare %.0f ms, ExecStmt %.0f ms processor time for %d rows (best of %d, %s)\n", bareBest,
                wrappedBest, kRows, kRounds, qPrintable(loadAverage()));
    return 0;
}
