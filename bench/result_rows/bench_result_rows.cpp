// Cost of turning result rows into variants: a select of 1M rows x 6 columns through
// CSqliteDB::ExecStmt with a result list, against the bare sqlite3_exec of the same statement with
// an empty row callback, on the same connection.
#include "db/csqlitedb.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{
const int kRows = 1000000;
// On a machine shared with other builds and benchmarks a round of either side can take half as long
// again as its best; the best of this many rounds of each is found again from run to run.
const int kRounds = 15;

const char kFill[] = "create table sales(s_id_doc, s_s_name, s_n_qty, s_n_sum, s_dt_day, s_s_code);"
                     "with recursive r(i) as (select 1 union all select i + 1 from r limit 1000000) "
                     "insert into sales select i, 'Товар ' || (i % 977), i % 13, (i % 1000) / 7.0, "
                     "'2024-05-' || (10 + i % 20), 'A' || i from r";
const char kSelect[] = "select s_id_doc, s_s_name, s_n_qty, s_n_sum, s_dt_day, s_s_code from sales";

int emptyRow(void *, int, char **, char **)
{
    return 0;
}

// Processor time, so that other load on the machine disturbs the ratio less than wall time would.
double cpuMilliseconds()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

double bareExec(sqlite3 *db)
{
    const double start = cpuMilliseconds();
    if (sqlite3_exec(db, kSelect, emptyRow, nullptr, nullptr) != SQLITE_OK)
        return -1;
    return cpuMilliseconds() - start;
}

double wrapperExec(CSqliteDB &db)
{
    QVariantList rows;
    const double start = cpuMilliseconds();
    if (!db.ExecStmt(QString::fromLatin1(kSelect), &rows) || rows.size() != kRows)
        return -1;
    return cpuMilliseconds() - start; // freeing the rows is the caller's business, not timed
}
} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    CSqliteDB db;
    if (!CSqliteDB::Create(path) || !db.Open(path, QString(), false, false) ||
        !db.ExecStmt(QString::fromUtf8(kFill))) {
        std::fprintf(stderr, "bench result_rows: can't build the database\n");
        return 1;
    }
    double bare = -1, wrapped = -1;
    bareExec(db.GetHandle()); // warms the page cache
    for (int round = 0; round < kRounds; ++round) {
        const double b = bareExec(db.GetHandle()), w = wrapperExec(db);
        if (b < 0 || w < 0) {
            std::fprintf(stderr, "bench result_rows: the select failed\n");
            return 1;
        }
        bare = bare < 0 ? b : std::min(bare, b);
        wrapped = wrapped < 0 ? w : std::min(wrapped, w);
    }
    std::printf("bench result_rows: %.2f (ExecStmt with rows / bare sqlite3_exec)\n", wrapped / bare);
    std::printf("  bare %.0f ms, ExecStmt %.0f ms processor time for %d rows (best of %d)\n", bare, wrapped,
                kRows, kRounds);
    return 0;
}
