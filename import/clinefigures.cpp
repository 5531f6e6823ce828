/*
 * Reads the item lines of one day and store once and builds three levels of figures from them.
 * Prepare() must come first: it makes the statements and matches the lines' columns to the insert
 * per item and receipt. Build() then adds each line to the maps per receipt, per item and per item
 * within the current receipt. The last map is written and emptied whenever the receipt changes,
 * while the other two are written after the reading ends.
 */
#include "import/clinefigures.h"

#include "import/cfigureupdate.h"
#include "query/cfiguretables.h"

#include <QDebug>
#include <QString>

#include <sqlite3.h>

#include <cmath>

namespace
{
const int ReturnType = 12;

// The lines come receipt by receipt: the index of the day and store gives the receipts by closing
// time and identifier, so the order costs no sort. The receipt's columns follow, named as in
// FigItemDocs.
const char *const LinesSql =
    "select d.doc_id_docid, t.tas_id_itmid, t.tas_n_type, t.tas_n_sum_real, t.tas_n_quan, "
    "d.doc_dt_time as doc_dt_time, d.doc_s_wp as doc_s_wp, d.doc_n_wpid as doc_n_wpid, "
    "d.doc_id_chsid as doc_id_chsid, d.doc_id_chkid as doc_id_chkid "
    "from Documents d cross join Transactions t on t.tas_id_docid = d.doc_id_docid "
    "where d.doc_dt_date = :day and d.doc_id_strid = :store order by d.doc_dt_time, d.doc_id_docid";
const char *const Who = "CLineFigures";

const CFigureTables::Table &docsTable()
{
    return CFigureTables::Get(QStringLiteral("FigDocs"));
}

const CFigureTables::Table &itemsTable()
{
    return CFigureTables::Get(QStringLiteral("FigItems"));
}

const CFigureTables::Table &itemDocsTable()
{
    return CFigureTables::Get(QStringLiteral("FigItemDocs"));
}

const QString kItem = QStringLiteral("tas_id_itmid");

// Positions in the select list of LinesSql, so both change together; the columns after these are
// found by name.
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
    // A NULL figure reads as 0 from SQLite, so the two flags are what tells a missing figure from
    // a real zero.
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
    // Receipts 5, 5, 8 count as 2. This needs a receipt's lines to come together and no identifier
    // to be -1, the starting value.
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
        // Adds nothing but marks the sum as present, so an item that was only returned gets sales
        // of 0 instead of NULL, even if the line's own sum is NULL.
        sales.add(0);
        quantity.add(0);
        if (line.hasSum) {
            // The sign in the line does not matter: -30 and 30 both give returned 30 and revenue
            // -30.
            returned.add(std::fabs(line.sum));
            revenue.add(-std::fabs(line.sum));
        }
        if (line.hasQuantity) {
            retQuantity.add(std::fabs(line.quantity));
            netQuantity.add(-std::fabs(line.quantity));
        }
        return;
    }
    if (lastSaleDoc != line.doc) {
        ++saleDocs;
        lastSaleDoc = line.doc;
    }
    returned.add(0);
    retQuantity.add(0);
    if (line.hasSum) {
        sales.add(line.sum);
        revenue.add(line.sum);
    }
    if (line.hasQuantity) {
        quantity.add(line.quantity);
        netQuantity.add(line.quantity);
    }
}

CLineFigures::CLineFigures(sqlite3 *handle) : handle(handle) {}

CLineFigures::~CLineFigures()
{
    sqlite3_finalize(lines);
    sqlite3_finalize(insertDoc);
    sqlite3_finalize(insertItem);
    sqlite3_finalize(insertItemDoc);
}

bool CLineFigures::Prepare()
{
    if (!handle)
        return fail("no db");
    // A receipt that gained lines had its row already.
    const QByteArray insertDocSql =
        CFigureTables::InsertSql(docsTable(), QStringLiteral("insert or replace")).toUtf8();
    const QByteArray insertItemSql = CFigureTables::InsertSql(itemsTable()).toUtf8();
    const QByteArray insertItemDocSql =
        CFigureTables::InsertSql(itemDocsTable(), QStringLiteral("insert or replace")).toUtf8();
    if (sqlite3_prepare_v2(handle, LinesSql, -1, &lines, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle, insertDocSql.constData(), -1, &insertDoc, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle, insertItemSql.constData(), -1, &insertItem, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle, insertItemDocSql.constData(), -1, &insertItemDoc, nullptr) != SQLITE_OK)
        return fail("prepare error");
    // Needs both statements prepared, as it reads the parameter names of one and the column names
    // of the other.
    return prepareItemDocs();
}

// Each key of FigItemDocs but the item, the receipt, the day and the store comes from the lines'
// column of its name.
bool CLineFigures::prepareItemDocs()
{
    receiptColumns.clear();
    const QStringList keys = itemDocsTable().keyColumns();
    itemDocItem = keys.indexOf(kItem) + 1;
    itemDocReceipt = keys.indexOf(QStringLiteral("doc_id_docid")) + 1;
    for (int k = 0; k < keys.size(); ++k) {
        const char *name = sqlite3_bind_parameter_name(insertItemDoc, k + 1);
        if (k + 1 == itemDocItem || k + 1 == itemDocReceipt || (name && name[0] == ':'))
            continue;
        // Searches from the last column down and ends at -1 when no name matches; a key without a
        // column is an error here, as its parameter would otherwise stay unset.
        int column = sqlite3_column_count(lines) - 1;
        while (column >= 0 && keys.at(k) != QLatin1String(sqlite3_column_name(lines, column)))
            --column;
        if (column < 0)
            return fail("the item lines lack a column of the figures per item and receipt");
        // Parameters count from 1 and columns from 0: a third key named doc_dt_time gives the pair
        // 3 and 5.
        receiptColumns.emplace_back(k + 1, column);
    }
    return true;
}

bool CLineFigures::Build(sqlite3_stmt *row)
{
    docs.clear();
    items.clear();
    itemDocs.clear();
    // Bound before the reading, because readLines() already writes rows with this statement.
    CFigureUpdate::BindRow(insertItemDoc, row);
    return readLines(row) && writeDocs() && writeItems(row);
}

bool CLineFigures::readLines(sqlite3_stmt *row)
{
    CFigureUpdate::BindRow(lines, row);
    int rc = SQLITE_DONE;
    qint64 receipt = -1;
    bool written = true;
    while (written && (rc = sqlite3_step(lines)) == SQLITE_ROW) {
        const Line line(lines);
        if (line.doc != receipt) {
            // The insert still holds the previous receipt's columns here, so its rows go out
            // before the new ones are bound. For lines of receipts 5, 5, 8, the rows of 5 are
            // written on reaching 8 and those of 8 after the loop.
            written = writeItemDocs();
            bindReceipt(receipt = line.doc);
        }
        docs[line.doc].add(line);
        const qint64 item = sqlite3_column_int64(lines, ItemColumn);
        items[item].add(line);
        itemDocs[item].add(line);
    }
    sqlite3_reset(lines);
    return written && (rc == SQLITE_DONE || fail("can't read the item lines")) && writeItemDocs();
}

void CLineFigures::bindReceipt(qint64 doc)
{
    sqlite3_bind_int64(insertItemDoc, itemDocReceipt, doc);
    // Takes the values from the row the lines stand on; SQLite copies them, so they last while
    // later lines are read.
    for (const auto &bound : receiptColumns)
        sqlite3_bind_value(insertItemDoc, bound.first, sqlite3_column_value(lines, bound.second));
}

bool CLineFigures::writeItemDocs()
{
    for (const auto &item : itemDocs) {
        sqlite3_bind_int64(insertItemDoc, itemDocItem, item.first);
        bindMeasures(insertItemDoc, itemDocsTable(), item.second);
        if (!CFigureUpdate::StepOnce(handle, insertItemDoc, Who))
            return false;
    }
    itemDocs.clear();
    return true;
}

bool CLineFigures::writeDocs()
{
    for (const auto &doc : docs) {
        // Takes the receipt to be the first key of FigDocs.
        sqlite3_bind_int64(insertDoc, 1, doc.first);
        bindMeasures(insertDoc, docsTable(), doc.second);
        if (!CFigureUpdate::StepOnce(handle, insertDoc, Who))
            return false;
    }
    return true;
}

bool CLineFigures::writeItems(sqlite3_stmt *row)
{
    CFigureUpdate::BindRow(insertItem, row);
    // The item's place among the keys is looked up by name, as the day and store are bound from
    // the row.
    const int itemParameter = itemsTable().keyColumns().indexOf(kItem) + 1;
    for (const auto &item : items) {
        sqlite3_bind_int64(insertItem, itemParameter, item.first);
        bindMeasures(insertItem, itemsTable(), item.second);
        if (!CFigureUpdate::StepOnce(handle, insertItem, Who))
            return false;
    }
    return true;
}

// The measures follow the keys, in the order of the table.
void CLineFigures::bindMeasures(sqlite3_stmt *target, const CFigureTables::Table &table,
                                const Figures &figures)
{
    // Raised before each use: with three keys, the first measure is parameter 4.
    int parameter = table.keys.size();
    for (const CFigureTables::Measure measure : table.measures) {
        ++parameter;
        // Both arrays are indexed by the distance from the first measure of their kind, so their
        // order has to match that of the Measure values: index 1 is retDocs here and returned
        // below.
        const qint64 counts[] = {figures.docs, figures.retDocs, figures.lines, figures.retLines};
        const Sum *sums[] = {&figures.sales,    &figures.returned,    &figures.revenue,
                             &figures.quantity, &figures.retQuantity, &figures.netQuantity};
        // Has no place in counts, so it is taken out before the general count branch.
        if (measure == CFigureTables::SaleDocs)
            sqlite3_bind_int64(target, parameter, figures.saleDocs);
        else if (CFigureTables::IsCount(measure))
            sqlite3_bind_int64(target, parameter, counts[measure - CFigureTables::Docs]);
        else if (sums[measure - CFigureTables::Sales]->any)
            sqlite3_bind_double(target, parameter, sums[measure - CFigureTables::Sales]->value);
        else
            sqlite3_bind_null(target, parameter);
    }
}

bool CLineFigures::fail(const char *what)
{
    return CFigureUpdate::Fail(handle, Who, what);
}
