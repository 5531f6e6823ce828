/*
 * Describes a set of pre-summed sales figure tables once, as data, and derives from it both the
 * SQL that creates, clears, fills and drops them and the choice of what a statement reads. Filling
 * goes in stages that each sum what an earlier one left: rows written through InsertSql, then
 * DayAndStoreSql, DaySql and WholePeriodSql, with CompleteSql last to record the marks. ReadStatus
 * reads those marks back, and Choose takes the first table by rank that can answer the statement,
 * or the receipt lines themselves when none can. The build statements are SQLite's, while the
 * reading side takes a dialect.
 */
#include "query/cfiguretables.h"

#include "db/cdbconnection.h"
#include "query/cstmttemplate.h"

#include <algorithm>
#include <limits>

namespace
{
const QString kDay = QStringLiteral("doc_dt_date");
const QString kStore = QStringLiteral("doc_id_strid");
const QString kItem = QStringLiteral("tas_id_itmid");
const QString kReceipt = QStringLiteral("doc_id_docid");
const QString kHour = QStringLiteral("hour");
// The first two characters of the time text, so "14:05" gives "14". Applied to a value that is
// already an hour it changes nothing.
const QString kHourExpr = QStringLiteral("substr(doc_dt_time, 1, 2)");

using Key = CFigureTables::Key;
using Measure = CFigureTables::Measure;
using Table = CFigureTables::Table;

// These keys copy the strings above while the program starts, so they must stay below them.
// Tables() copies the keys in turn and must not be called from a static initializer elsewhere,
// which could run before this one.
const Key dayKey{kDay, QStringLiteral("datetime not null")};
const Key storeKey{kStore, QStringLiteral("integer not null references Stores(str_id_strid)")};
const Key itemKey{kItem, QStringLiteral("integer not null references Items(itm_id_itmid)")};
const Key tillKey{QStringLiteral("doc_s_wp"), QStringLiteral("text")};
const Key tillNumberKey{QStringLiteral("doc_n_wpid"), QStringLiteral("integer")};
const Key cashierKey{QStringLiteral("doc_id_chsid"),
                     QStringLiteral("integer not null references Cashiers(chs_id_chsid)")};
// Stored under the name of the time column although it holds only the hour; the third value
// (hourOnly) makes receiptsSql write the shortened expression and hasColumn offer "hour" instead
// of the time.
const Key hourKey{QStringLiteral("doc_dt_time"), QStringLiteral("text"), true};
const Key timeKey{QStringLiteral("doc_dt_time"), QStringLiteral("datetime not null")};
const Key receiptKey{kReceipt, QStringLiteral("integer not null references Documents(doc_id_docid)")};
const Key receiptNumberKey{QStringLiteral("doc_id_chkid"), QStringLiteral("integer not null")};

// What a table stores unless describe() replaces it. RetLines is left out: it is kept per receipt,
// and per item and receipt, where RetDocs and SaleDocs are worked out from it. A statement asking
// for it by day therefore falls through to the receipt lines.
const QVector<Measure> summedMeasures{CFigureTables::Docs,    CFigureTables::RetDocs, CFigureTables::Lines,
                                      CFigureTables::Sales,   CFigureTables::Ret,     CFigureTables::Rev,
                                      CFigureTables::Qty,     CFigureTables::RetQty,  CFigureTables::NetQty,
                                      CFigureTables::SaleDocs};

// Fills what every description states; primary key, indexes and mark are set by describe()
// afterwards where a table needs them. A lower rank is tried earlier by Choose, so it should go to
// the table with fewer rows to read.
Table table(const char *name, const char *prefix, const char *comment, const QVector<Key> &keys,
            CFigureTables::Build build, const char *source, int rank)
{
    Table t;
    t.name = QLatin1String(name);
    t.prefix = QLatin1String(prefix);
    t.comment = QLatin1String(comment);
    t.keys = keys;
    t.measures = summedMeasures;
    t.build = build;
    t.source = QLatin1String(source);
    t.choiceRank = rank;
    return t;
}

// The table's name is part of the index name because SQLite keeps index names unique across the
// whole database, and many tables have a "DayStore" index.
CFigureTables::Index index(const Table &t, const char *suffix, const QStringList &columns)
{
    return {t.name + QLatin1String(suffix), columns};
}

// Runs inside the initialization of the static in Tables(), so nothing here may call Tables() or
// Get(). Sources are therefore given by name and looked up later.
QVector<Table> describe()
{
    using F = CFigureTables;
    Table docs = table("FigDocs", "fdc",
                       "Per receipt: its item lines, return lines, sales, returns, revenue and quantities",
                       {{QStringLiteral("fdc_id_docid"),
                         QStringLiteral("integer not null primary key references Documents(doc_id_docid)")}},
                       F::FromLines, "", 0);
    // A row here is one receipt, so the receipt counts are not stored; receiptsSum derives them
    // from Lines and RetLines.
    docs.measures = {F::Lines, F::RetLines, F::Sales, F::Ret, F::Rev, F::Qty, F::RetQty, F::NetQty};
    docs.perReceipt = true;
    Table receipts =
        table("FigReceipts", "frc", "Per day, store, till, cashier and hour",
              {dayKey, storeKey, tillKey, tillNumberKey, cashierKey, hourKey}, F::FromReceipts, "", 8);
    receipts.indexes = {index(receipts, "DayStore", {kDay, kStore})};
    Table items = table("FigItems", "fit", "Per day, store and item, in item order",
                        {dayKey, storeKey, itemKey}, F::FromLines, "", 9);
    items.primaryKey = QStringList{kItem, kDay, kStore};
    items.indexes = {index(items, "DayStore", {kDay, kStore})};
    Table hours = table("FigHours", "fhr", "Per day and hour of all stores", {dayKey, hourKey}, F::Summed,
                        "FigStoreHours", 1);
    hours.indexes = {index(hours, "Day", {kDay})};
    Table itemDays = table("FigItemDays", "fid", "Per day and item of all stores, in item order",
                           {dayKey, itemKey}, F::Summed, "FigItems", 2);
    itemDays.primaryKey = QStringList{kItem, kDay};
    itemDays.indexes = {index(itemDays, "Day", {kDay})};
    Table storeDays =
        table("FigStoreDays", "fsd", "Per day and store", {dayKey, storeKey}, F::Summed, "FigStoreHours", 3);
    storeDays.indexes = {index(storeDays, "DayStore", {kDay, kStore})};
    // The hour is part of this table's primary key, and a table without rowid accepts no null in
    // its key, hence the stricter declaration on a copy of the shared key.
    Key storeHour = hourKey;
    storeHour.declaration = QStringLiteral("text not null");
    Table storeHours =
        table("FigStoreHours", "fsh", "Per day, store and hour, a store's rows of a day together",
              {dayKey, storeKey, storeHour}, F::Summed, "FigReceipts", 7);
    storeHours.primaryKey = QStringList{kDay, kStore, hourKey.column};
    storeHours.mark = F::StoreHoursMark;
    Table staffDays =
        table("FigStaffDays", "fsf", "Per day, store, till and cashier",
              {dayKey, storeKey, tillKey, tillNumberKey, cashierKey}, F::Summed, "FigReceipts", 6);
    staffDays.indexes = {index(staffDays, "DayStore", {kDay, kStore})};
    Table storeItems =
        table("FigStoreItems", "fsi", "Over the whole period per store and item, in store order",
              {storeKey, itemKey}, F::Summed, "FigItems", 4);
    storeItems.primaryKey = QStringList{kStore, kItem};
    storeItems.summedInCode = true;
    storeItems.mark = F::WholePeriodMark;
    Table staff = table("FigStaff", "fst", "Over the whole period per store, till and cashier",
                        {storeKey, tillKey, tillNumberKey, cashierKey}, F::Summed, "FigStaffDays", 5);
    staff.mark = F::WholePeriodMark;
    // An item chosen alone reads only its own rows, in the order of the receipt list.
    Table itemDocs = table("FigItemDocs", "fix",
                           "Per item and receipt, with the receipt's columns, in item and closing time order",
                           {itemKey, dayKey, timeKey, receiptKey, storeKey, tillKey, tillNumberKey,
                            cashierKey, receiptNumberKey},
                           F::FromLines, "", 10);
    itemDocs.measures = {F::Lines, F::RetLines, F::Sales, F::Ret, F::Rev};
    // The key's order is the storage order: one item's rows lie together by day and time. The
    // receipt comes last to keep two receipts closed at the same time apart.
    itemDocs.primaryKey = QStringList{kItem, kDay, timeKey.column, kReceipt};
    itemDocs.perItemReceipt = true;
    itemDocs.mark = F::ItemDocsMark;
    Key itemHour = hourKey;
    itemHour.declaration = QStringLiteral("text not null");
    Table itemHours = table("FigItemHours", "fih", "Per day, item and hour of all stores, in item order",
                            {itemKey, dayKey, itemHour}, F::FromItemReceipts, "FigItemDocs", 2);
    itemHours.measures = {F::Docs, F::RetDocs, F::Lines, F::Sales, F::Ret, F::Rev};
    itemHours.primaryKey = QStringList{kItem, kDay, hourKey.column};
    itemHours.indexes = {index(itemHours, "Day", {kDay})};
    itemHours.mark = F::ItemDocsMark;
    Table itemStaff =
        table("FigItemStaff", "fis", "Over the whole period per item, store, till and cashier",
              {itemKey, storeKey, tillKey, tillNumberKey, cashierKey}, F::FromItemReceipts, "FigItemDocs", 5);
    itemStaff.measures = itemHours.measures;
    itemStaff.summedInCode = true;
    // The rows come in item order, so an item's rows are read together instead of the whole table.
    itemStaff.indexes = {index(itemStaff, "Item", {kItem})};
    itemStaff.mark = F::ItemDocsMark;
    // The staff page of an item alone groups by cashier or by till: these read a row per cashier
    // and store or per till instead of one per till and cashier, summed with FigItemStaff.
    Table itemCashiers = table("FigItemCashiers", "fic", "Over the whole period per item, cashier and store",
                               {itemKey, cashierKey, storeKey}, F::Summed, "FigItemStaff", 5);
    itemCashiers.measures = itemStaff.measures;
    itemCashiers.summedInCode = true;
    itemCashiers.primaryKey = QStringList{kItem, cashierKey.column, kStore};
    itemCashiers.mark = F::ItemStaffMark;
    Table itemTills =
        table("FigItemTills", "fiw", "Over the whole period per item, till, store and till number",
              {itemKey, tillKey, storeKey, tillNumberKey}, F::Summed, "FigItemStaff", 5);
    itemTills.measures = itemStaff.measures;
    itemTills.summedInCode = true;
    itemTills.indexes = {index(itemTills, "Item", {kItem})};
    itemTills.mark = F::ItemStaffMark;
    // Order matters among equal ranks, since Choose sorts stably: with rank 5 shared, the cashier
    // and till tables of an item are tried before the larger FigItemStaff they are summed from.
    return {docs,      receipts,   items, hours,        itemDays,  itemHours, storeDays, storeHours,
            staffDays, storeItems, staff, itemCashiers, itemTills, itemStaff, itemDocs};
}

// Summed tables after the tables they are summed from.
int depth(const Table &t)
{
    // For example FigReceipts is 0, FigStoreHours 1 and FigStoreDays 2. Only Summed tables follow
    // their source, so a cycle among those sources would recurse without end.
    return t.build == CFigureTables::Summed ? 1 + depth(CFigureTables::Get(t.source)) : 0;
}

// True when the table or one it is summed from carries the mark: FigStoreDays depends on
// StoreHoursMark through FigStoreHours without carrying it.
bool dependsOn(const Table &t, CFigureTables::Mark mark)
{
    return t.mark == mark ||
           (t.build == CFigureTables::Summed && dependsOn(CFigureTables::Get(t.source), mark));
}

// Follows the chain of sums to its start, so FigItemTills counts as built from item receipts
// because FigItemStaff is.
bool builtFrom(const Table &t, CFigureTables::Build build)
{
    return t.build == build || (t.build == CFigureTables::Summed && !t.source.isEmpty() &&
                                builtFrom(CFigureTables::Get(t.source), build));
}

// The tables that pass the filter, sources first, so that statements run in this order never sum a
// table that is still to be filled in the same batch.
template <class Filter> QVector<Table> ordered(Filter filter)
{
    QVector<Table> chosen;
    for (const Table &t : CFigureTables::Tables())
        if (filter(t))
            chosen << t;
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const Table &a, const Table &b) { return depth(a) < depth(b); });
    return chosen;
}

QString deleteSql(const Table &t, const QString &where)
{
    return QStringLiteral("delete from %1%2;\n")
        .arg(t.name, where.isEmpty() ? QString() : QLatin1String(" where ") + where);
}

const QString kDayWhere = QStringLiteral("doc_dt_date = :day");
const QString kDayStoreWhere = QStringLiteral("doc_dt_date = :day and doc_id_strid = :store");

// The keys a statement groups by: those its condition does not fix, or all of them when it fixes
// every one (a group by of none would give a row even for no rows).
QStringList groupKeys(const Table &t, const QString &where)
{
    QStringList keys;
    // A key counts as fixed when the condition compares it with a named parameter, as in
    // "doc_dt_date = :day". FigStoreHours for a day and store thus groups by the hour alone, while
    // FigStoreDays has both its keys fixed and groups by both.
    for (const QString &k : t.keyColumns())
        if (!(where.contains(k + QLatin1String(" = :"))))
            keys << k;
    return keys.isEmpty() ? t.keyColumns() : keys;
}

// How the figures of a receipt (or of an item in it) add up over the receipts of a group.
QString receiptsSum(Measure m, const Table &source)
{
    switch (m) {
    case CFigureTables::Docs:
        return QStringLiteral("count(*)");
    case CFigureTables::RetDocs:
        // A comparison is 1 or 0 in SQLite, so the sum counts receipts. One with 3 lines of which
        // 1 is a return counts as a return receipt and as a sale receipt; with 3 of 3 returned it
        // is only the former.
        return QStringLiteral("sum(%1 > 0)").arg(source.column(CFigureTables::RetLines));
    case CFigureTables::SaleDocs:
        return QStringLiteral("sum(%1 > %2)")
            .arg(source.column(CFigureTables::Lines), source.column(CFigureTables::RetLines));
    default:
        return QStringLiteral("sum(%1)").arg(source.column(m));
    }
}

// The rows of a day (and store) read from the receipts' figures: from, where.
QString receiptsSql(const Table &t, const QString &from, const QString &where, const QStringList &fixed)
{
    // The columns in `fixed` are selected but not grouped by, as the condition holds them to one
    // value. At least one key must remain, or the group by would be empty.
    QStringList values, groups;
    for (const Key &k : t.keys)
        values << (k.hourOnly ? kHourExpr : k.column);
    // Must run while `values` holds only the keys: the measures appended below are aggregates and
    // cannot be grouped by. The hour is grouped by its expression, because the bare column would
    // mean the full time.
    for (const QString &v : values)
        if (!fixed.contains(v))
            groups << v;
    // FigReceipts names no source of its own; its figures per receipt come from FigDocs, joined to
    // Documents by the caller.
    const Table &source =
        CFigureTables::Get(t.build == CFigureTables::FromReceipts ? QStringLiteral("FigDocs") : t.source);
    for (Measure m : t.measures)
        values << receiptsSum(m, source);
    QStringList columns = t.keyColumns();
    for (Measure m : t.measures)
        columns << t.column(m);
    return QStringLiteral("insert into %1 (%2)\n    select %3\n    from %4%5\n    group by %6;\n")
        .arg(t.name, columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")), from,
             QLatin1String("\n    where ") + where, groups.join(QLatin1String(", ")));
}

QString dayAndStoreReceiptsSql(const Table &t)
{
    // SQLite keeps the written order of a cross join: it first finds the receipts of the day and
    // store in Documents, then looks each one up in FigDocs by its primary key, instead of
    // possibly walking all of FigDocs.
    return receiptsSql(t, QStringLiteral("Documents cross join FigDocs on fdc_id_docid = doc_id_docid"),
                       kDayStoreWhere, {kDay, kStore});
}

// The rows of a day read item by item (those the day sold), in the order of the source.
QString dayItemReceiptsSql(const Table &t)
{
    // The source's primary key starts with the item, so a condition on the day alone could not
    // seek in it. Listing the day's items turns the read into one seek per item and day. FigItems
    // must already hold the day, or its items are missing here.
    return receiptsSql(
        t, t.source,
        QStringLiteral("tas_id_itmid in (select tas_id_itmid from FigItems where doc_dt_date = "
                       ":day) and doc_dt_date = :day"),
        {kDay});
}

const QString kLinesFrom = QStringLiteral("Transactions join Documents on doc_id_docid = tas_id_docid");
const QString kReceiptsFrom = QStringLiteral("Documents join FigDocs on fdc_id_docid = doc_id_docid");
// The sources with an index on the day and the store read the rows of a store day by day when the
// statement says which days there are; otherwise a store filter alone reads every row of the
// table. Every day with figures has its hours in FigHours, so the days listed from there leave out
// no row; the calendar lists them faster (a row per day, not per hour), where it holds them all.
const QString kEveryDay = QStringLiteral("doc_dt_date in (select doc_dt_date from FigHours)");
const QString kEveryCalendarDay = QStringLiteral("doc_dt_date in (select cld_dt_date from Calendar)");
// Whether the calendar holds every day from the first to the last day of the figures (it runs over
// the days of the closing records, which may leave out a day with receipts).
QString calendarCovers(const CSqlDialect &dialect)
{
    // The first test finds gaps: a calendar from day 1 to day 31 needs 31 - 1 + 1 = 31 rows, and
    // 30 rows mean a day is missing. The other two compare its ends with those of the figures.
    // With an empty table the comparisons are null, which ends in 0.
    return QStringLiteral(
               "case when (select count(*) from Calendar) = %1 - %2 + 1 and "
               "(select min(doc_dt_date) from FigHours) >= (select min(cld_dt_date) from Calendar) and "
               "(select max(doc_dt_date) from FigHours) <= (select max(cld_dt_date) from Calendar) then 1 "
               "else 0 end")
        .arg(dialect.DayNumber(QStringLiteral("(select max(cld_dt_date) from Calendar)")),
             dialect.DayNumber(QStringLiteral("(select min(cld_dt_date) from Calendar)")));
}

// The condition of a page that leaves every row in.
const QString kEveryRow = QStringLiteral("true");

// The fallback that offers every measure. It relies on the enumeration running without gaps from
// Docs to SaleDocs, in the order of MeasureNames().
CFigureTables::Source linesSource()
{
    CFigureTables::Source s;
    s.from = kLinesFrom;
    s.page = kEveryRow;
    for (int m = CFigureTables::Docs; m <= CFigureTables::SaleDocs; ++m)
        s.measures.insert(CFigureTables::MeasureName(Measure(m)), CFigureTables::LineSql(Measure(m)));
    return s;
}

// Whether a statement may name the column when reading this table. FigDocs is joined to Documents,
// so it offers its columns by their prefix. A table that holds only the hour offers "hour" but not
// the time, whereas one with the full time offers both.
bool hasColumn(const Table &t, const QString &column)
{
    if (t.perReceipt)
        return column.startsWith(QLatin1String("doc_")) || column == kHour;
    for (const Key &k : t.keys)
        if ((k.hourOnly ? kHour : k.column) == column || (column == kHour && k.column == hourKey.column))
            return true;
    return false;
}

const QString kDocsName = QStringLiteral("docs");
const QString kRetDocsName = QStringLiteral("retdocs");
const QString kSaleDocsName = QStringLiteral("saledocs");

bool hasMeasure(const Table &t, const QString &name)
{
    // A row per receipt of the single item filtered counts its receipt.
    if (t.perItemReceipt && (name == kDocsName || name == kRetDocsName || name == kSaleDocsName))
        return true;
    for (Measure m : t.measures)
        if (CFigureTables::MeasureName(m) == name)
            return true;
    return false;
}

// The most values any item filter accepts; one that excludes items accepts all the others.
int itemsFiltered(const CConstraintStack::ConstraintList &constraints)
{
    // 0 means that no filter is set on the item column itself; a filter on an expression around
    // that column is not counted either. usable() asks only whether the result is exactly 1, so
    // taking the largest count errs towards refusing a table.
    int most = 0;
    for (const QVariantMap &c : constraints) {
        if (c.value(QStringLiteral("Stmt")).toString() != kItem)
            continue;
        if (CConstraintStack::Excludes(c))
            return std::numeric_limits<int>::max();
        most = std::max(most, int(c.value(QStringLiteral("Data")).toList().size()));
    }
    return most;
}

bool usable(const Table &t, const QStringList &keys, const QStringList &measures, const QStringList &columns,
            const CFigureTables::Status &status, int items)
{
    // A table has to pass every test: its data is marked complete, it has each column grouped by
    // or filtered on, it holds each measure, and its rows do not count a receipt twice for this
    // statement.
    if (!status.has(t.mark))
        return false;
    for (const QString &c : columns)
        if (!hasColumn(t, c))
            return false;
    for (const QString &m : measures)
        if (!hasMeasure(t, m))
            return false;
    if (t.perReceipt && !keys.contains(kReceipt))
        return false;
    // With several items one receipt has several rows here, so counting rows would no longer count
    // receipts.
    if (t.perItemReceipt && items != 1)
        return false;
    // A receipt holding two items counts once for each, so the receipt counts of a table per item
    // add up only per item, or when exactly one item is filtered (none filtered sums every item).
    const bool countsReceipts = measures.contains(QStringLiteral("docs")) ||
                                measures.contains(QStringLiteral("retdocs")) ||
                                measures.contains(QStringLiteral("saledocs"));
    return !(t.hasKey(kItem) && countsReceipts && !keys.contains(kItem) && items != 1);
}

QString pageCondition(const Table &t, const CConstraintStack::ConstraintList &constraints,
                      const CFigureTables::Status &status)
{
    // Adds a condition on the days only where it helps: the table is read by day and then store,
    // and the statement filters the store but not the day. Without it the index on day and store
    // has no leading value to seek by.
    const QStringList keys = t.keyColumns();
    const bool dayStore = t.perReceipt || (keys.size() >= 2 && keys.at(0) == kDay && keys.at(1) == kStore);
    QStringList on;
    for (const QVariantMap &c : constraints)
        on << c.value(QStringLiteral("Stmt")).toString();
    if (!dayStore || !on.contains(kStore) || on.contains(kDay))
        return kEveryRow;
    return status.calendarCovers ? kEveryCalendarDay : kEveryDay;
}

// A statement per receipt reads the rows per item and receipt as they are, one per receipt.
CFigureTables::Source sourceOf(const Table &t, const QStringList &keys)
{
    CFigureTables::Source s;
    s.table = t.name;
    // Decides how measures are written: as plain columns when each row already is one receipt of
    // the result, otherwise as sums over the group, such as sum(fsd_n_rev).
    s.perReceipt = t.perReceipt || (t.perItemReceipt && keys.contains(kReceipt));
    s.from = t.perReceipt ? kReceiptsFrom : t.name;
    for (Measure m : t.measures)
        s.measures.insert(CFigureTables::MeasureName(m),
                          s.perReceipt ? t.column(m) : QStringLiteral("sum(%1)").arg(t.column(m)));
    if (t.perItemReceipt) {
        // Counted as numbers: the server has no sum of a comparison.
        const QString returned =
            QStringLiteral("(case when %1 > 0 then 1 else 0 end)").arg(t.column(CFigureTables::RetLines));
        s.measures.insert(kDocsName, s.perReceipt ? QStringLiteral("1") : QStringLiteral("count(*)"));
        // `returned` brings its own parentheses, so "sum%1" becomes a complete call.
        s.measures.insert(kRetDocsName, s.perReceipt ? returned : QStringLiteral("sum%1").arg(returned));
        const QString sold = QStringLiteral("(case when %1 > %2 then 1 else 0 end)")
                                 .arg(t.column(CFigureTables::Lines), t.column(CFigureTables::RetLines));
        s.measures.insert(kSaleDocsName, s.perReceipt ? sold : QStringLiteral("sum%1").arg(sold));
    }
    return s;
}

// True for a row of sqlite_master that is a figure table lacking a column of its description.
QString outdatedCondition()
{
    QStringList tables;
    for (const Table &t : CFigureTables::Tables()) {
        QStringList columns;
        // Looks for the column in the stored create statement, where createSql puts a space after
        // each name. The space keeps a longer name from matching: without it "fdc_n_ret" would be
        // found inside "fdc_n_retlines" and its absence missed. Key columns are not checked.
        for (Measure m : t.measures)
            columns << QStringLiteral("instr(sql, '%1 ') = 0").arg(t.column(m));
        tables << QStringLiteral("(name = '%1' and (%2))").arg(t.name, columns.join(QLatin1String(" or ")));
    }
    return tables.join(QLatin1String(" or "));
}

// How many figure tables lack a column of their description.
QString outdatedCount(const CSqlDialect &dialect)
{
    QStringList tables;
    for (const Table &t : CFigureTables::Tables()) {
        QStringList columns;
        for (Measure m : t.measures)
            columns << dialect.HasColumn(t.name, t.column(m)) + QLatin1String(" = 0");
        // A table that does not exist is not counted; only one that exists with too few columns
        // is.
        tables << QStringLiteral("case when %1 > 0 and (%2) then 1 else 0 end")
                      .arg(dialect.HasTable(t.name), columns.join(QLatin1String(" or ")));
    }
    return tables.join(QLatin1String(" + "));
}

// A missing column or a null reads as 0, which ReadStatus takes as "not there".
double number(const QVariantList &row, int column)
{
    return row.value(column).toDouble();
}
} // namespace

QString CFigureTables::Table::column(Measure measure) const
{
    return prefix + QLatin1String("_n_") + MeasureName(measure);
}

QStringList CFigureTables::Table::keyColumns() const
{
    QStringList columns;
    for (const Key &k : keys)
        columns << k.column;
    return columns;
}

bool CFigureTables::Table::hasKey(const QString &column) const
{
    return keyColumns().contains(column);
}

// The tables rebuilt for one store of one day. FigItemDocs has both keys but is kept out, so these
// clearing and filling statements leave it alone.
bool CFigureTables::Table::perDayAndStore() const
{
    return hasKey(kDay) && hasKey(kStore) && !perItemReceipt;
}

// The tables that sum a day over all stores: a change in one store means rebuilding the whole day.
bool CFigureTables::Table::perDay() const
{
    return hasKey(kDay) && !hasKey(kStore);
}

// Built once on first use and never changed, so references handed out by Get() stay valid.
const QVector<CFigureTables::Table> &CFigureTables::Tables()
{
    static const QVector<Table> tables = describe();
    return tables;
}

const CFigureTables::Table &CFigureTables::Get(const QString &name)
{
    for (const Table &t : Tables())
        if (t.name == name)
            return t;
    // An unknown name is a mistake in the program, such as a misspelt source, and ends it; no
    // caller has to handle a failed lookup.
    qFatal("CFigureTables: no figure table %s", qPrintable(name));
}

// A mark's number must be its position here plus one, because ReadStatus finds the count of a mark
// at column mark - 1. A new mark goes at the end with the next number.
const QVector<CFigureTables::Mark> &CFigureTables::AllMarks()
{
    static const QVector<Mark> marks{LinesMark, WholePeriodMark, StoreHoursMark, ItemDocsMark, ItemStaffMark};
    return marks;
}

// Indexed by the Measure value, so the order must be that of the enumeration. The names are also
// the ends of the column names: renaming one makes the existing tables count as outdated.
const QStringList &CFigureTables::MeasureNames()
{
    static const QStringList names{
        QStringLiteral("docs"),     QStringLiteral("retdocs"), QStringLiteral("lines"),
        QStringLiteral("retlines"), QStringLiteral("sales"),   QStringLiteral("ret"),
        QStringLiteral("rev"),      QStringLiteral("qty"),     QStringLiteral("retqty"),
        QStringLiteral("netqty"),   QStringLiteral("saledocs")};
    return names;
}

// Counts are created as "integer not null", the other measures as "real", which may be null.
bool CFigureTables::IsCount(Measure m)
{
    return m == Docs || m == RetDocs || m == Lines || m == RetLines || m == SaleDocs;
}

QString CFigureTables::MeasureName(Measure measure)
{
    return MeasureNames().at(measure);
}

// A line of type 12 is the one treated as a return. Its amount goes through abs(), so the stored
// sign does not matter: a sale of 20 with a return stored as 5 or as -5 gives Sales 20, Ret 5 and
// Rev 15. The receipt counts are distinct, since a receipt has a row per line, and count() skips
// the nulls of lines that do not qualify.
QString CFigureTables::LineSql(Measure measure)
{
    switch (measure) {
    case Docs:
        return QStringLiteral("count(distinct tas_id_docid)");
    case RetDocs:
        return QStringLiteral("count(distinct case when tas_n_type = 12 then tas_id_docid end)");
    case Lines:
        return QStringLiteral("count(*)");
    case RetLines:
        return QStringLiteral("sum(case when tas_n_type = 12 then 1 else 0 end)");
    case Sales:
        return QStringLiteral("sum(case when tas_n_type = 12 then 0 else tas_n_sum_real end)");
    case Ret:
        return QStringLiteral("sum(case when tas_n_type = 12 then abs(tas_n_sum_real) else 0 end)");
    case Rev:
        return QStringLiteral(
            "sum(case when tas_n_type = 12 then -abs(tas_n_sum_real) else tas_n_sum_real end)");
    case Qty:
        return QStringLiteral("sum(case when tas_n_type = 12 then 0 else tas_n_quan end)");
    case RetQty:
        return QStringLiteral("sum(case when tas_n_type = 12 then abs(tas_n_quan) else 0 end)");
    case NetQty:
        return QStringLiteral("sum(case when tas_n_type = 12 then -abs(tas_n_quan) else tas_n_quan end)");
    case SaleDocs:
        return QStringLiteral("count(distinct case when tas_n_type = 12 then null else tas_id_docid end)");
    }
    return QString();
}

// A table with a primary key is made without rowid and so is stored in key order, which gives the
// "in item order" of the descriptions. Tables keyed by till have none, as the till may be null,
// and use an index instead.
QString CFigureTables::createSql(const Table &t)
{
    QStringList lines;
    for (const Key &k : t.keys)
        lines << k.column + QLatin1Char(' ') + k.declaration;
    for (Measure m : t.measures)
        lines << t.column(m) + (IsCount(m) ? QLatin1String(" integer not null") : QLatin1String(" real"));
    if (!t.primaryKey.isEmpty())
        lines << QStringLiteral("primary key (%1)").arg(t.primaryKey.join(QLatin1String(", ")));
    return QStringLiteral("-- %1.\ncreate table if not exists %2 (\n    %3\n)%4;\n\n")
        .arg(t.comment, t.name, lines.join(QLatin1String(",\n    ")),
             t.primaryKey.isEmpty() ? QString() : QStringLiteral(" without rowid"));
}

// Can be run again on an existing database, but leaves a table that is already there as it is: new
// columns arrive only after DropSql has removed the old one.
QString CFigureTables::CreateSql()
{
    QString sql;
    for (const Table &t : Tables())
        sql += createSql(t);
    sql +=
        QLatin1String("create table if not exists FigStatus (\n    fgs_n_version integer not null\n);\n\n");
    for (const Table &t : Tables())
        for (const Index &i : t.indexes)
            sql += QStringLiteral("create index if not exists %1 on %2 (%3);\n")
                       .arg(i.name, t.name, i.columns.join(QLatin1String(", ")));
    return sql;
}

// Keys have the same name in both tables, while measures differ by prefix: fsd_n_docs is the sum
// of fsh_n_docs. Adding up receipt counts is right only because a receipt falls in one source row
// per item, and each table summed from one with the item key keeps that key. An empty condition
// sums the whole source.
QString CFigureTables::summedSql(const Table &t, const QString &where)
{
    const Table &source = Get(t.source);
    QStringList columns = t.keyColumns(), values = t.keyColumns();
    for (Measure m : t.measures) {
        columns << t.column(m);
        values << QStringLiteral("sum(%1)").arg(source.column(m));
    }
    return QStringLiteral("insert into %1 (%2)\n    select %3\n    from %4%5\n    group by %6;\n")
        .arg(t.name, columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")), source.name,
             where.isEmpty() ? QString() : QLatin1String(" where ") + where,
             groupKeys(t, where).join(QLatin1String(", ")));
}

// Also clears FigItems, which DayAndStoreSql does not refill: its rows have to be written again
// through InsertSql.
QString CFigureTables::ClearDayAndStoreSql()
{
    QString sql;
    for (const Table &t : Tables())
        if (t.perDayAndStore())
            sql += deleteSql(t, kDayStoreWhere);
    return sql;
}

// Each condition is the same for all rows, so a table is emptied completely or not at all,
// depending on the flags in FigMarkT. Whole period tables are skipped because WholePeriodSql
// empties them itself.
QString CFigureTables::ClearIncompleteSql()
{
    QString sql;
    for (const Table &t : Tables()) {
        if (t.mark == WholePeriodMark)
            continue;
        QString where = QStringLiteral("(select fm_n_complete from FigMarkT) = 0");
        // Covers FigStoreHours and FigStoreDays, the tables DayAndStoreSql(true) fills again.
        if (t.perDayAndStore() && dependsOn(t, StoreHoursMark))
            where += QLatin1String(" or (select fm_n_storehours from FigMarkT) = 0");
        sql += deleteSql(t, where);
    }
    return sql;
}

// Only inserts, so the day and store must have been cleared first or rows are doubled or rejected.
// FigReceipts comes first, then FigStoreHours and FigStaffDays, then FigStoreDays. With
// storeHoursOnly FigReceipts is left out and must already hold its rows.
QString CFigureTables::DayAndStoreSql(bool storeHoursOnly)
{
    QString sql;
    const auto built = [storeHoursOnly](const Table &t) {
        return t.perDayAndStore() && t.build != FromLines &&
               (!storeHoursOnly || dependsOn(t, StoreHoursMark));
    };
    for (const Table &t : ordered(built))
        sql += t.build == FromReceipts ? dayAndStoreReceiptsSql(t) : summedSql(t, kDayStoreWhere);
    return sql;
}

// Replaces a day's rows over all stores. Run it once the stores of that day are finished: it reads
// their rows in FigStoreHours, FigItems and FigItemDocs, and a store added later would be missing
// from the sums.
QString CFigureTables::DaySql()
{
    const QVector<Table> tables = ordered([](const Table &t) { return t.perDay() && t.build != FromLines; });
    QString sql;
    for (const Table &t : tables)
        sql += deleteSql(t, kDayWhere);
    for (const Table &t : tables)
        sql += t.build == FromItemReceipts ? dayItemReceiptsSql(t) : summedSql(t, kDayWhere);
    return sql;
}

// Empties the tables that span all days, including those per item without a day key. Those marked
// summedInCode stay empty for the caller to fill; FigStaff is summed here from FigStaffDays.
QString CFigureTables::WholePeriodSql()
{
    QString sql;
    const auto whole = [](const Table &t) {
        return t.mark == WholePeriodMark || (!t.hasKey(kDay) && builtFrom(t, FromItemReceipts));
    };
    for (const Table &t : ordered(whole)) {
        sql += deleteSql(t, QString());
        if (!t.summedInCode)
            sql += summedSql(t, QString());
    }
    return sql;
}

// Has to come after all other build statements: once these rows exist, ReadStatus reports the
// tables as usable. The old rows go first, leaving one row per mark.
QString CFigureTables::CompleteSql()
{
    QString sql = QStringLiteral("delete from FigStatus;\n");
    for (Mark mark : AllMarks())
        sql += QStringLiteral("insert into FigStatus (fgs_n_version) values (%1);\n").arg(int(mark));
    return sql;
}

QString CFigureTables::InsertSql(const Table &t, const QString &verb)
{
    QStringList columns = t.keyColumns(), values;
    for (Measure m : t.measures)
        columns << t.column(m);
    // Parameters are numbered by column position. FigItems gets ":day, :store, ?3, ?4" and so on.
    // SQLite gives a named parameter the number after the highest so far, so :day and :store also
    // land on their column's position, wherever they stand.
    for (int i = 0; i < columns.size(); ++i)
        values << (columns.at(i) == kDay     ? QStringLiteral(":day")
                   : columns.at(i) == kStore ? QStringLiteral(":store")
                                             : QStringLiteral("?%1").arg(i + 1));
    return QStringLiteral("%1 into %2 (%3) values (%4)")
        .arg(verb, t.name, columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")));
}

QString CFigureTables::OutdatedSql()
{
    return QStringLiteral("select count(*) from sqlite_master where type = 'table' and (%1)")
        .arg(outdatedCondition());
}

// FigStatus goes first: from then on ReadStatus finds no marks, and no statement is sent to a
// table about to vanish.
QString CFigureTables::DropSql()
{
    QString sql = QStringLiteral("drop table if exists FigStatus;\n");
    for (const Table &t : Tables())
        sql += QStringLiteral("drop table if exists %1;\n").arg(t.name);
    return sql;
}

CFigureTables::Status CFigureTables::ReadStatus(CDbConnection &db)
{
    return ReadStatus([&db](const QString &stmt, QVariantList *rows) { return db.ExecStmt(stmt, rows); },
                      CSqlDialect(db.OnServer() ? CSqlDialect::PostgreSQL : CSqlDialect::SQLite));
}

// Every failure returns a status without marks, which makes Choose read the receipt lines. Two
// statements are needed because the second names FigStatus, and FigHours for the calendar, and
// would fail where these tables do not exist.
CFigureTables::Status CFigureTables::ReadStatus(const Reader &read, const CSqlDialect &dialect)
{
    Status status;
    QVariantList rows;
    if (!read(QStringLiteral("select %1 as v_n_status, %2 as v_n_hours, %3 as v_n_outdated")
                  .arg(dialect.HasTable(QStringLiteral("FigStatus")),
                       dialect.HasTable(QStringLiteral("FigHours")), outdatedCount(dialect)),
              &rows))
        return status;
    const QVariantList tables = rows.value(0).toList();
    // One outdated table is enough to set all of them aside.
    if (number(tables, 0) <= 0 || number(tables, 2) > 0)
        return status;
    rows.clear();
    const QString calendar = number(tables, 1) > 0
                                 ? QStringLiteral(", %1 as v_n_calendar").arg(calendarCovers(dialect))
                                 : QString();
    QStringList marks;
    for (Mark mark : AllMarks())
        marks << QStringLiteral("sum(case when fgs_n_version = %1 then 1 else 0 end) as v_n_mark%1")
                     .arg(int(mark));
    if (!read(QStringLiteral("select %1%2 from FigStatus").arg(marks.join(QLatin1String(", ")), calendar),
              &rows))
        return status;
    const QVariantList counts = rows.value(0).toList();
    // The later marks count only with the first.
    if (number(counts, 0) <= 0)
        return status;
    // An empty FigStatus gives null sums, which number() reads as 0.
    for (Mark mark : AllMarks())
        if (number(counts, mark - 1) > 0)
            status.marks << mark;
    // The calendar's answer is the column after the marks. When FigHours does not exist it was not
    // asked for, and the missing column reads as false.
    status.calendarCovers = number(counts, AllMarks().size()) > 0;
    return status;
}

// Revenue by store without filters passes over FigDocs (no receipt key) and the tables without a
// store, and lands on FigStoreDays. Receipts per day for two items find no table, since a receipt
// holding both would count twice, and go to the lines with their distinct count.
CFigureTables::Source CFigureTables::Choose(const QStringList &keys, const QStringList &measures,
                                            const CConstraintStack::ConstraintList &constraints,
                                            const Status &status, bool linesOnly)
{
    if (linesOnly || !status.has(LinesMark))
        return linesSource();
    // Columns used in filters must be present in the table just like those grouped by, so both are
    // tested together.
    QStringList columns = keys;
    for (const QVariantMap &c : constraints)
        columns << CStmtTemplate::ColumnsOf(c.value(QStringLiteral("Stmt")).toString());
    QVector<Table> byRank = Tables();
    std::stable_sort(byRank.begin(), byRank.end(),
                     [](const Table &a, const Table &b) { return a.choiceRank < b.choiceRank; });
    const int items = itemsFiltered(constraints);
    for (const Table &t : byRank) {
        if (!usable(t, keys, measures, columns, status, items))
            continue;
        Source s = sourceOf(t, keys);
        s.page = pageCondition(t, constraints, status);
        return s;
    }
    return linesSource();
}
