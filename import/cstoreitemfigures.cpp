/*
 * Adds up the rows of FigItems per store and item in memory, then inserts one row for each pair
 * into FigStoreItems. Build() empties the map, read() fills it, and write() runs only when reading
 * succeeded. Columns are found by position, so both SQL texts have to keep the order of keys,
 * counts and sums and agree with Counts and Sums.
 */
#include "import/cstoreitemfigures.h"

#include "db/csqlitestatement.h"

#include <QDebug>
#include <QString>

#include <sqlite3.h>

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
} // namespace

void CStoreItemFigures::Figures::add(const CSqliteStatement &row)
{
    for (int i = 0; i < Counts; ++i)
        counts[i] += row.columnInt(KeyColumns + i);
    for (int i = 0; i < Sums; ++i) {
        // The sums begin at column 2 + 3 = 5.
        const int column = KeyColumns + Counts + i;
        if (row.columnIsNull(column))
            continue;
        sums[i] += row.columnDouble(column);
        // Lets write() tell a sum of 0 from one that had no figures.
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
    CSqliteStatement rows(handle, ReadSql);
    if (!rows.isValid())
        return fail(rows, "prepare error");
    while (rows.step() == SQLITE_ROW)
        figures[{rows.columnInt(0), rows.columnInt(1)}].add(rows);
    // The loop also ends on an error, so only SQLITE_DONE shows that all rows were read.
    return rows.code() == SQLITE_DONE || fail(rows, "can't read the item figures");
}

bool CStoreItemFigures::write()
{
    CSqliteStatement insert(handle, InsertSql);
    if (!insert.isValid())
        return fail(insert, "prepare error");
    for (const auto &entry : figures) {
        insert.bindInt(1, entry.first.first);
        insert.bindInt(2, entry.first.second);
        const Figures &f = entry.second;
        // Parameters are numbered from 1, unlike columns: the counts go to 3 to 5, the sums to 6
        // to 9.
        for (int i = 0; i < Counts; ++i)
            insert.bindInt(3 + i, f.counts[i]);
        for (int i = 0; i < Sums; ++i) {
            if (f.any[i])
                insert.bindDouble(3 + Counts + i, f.sums[i]);
            else
                insert.bindNull(3 + Counts + i);
        }
        const int rc = insert.step();
        // The result is kept before the reset, which readies the statement for the next pair. Rows
        // inserted before a failure are not taken back here.
        insert.reset();
        if (rc != SQLITE_DONE)
            return fail(insert, "step error");
    }
    return true;
}

bool CStoreItemFigures::fail(const CSqliteStatement &statement, const char *what)
{
    qWarning() << "CStoreItemFigures:" << what << "-" << statement.errorMessage();
    return false;
}
