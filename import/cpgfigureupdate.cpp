/*
 * Writes the SQL text that brings the server's figure tables up to date; it runs none of it.
 * MarkSql() leaves its findings in the temporary table FigMarkT, which UpdateSql()'s text reads,
 * so both must run in one transaction, with the new lines inserted between them. UpdateSql()
 * orders the tables by rank() and joins their TableSql() texts, each put together from key values,
 * measure sums, a source and a row filter. A touched group is summed again in full, so its old
 * figures are replaced, not added to.
 */
#include "import/cpgfigureupdate.h"

#include <QStringList>

#include <algorithm>

namespace
{
using Table = CFigureTables::Table;

const QString kDay = QStringLiteral("doc_dt_date");
const QString kStore = QStringLiteral("doc_id_strid");
const QString kHourExpr = QStringLiteral("substr(doc_dt_time, 1, 2)");
// The pair is tested as one value: with day A touched in store 1 and day B in store 2, day A of
// store 2 stays out.
const QString kTouchedPairs =
    QStringLiteral("(doc_dt_date, doc_id_strid) in (select ft_dt_date, ft_id_strid from FigTouchedT)");
const QString kTouchedDays = QStringLiteral("doc_dt_date in (select ft_dt_date from FigTouchedT)");
const QString kTouchedStores = QStringLiteral("doc_id_strid in (select ft_id_strid from FigTouchedT)");
const QString kStatus = QStringLiteral("FigStatus");
} // namespace

// The coalesce gives 0 for an empty Transactions, so lines numbered from 1 all count as new. If
// one of the four versions is missing, the figures are incomplete.
QString CPgFigureUpdate::MarkSql()
{
    return QStringLiteral(
        "create temporary table FigMarkT on commit drop as select "
        "coalesce((select max(tas_id_tasid) from Transactions), 0) as fm_id_lasttas, "
        "(select count(distinct fgs_n_version) = 4 from FigStatus where fgs_n_version in (1, 2, 3, 4)) "
        "as fm_complete;\n"
        "select case when fm_complete then 1 else 0 end as fm_n_complete from FigMarkT;\n");
}

QString CPgFigureUpdate::UpdateSql(bool complete)
{
    // With the last line marked at 500, lines from 501 on name the receipts whose day and store
    // are touched. Incomplete figures take every receipt's day and store instead. The analyze is
    // there because autovacuum doesn't reach temporary tables, so the planner would have to guess.
    QString sql = QStringLiteral(
        "create temporary table FigTouchedT (ft_dt_date text collate \"C\" not null, "
        "ft_id_strid bigint not null, primary key (ft_dt_date, ft_id_strid)) on commit drop;\n"
        "insert into FigTouchedT select distinct doc_dt_date, doc_id_strid from Documents "
        "where not (select fm_complete from FigMarkT) or doc_id_docid in (select tas_id_docid from "
        "Transactions where tas_id_tasid > (select fm_id_lasttas from FigMarkT));\n"
        "analyze FigTouchedT;\n");
    QVector<Table> tables = CFigureTables::Tables();
    // The whole build inserts without a conflict clause, so rows left from before would collide
    // with a primary key.
    if (!complete)
        for (const Table &t : tables)
            sql += QStringLiteral("delete from %1;\n").arg(t.name);
    std::stable_sort(tables.begin(), tables.end(),
                     [](const Table &a, const Table &b) { return rank(a) < rank(b); });
    for (const Table &t : tables)
        sql += TableSql(t, !complete);
    sql += QStringLiteral("delete from %1;\n").arg(kStatus);
    for (CFigureTables::Mark mark : CFigureTables::AllMarks())
        sql += QStringLiteral("insert into %1 (fgs_n_version) values (%2);\n").arg(kStatus).arg(int(mark));
    return sql;
}

// Tables built from the lines first, then those built from them, each after its source.
int CPgFigureUpdate::rank(const Table &t)
{
    switch (t.build) {
    case CFigureTables::FromLines:
        return 0;
    case CFigureTables::FromReceipts:
    case CFigureTables::FromItemReceipts:
        return 1;
    case CFigureTables::Summed:
        break;
    }
    // A table summed from one of rank 1 gets 2. The chain of sources must end in a table that
    // isn't summed, or this never returns.
    return 1 + rank(CFigureTables::Get(t.source));
}

// The rows of the table (and of its source) that the touched days and stores change.
QString CPgFigureUpdate::scope(const Table &t)
{
    if (t.build == CFigureTables::FromLines || t.build == CFigureTables::FromReceipts ||
        (t.hasKey(kDay) && t.hasKey(kStore)))
        return kTouchedPairs;
    // A row keyed by day alone adds up all stores, so the source is read for the whole day,
    // untouched stores included. A store's row needs all its days in the same way.
    if (t.hasKey(kDay))
        return kTouchedDays;
    if (t.hasKey(kStore))
        return kTouchedStores;
    return QStringLiteral("true");
}

QString CPgFigureUpdate::keyValue(const Table &t, const CFigureTables::Key &key)
{
    if (t.perReceipt)
        return QStringLiteral("doc_id_docid");
    return key.hourOnly ? kHourExpr : key.column;
}

// How a measure adds up from the table's source: over the item lines, over the figures per
// receipt (or per item and receipt), or over the rows of another figure table.
QString CPgFigureUpdate::measureValue(const Table &t, CFigureTables::Measure m)
{
    if (t.build == CFigureTables::FromLines)
        return CFigureTables::LineSql(m);
    const Table &source =
        CFigureTables::Get(t.build == CFigureTables::FromReceipts ? QStringLiteral("FigDocs") : t.source);
    if (t.build == CFigureTables::Summed)
        return QStringLiteral("sum(%1)").arg(source.column(m));
    // A source row stands for one receipt here, or for one item in it. Three lines with one return
    // count in both RetDocs and SaleDocs; two lines, both returns, count only in RetDocs.
    switch (m) {
    case CFigureTables::Docs:
        return QStringLiteral("count(*)");
    case CFigureTables::RetDocs:
        return QStringLiteral("count(*) filter (where %1 > 0)").arg(source.column(CFigureTables::RetLines));
    case CFigureTables::SaleDocs:
        return QStringLiteral("count(*) filter (where %1 > %2)")
            .arg(source.column(CFigureTables::Lines), source.column(CFigureTables::RetLines));
    default:
        return QStringLiteral("sum(%1)").arg(source.column(m));
    }
}

QString CPgFigureUpdate::sourceOf(const Table &t)
{
    switch (t.build) {
    case CFigureTables::FromLines:
        return QStringLiteral("Transactions join Documents on doc_id_docid = tas_id_docid");
    case CFigureTables::FromReceipts:
        return QStringLiteral("Documents join FigDocs on fdc_id_docid = doc_id_docid");
    default:
        return t.source;
    }
}

// The keys of the table's primary key, none for a table without one.
QStringList CPgFigureUpdate::conflictKeys(const Table &t)
{
    if (t.perReceipt)
        return t.keyColumns();
    return t.primaryKey;
}

QString CPgFigureUpdate::TableSql(const Table &t, bool whole)
{
    QStringList columns, values, groups, updates;
    for (const CFigureTables::Key &k : t.keys) {
        columns << k.column;
        values << keyValue(t, k);
        // Keys come first in the select list, so three keys give "1, 2, 3", and an expression such
        // as the hour needn't be repeated.
        groups << QString::number(values.size());
    }
    for (CFigureTables::Measure m : t.measures) {
        columns << t.column(m);
        values << measureValue(t, m);
        updates << QStringLiteral("%1 = excluded.%1").arg(t.column(m));
    }
    const QString where = whole ? QStringLiteral("true") : scope(t);
    const QString insert =
        QStringLiteral("insert into %1 (%2)\n    select %3\n    from %4\n    where %5\n"
                       "    group by %6")
            .arg(t.name, columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")), sourceOf(t),
                 where, groups.join(QLatin1String(", ")));
    const QStringList conflict = conflictKeys(t);
    if (whole) {
        // Rows in key order make the primary key's index grow at its end.
        QStringList order;
        // Keys (day, store) with the primary key (store, day) give "2, 1"; the + 1 turns a list
        // index into an SQL position.
        for (const QString &key : conflict)
            order << QString::number(t.keyColumns().indexOf(key) + 1);
        return insert +
               (order.isEmpty() ? QString()
                                : QStringLiteral("\n    order by ") + order.join(QLatin1String(", "))) +
               QStringLiteral(";\n");
    }
    if (!conflict.isEmpty())
        return insert + QStringLiteral("\n    on conflict (%1) do update set %2;\n")
                            .arg(conflict.join(QLatin1String(", ")), updates.join(QLatin1String(", ")));
    // The same condition filters the table and its source, so its columns must exist in both.
    return QStringLiteral("delete from %1 where %2;\n%3;\n").arg(t.name, where, insert);
}
