/*
 * Adds up the source rows in memory, in a map ordered by the two keys, and then inserts one row
 * per key pair. Build runs read before write and stops at the first failure, which is logged. Both
 * follow the target's measures by index, so select columns, slots and insert parameters must keep
 * one order. No transaction is opened here: rows inserted before a failure are left to the caller.
 */
#include "import/cstoreitemfigures.h"

#include "db/csqlitestatement.h"
#include "query/cfiguretables.h"

#include <QDebug>
#include <QString>

#include <sqlite3.h>

namespace
{
const CFigureTables::Table &target()
{
    return CFigureTables::Get(QStringLiteral("FigStoreItems"));
}

// The target's keys, then the source's measures in the order of both tables.
QByteArray readSql()
{
    const CFigureTables::Table &source = CFigureTables::Get(target().source);
    QStringList columns = target().keyColumns();
    for (const CFigureTables::Measure measure : target().measures)
        columns << source.column(measure);
    return QStringLiteral("select %1 from %2").arg(columns.join(QLatin1String(", ")), source.name).toUtf8();
}

// Measure i is read from column 2 + i, counted from 0, and bound to parameter 3 + i, counted from
// 1.
const int KeyColumns = 2;
} // namespace

void CStoreItemFigures::Figures::add(const CSqliteStatement &row)
{
    for (int i = 0; i < Measures; ++i) {
        const int column = KeyColumns + i;
        if (row.columnIsNull(column))
            continue;
        if (CFigureTables::IsCount(target().measures.at(i)))
            counts[i] += row.columnInt(column);
        else
            sums[i] += row.columnDouble(column);
        // Values NULL, 2.5, NULL give 2.5; with NULL alone this stays false and write binds NULL
        // for a sum, but 0 for a count.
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
    CSqliteStatement rows(handle, readSql());
    if (!rows.isValid())
        return fail(rows, "prepare error");
    while (rows.step() == SQLITE_ROW)
        figures[{rows.columnInt(0), rows.columnInt(1)}].add(rows);
    // The loop also ends on an error, and totals of a partial reading must not reach write.
    return rows.code() == SQLITE_DONE || fail(rows, "can't read the item figures");
}

bool CStoreItemFigures::write()
{
    CSqliteStatement insert(handle, CFigureTables::InsertSql(target()).toUtf8());
    if (!insert.isValid())
        return fail(insert, "prepare error");
    for (const auto &entry : figures) {
        insert.bindInt(1, entry.first.first);
        insert.bindInt(2, entry.first.second);
        const Figures &f = entry.second;
        for (int i = 0; i < Measures; ++i) {
            const int parameter = KeyColumns + 1 + i;
            if (CFigureTables::IsCount(target().measures.at(i)))
                insert.bindInt(parameter, f.counts[i]);
            else if (f.any[i])
                insert.bindDouble(parameter, f.sums[i]);
            else
                insert.bindNull(parameter);
        }
        const int rc = insert.step();
        // SQLite takes no new bindings on a stepped statement until it is reset, so the result is
        // kept first.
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
