/*
 * Builds pieces of SQL text for the dialect's engine and runs none of them. The day methods paste
 * their argument in as an SQL expression, such as a column name, while HasTable() and HasColumn()
 * compare names as quoted literals, folded to lower case for the server. ColumnExpression()
 * recognises the text that Weekday() and Week() write for SQLite, so its patterns must change
 * together with those two.
 */
#include "query/csqldialect.h"

#include <QRegularExpression>

#include <utility>

namespace
{
// Quotes inside are doubled, so it's becomes 'it''s' and the literal doesn't end early.
QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// The server folds the unquoted names the schema was made with to lower case.
QString serverName(const QString &name)
{
    return literal(name.toLower());
}

QString asDate(const QString &day)
{
    return QStringLiteral("cast(%1 as date)").arg(day);
}
} // namespace

QString CSqlDialect::Name() const
{
    return kind == PostgreSQL ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

QString CSqlDialect::Weekday(const QString &day) const
{
    if (kind == SQLite)
        return QStringLiteral("strftime('%w', %1)").arg(day);
    // dow counts from 0 on Sunday, as SQLite's %w does.
    return QStringLiteral("cast(cast(extract(dow from %1) as integer) as text)").arg(asDate(day));
}

// Both forms give 2024-05-13 for Wednesday 2024-05-15. SQLite goes back to the 9th and on to the
// next Monday; the server subtracts isodow, 3, and adds 1. A Monday stays itself.
QString CSqlDialect::Week(const QString &day) const
{
    if (kind == SQLite)
        return QStringLiteral("date(%1, '-6 days', 'weekday 1')").arg(day);
    // Written with to_char, so that the server's date style does not shape the text.
    return QStringLiteral("to_char(%1 - cast(extract(isodow from %1) as integer) + 1, 'YYYY-MM-DD')")
        .arg(asDate(day));
}

// The engines count from different days, so only differences between numbers of one engine mean
// anything.
QString CSqlDialect::DayNumber(const QString &day) const
{
    if (kind == SQLite)
        return QStringLiteral("julianday(%1)").arg(day);
    return QStringLiteral("(%1 - date '2000-01-01')").arg(asDate(day));
}

QString CSqlDialect::HasTable(const QString &table) const
{
    if (kind == SQLite)
        return QStringLiteral("(select count(*) from sqlite_master where type = 'table' and name = %1)")
            .arg(literal(table));
    return QStringLiteral("(select count(*) from information_schema.tables where table_schema = "
                          "current_schema() and table_name = %1)")
        .arg(serverName(table));
}

QString CSqlDialect::HasColumn(const QString &table, const QString &column) const
{
    // Searches the stored create statement for the name with a space after it, so qty isn't found
    // in qtysold. instr() minds the case, so the column must be spelled as in the schema.
    if (kind == SQLite)
        return QStringLiteral("(select count(*) from sqlite_master where type = 'table' and name = %1 and "
                              "instr(sql, %2) > 0)")
            .arg(literal(table), literal(column + QLatin1Char(' ')));
    return QStringLiteral("(select count(*) from information_schema.columns where table_schema = "
                          "current_schema() and table_name = %1 and column_name = %2)")
        .arg(serverName(table), serverName(column));
}

QString CSqlDialect::ColumnExpression(const QString &sqliteForm) const
{
    if (kind == SQLite)
        return sqliteForm;
    static const QRegularExpression weekday(QStringLiteral("strftime\\('%w', ([a-z_]+)\\)")),
        week(QStringLiteral("date\\(([a-z_]+), '-6 days', 'weekday 1'\\)"));
    QString text = sqliteForm;
    for (const auto &[form, make] :
         {std::make_pair(&weekday, &CSqlDialect::Weekday), std::make_pair(&week, &CSqlDialect::Week)}) {
        // Each search starts anew because a replacement shifts the positions after it. The loop
        // ends since the server's forms match neither pattern. Only a bare lower-case column name
        // is recognised as the argument; anything else stays as written.
        for (QRegularExpressionMatch m = form->match(text); m.hasMatch(); m = form->match(text))
            text.replace(m.capturedStart(), m.capturedLength(), (this->*make)(m.captured(1)));
    }
    return text;
}
