#ifndef PGTESTROWS_H
#define PGTESTROWS_H

#include "db/pg/cpgdb.h"

#include <QVariantList>

#include <cmath>

// What the server suites read from their connections.

// The rows of a statement, or one text saying why there are none.
inline QVariantList rowsOf(CPgDB &db, const QString &stmt)
{
    QVariantList rows;
    if (!db.ExecStmt(stmt, &rows))
        rows = {QStringLiteral("failed: ") + db.LastError()};
    return rows;
}

// The first difference between the server's rows and SQLite's for the same statement, or an empty
// text: a value of the same type in each place, a null string where the other is null (QVariant
// equality takes a null string for an empty one), and doubles within the relative tolerance.
inline QString rowsDiffer(const QVariantList &rows, const QVariantList &expected, double tolerance)
{
    if (rows.size() != expected.size())
        return QStringLiteral("%1 rows against %2").arg(rows.size()).arg(expected.size());
    const auto cells = [](const QVariant &row) {
        return row.type() == QVariant::List ? row.toList() : QVariantList{row};
    };
    const auto same = [tolerance](const QVariant &a, const QVariant &b) {
        if (a.type() == QVariant::Double && b.type() == QVariant::Double)
            return std::fabs(a.toDouble() - b.toDouble()) <=
                   tolerance * std::fmax(1.0, std::fabs(b.toDouble()));
        return a.type() == b.type() && a == b && a.toString().isNull() == b.toString().isNull();
    };
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList row = cells(rows[i]), other = cells(expected[i]);
        if (row.size() != other.size())
            return QStringLiteral("row %1: %2 columns against %3").arg(i).arg(row.size()).arg(other.size());
        for (int c = 0; c < row.size(); ++c)
            if (!same(row[c], other[c]))
                return QStringLiteral("row %1 column %2: %3 \"%4\" against %5 \"%6\"")
                    .arg(i)
                    .arg(c)
                    .arg(QString::fromLatin1(row[c].typeName()), row[c].toString(),
                         QString::fromLatin1(other[c].typeName()), other[c].toString());
    }
    return QString();
}

#endif
