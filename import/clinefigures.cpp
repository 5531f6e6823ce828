#include "import/clinefigures.h"

#include "import/cfigureupdate.h"

#include <QDebug>
#include <QString>

#include <sqlite3.h>

#include <cmath>

namespace
{
const int ReturnType = 12;

// The lines come receipt by receipt: the index of the day and store gives the receipts by closing
// time and identifier, so the order costs no sort.
const char *const LinesSql =
    "select d.doc_id_docid, t.tas_id_itmid, t.tas_n_type, t.tas_n_sum_real, t.tas_n_quan "
    "from Documents d cross join Transactions t on t.tas_id_docid = d.doc_id_docid "
    "where d.doc_dt_date = :day and d.doc_id_strid = :store order by d.doc_dt_time, d.doc_id_docid";
// A receipt that gained lines had its row already.
const char *const InsertDocSql = "insert or replace into FigDocs (fdc_id_docid, fdc_n_lines, fdc_n_retlines, "
                                 "fdc_n_sales, fdc_n_ret, fdc_n_rev, "
                                 "fdc_n_qty) values (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
const char *const InsertItemSql =
    "insert into FigItems (doc_dt_date, doc_id_strid, tas_id_itmid, fit_n_docs, fit_n_retdocs, fit_n_lines, "
    "fit_n_sales, fit_n_ret, fit_n_rev, fit_n_qty) values (:day, :store, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

enum Column { DocColumn, ItemColumn, TypeColumn, SumColumn, QuantityColumn };

// A type equal to 12 as the statements compare it: a number, never a text.
bool isReturn(sqlite3_stmt *row)
{
    const int type = sqlite3_column_type(row, TypeColumn);
    return (type == SQLITE_INTEGER || type == SQLITE_FLOAT) &&
           sqlite3_column_double(row, TypeColumn) == double(ReturnType);
}
} // namespace

// One item line as the figures read it; a text figure counts as the number it starts with, as
// it does in a sum.
struct CLineFigures::Line {
    explicit Line(sqlite3_stmt *row)
        : doc(sqlite3_column_int64(row, DocColumn)), ret(isReturn(row)),
          hasSum(sqlite3_column_type(row, SumColumn) != SQLITE_NULL),
          hasQuantity(sqlite3_column_type(row, QuantityColumn) != SQLITE_NULL),
          sum(sqlite3_column_double(row, SumColumn)), quantity(sqlite3_column_double(row, QuantityColumn))
    {
    }
    qint64 doc;
    bool ret, hasSum, hasQuantity;
    double sum, quantity;
};

void CLineFigures::Figures::add(const Line &line)
{
    ++lines;
    if (lastDoc != line.doc) {
        ++docs;
        lastDoc = line.doc;
    }
    if (line.ret) {
        ++retLines;
        if (lastRetDoc != line.doc) {
            ++retDocs;
            lastRetDoc = line.doc;
        }
        sales.add(0);
        quantity.add(0);
        if (line.hasSum) {
            returned.add(std::fabs(line.sum));
            revenue.add(-std::fabs(line.sum));
        }
        return;
    }
    returned.add(0);
    if (line.hasSum) {
        sales.add(line.sum);
        revenue.add(line.sum);
    }
    if (line.hasQuantity)
        quantity.add(line.quantity);
}

CLineFigures::CLineFigures(sqlite3 *handle) : handle(handle) {}

CLineFigures::~CLineFigures()
{
    sqlite3_finalize(lines);
    sqlite3_finalize(insertDoc);
    sqlite3_finalize(insertItem);
}

bool CLineFigures::Prepare()
{
    if (!handle)
        return fail("no db");
    if (sqlite3_prepare_v2(handle, LinesSql, -1, &lines, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle, InsertDocSql, -1, &insertDoc, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle, InsertItemSql, -1, &insertItem, nullptr) != SQLITE_OK)
        return fail("prepare error");
    return true;
}

bool CLineFigures::Build(sqlite3_stmt *row)
{
    docs.clear();
    items.clear();
    return readLines(row) && writeDocs() && writeItems(row);
}

bool CLineFigures::readLines(sqlite3_stmt *row)
{
    CFigureUpdate::BindRow(lines, row);
    int rc;
    while ((rc = sqlite3_step(lines)) == SQLITE_ROW) {
        const Line line(lines);
        docs[line.doc].add(line);
        items[sqlite3_column_int64(lines, ItemColumn)].add(line);
    }
    sqlite3_reset(lines);
    return rc == SQLITE_DONE || fail("can't read the item lines");
}

bool CLineFigures::writeDocs()
{
    for (const auto &doc : docs) {
        sqlite3_bind_int64(insertDoc, 1, doc.first);
        sqlite3_bind_int64(insertDoc, 2, doc.second.lines);
        sqlite3_bind_int64(insertDoc, 3, doc.second.retLines);
        bindFigures(insertDoc, 4, doc.second);
        if (!step(insertDoc))
            return false;
    }
    return true;
}

bool CLineFigures::writeItems(sqlite3_stmt *row)
{
    CFigureUpdate::BindRow(insertItem, row);
    for (const auto &item : items) {
        sqlite3_bind_int64(insertItem, 3, item.first);
        sqlite3_bind_int64(insertItem, 4, item.second.docs);
        sqlite3_bind_int64(insertItem, 5, item.second.retDocs);
        sqlite3_bind_int64(insertItem, 6, item.second.lines);
        bindFigures(insertItem, 7, item.second);
        if (!step(insertItem))
            return false;
    }
    return true;
}

// Sales, returns, revenue and quantity from parameter `first` on.
void CLineFigures::bindFigures(sqlite3_stmt *target, int first, const Figures &figures)
{
    const Sum *sums[] = {&figures.sales, &figures.returned, &figures.revenue, &figures.quantity};
    for (int i = 0; i < 4; ++i) {
        if (sums[i]->any)
            sqlite3_bind_double(target, first + i, sums[i]->value);
        else
            sqlite3_bind_null(target, first + i);
    }
}

bool CLineFigures::step(sqlite3_stmt *stmt)
{
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || fail("step error");
}

bool CLineFigures::fail(const char *what)
{
    qWarning() << "CLineFigures:" << what << "-"
               << (handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString());
    return false;
}
