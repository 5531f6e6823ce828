#ifndef CPGFIGUREUPDATE_H
#define CPGFIGUREUPDATE_H

#include "query/cfiguretables.h"

#include <QString>

// The figure tables of a session on the server brought up to date with the item lines an import
// adds, in the server's SQL generated from the tables' description (CFigureTables): the days and
// stores whose receipts gained lines are noted, and every table is summed again set-based for the
// days, stores or both among its keys that were touched, its tables' sources first. A table with
// a primary key takes its rows by insert ... on conflict do update (a touched key only gains
// lines, so none of its rows goes); the others lose the touched rows and get them again. Figures
// that were not complete (a new schema) are built whole.
class CPgFigureUpdate
{
public:
    // Before the steps: where the item lines end, and whether the figures hold all of them.
    static QString MarkSql();
    // After the steps: the touched days and stores, then every table. `complete` is what MarkSql
    // found (its one row's fm_complete).
    static QString UpdateSql(bool complete);
    // One table's part of UpdateSql: for the touched days and stores, or, with `whole`, for an
    // empty table, all of it in the order of its primary key.
    static QString TableSql(const CFigureTables::Table &table, bool whole);

private:
    static QString scope(const CFigureTables::Table &table);
    static QString keyValue(const CFigureTables::Table &table, const CFigureTables::Key &key);
    static QString measureValue(const CFigureTables::Table &table, CFigureTables::Measure measure);
    static QString sourceOf(const CFigureTables::Table &table);
    static QStringList conflictKeys(const CFigureTables::Table &table);
    static int rank(const CFigureTables::Table &table);
};

#endif
