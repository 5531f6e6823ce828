#ifndef CFIGURETABLES_H
#define CFIGURETABLES_H

#include "query/cconstraintstack.h"
#include "query/csqldialect.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class CDbConnection;

// The tables of figures the import sums from the item lines, so that the report pages need not
// read each line: what each table holds, how the import builds it, the SQL that creates and
// rebuilds it, and which one a page statement reads. Their key columns carry the names of the
// Documents and Transactions columns they come from, so a filter written for the item lines
// applies to them as it is; where a key holds only the hour of the closing time (doc_dt_time's
// first two characters), it stands for the hour expression of the item lines. Sums are those of
// the item lines, returns (type 12) counted as on the pages: sales without returns, returns as a
// positive amount, revenue as sales less returns; quantities the same way (qty sold, retqty
// returned, netqty the one less the other).
class CFigureTables
{
public:
    // The rows of FigStatus, each saying that a group of tables is complete. A session imported
    // before a table existed lacks its mark until its next import builds it whole.
    enum Mark {
        NoMark = 0,
        // The figures per receipt and per day hold every item line of the session.
        LinesMark = 1,
        // Those over the whole period are built from them too.
        WholePeriodMark = 2,
        // FigStoreHours holds every day and store of them.
        StoreHoursMark = 3,
        // FigItemDocs holds every item line of the session.
        ItemDocsMark = 4,
        // FigItemCashiers and FigItemTills are summed with FigItemStaff.
        ItemStaffMark = 5
    };
    // SaleDocs: receipts with a sale line (the others hold returns only).
    enum Measure { Docs, RetDocs, Lines, RetLines, Sales, Ret, Rev, Qty, RetQty, NetQty, SaleDocs };
    enum Build {
        // In code, from one reading of a day's and store's item lines (CLineFigures).
        FromLines,
        // From the receipts' figures of a day and store (FigDocs) with their Documents row.
        FromReceipts,
        // From the figures per item and receipt (FigItemDocs): of a day item by item, or all of them
        // in code for a table over the whole period.
        FromItemReceipts,
        // Another figure table summed over fewer keys.
        Summed
    };
    struct Key {
        QString column;
        QString declaration;
        // Holds only the hour of the closing time.
        bool hourOnly = false;
    };
    struct Index {
        QString name;
        QStringList columns;
    };
    struct Table {
        QString name;
        QString prefix;
        QString comment;
        QVector<Key> keys;
        QVector<Measure> measures;
        Build build = Summed;
        // The table a Summed table is summed from.
        QString source;
        // Summed in code in one reading of the source in its key order (CStoreItemFigures,
        // CItemStaffFigures, which also sums the tables summed from FigItemStaff): a statement
        // would sort every row of it.
        bool summedInCode = false;
        Mark mark = LinesMark;
        // One row per receipt, read without grouping (FigDocs).
        bool perReceipt = false;
        // One row per item and receipt with the receipt's columns, read only while a single item is
        // filtered: its rows are then one per receipt (FigItemDocs).
        bool perItemReceipt = false;
        // A table without rowid in the order of these columns when set.
        QStringList primaryKey;
        QVector<Index> indexes;
        // Where a page statement looks first: the smaller, the sooner.
        int choiceRank = 0;

        QString column(Measure measure) const;
        QStringList keyColumns() const;
        bool hasKey(const QString &column) const;
        // Rebuilt per day and store, per day, or whole over the period; the rows per receipt are
        // written over instead.
        bool perDayAndStore() const;
        bool perDay() const;
    };

    // What the page statements' choice knows of a session: the marks (the later ones only with
    // the first), and whether the calendar holds every day of the figures.
    struct Status {
        QVector<int> marks;
        bool calendarCovers = false;
        bool has(Mark mark) const { return marks.contains(mark); }
    };
    // What a page statement reads: its FROM text, the SQL of each measure there, the condition the
    // page puts after its filter marker, and whether it reads one row per receipt without grouping.
    struct Source {
        QString table;
        QString from;
        QMap<QString, QString> measures;
        QString page;
        bool perReceipt = false;
    };

    static const QVector<Table> &Tables();
    // Every mark, in the order of their numbers.
    static const QVector<Mark> &AllMarks();
    static const Table &Get(const QString &name);
    static QString MeasureName(Measure measure);
    // Receipts and lines are counted (integers, never NULL); the others are sums.
    static bool IsCount(Measure measure);
    static const QStringList &MeasureNames();
    // The measure summed over item lines (Transactions joined with Documents), as the pages read
    // it when no figure table serves them.
    static QString LineSql(Measure measure);

    // Every figure table with its indexes, and FigStatus; nothing changes where they exist.
    static QString CreateSql();
    // Rows of one day (:day) and store (:store) of every table rebuilt per day and store.
    static QString ClearDayAndStoreSql();
    // With FigMarkT of the import: everything built from the lines goes when the figures were
    // incomplete, and what is built from FigStoreHours when that was.
    static QString ClearIncompleteSql();
    // The tables built per day and store from FigDocs and then summed from those, for one day
    // (:day) and store (:store); with storeHoursOnly set only those that FigStoreHours marks.
    static QString DayAndStoreSql(bool storeHoursOnly);
    // The tables of all stores together on one day (:day), cleared and summed again.
    static QString DaySql();
    // The tables over the whole period, cleared and summed again (those summed in code only
    // cleared).
    static QString WholePeriodSql();
    // The marks of complete figures, in place of any before.
    static QString CompleteSql();
    // An insert of every column of the table, day and store bound as :day and :store and every
    // other column as its position (?1, ?2, ...).
    static QString InsertSql(const Table &table, const QString &verb = QStringLiteral("insert"));

    // The marks and the calendar's coverage of the session read through db (its file, or its
    // schema on a server, in that engine's dialect); a session without the tables has none.
    static Status ReadStatus(CDbConnection &db);
    // The same through a reader that runs a statement of the dialect's engine and gives its rows.
    using Reader = std::function<bool(const QString &stmt, QVariantList *rows)>;
    static Status ReadStatus(const Reader &read, const CSqlDialect &dialect);
    // How many figure tables lack a column of their description (made by an older program): the
    // import drops them all (DropSql) and builds them whole, and the pages read the item lines.
    static QString OutdatedSql();
    static QString DropSql();
    // The smallest source that has every key column of the statement (the hour expression as
    // "hour"), every column of the constraints it runs under, and every measure it reads; the
    // item lines when linesOnly is set or the figures are incomplete.
    static Source Choose(const QStringList &keys, const QStringList &measures,
                         const CConstraintStack::ConstraintList &constraints, const Status &status,
                         bool linesOnly);

private:
    static QString summedSql(const Table &table, const QString &where);
    static QString createSql(const Table &table);
};

#endif
