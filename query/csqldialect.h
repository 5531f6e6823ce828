#ifndef CSQLDIALECT_H
#define CSQLDIALECT_H

#include <QString>

// What a statement must write differently on the session's engine: the session database in
// SQLite, or the session's schema on a PostgreSQL server. Statements are written in a text both
// engines take wherever there is one (coalesce, substr, case instead of a sum of a comparison,
// grouped or aggregated columns, typed literals); this holds only the constructs that differ.
// The filters' column expressions keep SQLite's form, which names them in the saved filters and
// views of every session; ColumnExpression() puts them in this dialect's form.
class CSqlDialect
{
public:
    enum Kind { SQLite, PostgreSQL };

    explicit CSqlDialect(Kind kind = SQLite) : kind(kind) {}

    Kind GetKind() const { return kind; }
    // "sqlite" or "postgresql": what the page library is told.
    QString Name() const;

    // The day of the week of a yyyy-MM-dd text, as text: "0" for a Sunday to "6".
    QString Weekday(const QString &day) const;
    // The Monday on or before a yyyy-MM-dd text, as such a text.
    QString Week(const QString &day) const;
    // A number of the day of a yyyy-MM-dd text, whose differences count days.
    QString DayNumber(const QString &day) const;
    // 1 when the session has a table of that name, otherwise 0; and when that table has the column.
    QString HasTable(const QString &table) const;
    QString HasColumn(const QString &table, const QString &column) const;

    // A filter's column expression, written in SQLite's form, in this dialect's.
    QString ColumnExpression(const QString &sqliteForm) const;

private:
    Kind kind;
};

#endif
