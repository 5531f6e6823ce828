#include "import/cstoreitemfigures.h"

#include <QDebug>
#include <QString>

#include <sqlite3.h>

#include <memory>

namespace
{
// Store and item first, then the counts and the sums in the order of both tables.
const char *const ReadSql =
    "select doc_id_strid, tas_id_itmid, fit_n_docs, fit_n_retdocs, fit_n_lines, fit_n_sales, fit_n_ret, "
    "fit_n_rev, fit_n_qty from FigItems";
const char *const InsertSql =
    "insert into FigStoreItems (doc_id_strid, tas_id_itmid, fsi_n_docs, fsi_n_retdocs, fsi_n_lines, "
    "fsi_n_sales, fsi_n_ret, fsi_n_rev, fsi_n_qty) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
const int KeyColumns = 2;

struct Finalize {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;
} // namespace

void CStoreItemFigures::Figures::add(sqlite3_stmt *row)
{
    for (int i = 0; i < Counts; ++i)
        counts[i] += sqlite3_column_int64(row, KeyColumns + i);
    for (int i = 0; i < Sums; ++i) {
        const int column = KeyColumns + Counts + i;
        if (sqlite3_column_type(row, column) == SQLITE_NULL)
            continue;
        sums[i] += sqlite3_column_double(row, column);
        any[i] = true;
    }
}

CStoreItemFigures::CStoreItemFigures(sqlite3 *handle) : handle(handle) {}

bool CStoreItemFigures::Build()
{
    figures.clear();
    return read() && write();
}

bool CStoreItemFigures::read()
{
    sqlite3_stmt *raw = nullptr;
    if (!handle || sqlite3_prepare_v2(handle, ReadSql, -1, &raw, nullptr) != SQLITE_OK)
        return fail("prepare error");
    const Statement rows(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        figures[{sqlite3_column_int64(raw, 0), sqlite3_column_int64(raw, 1)}].add(raw);
    return rc == SQLITE_DONE || fail("can't read the item figures");
}

bool CStoreItemFigures::write()
{
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(handle, InsertSql, -1, &raw, nullptr) != SQLITE_OK)
        return fail("prepare error");
    const Statement insert(raw);
    for (const auto &entry : figures) {
        sqlite3_bind_int64(raw, 1, entry.first.first);
        sqlite3_bind_int64(raw, 2, entry.first.second);
        const Figures &f = entry.second;
        for (int i = 0; i < Counts; ++i)
            sqlite3_bind_int64(raw, 3 + i, f.counts[i]);
        for (int i = 0; i < Sums; ++i) {
            if (f.any[i])
                sqlite3_bind_double(raw, 3 + Counts + i, f.sums[i]);
            else
                sqlite3_bind_null(raw, 3 + Counts + i);
        }
        const int rc = sqlite3_step(raw);
        sqlite3_reset(raw);
        if (rc != SQLITE_DONE)
            return fail("step error");
    }
    return true;
}

bool CStoreItemFigures::fail(const char *what)
{
    qWarning() << "CStoreItemFigures:" << what << "-"
               << (handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString());
    return false;
}
