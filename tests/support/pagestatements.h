#ifndef PAGESTATEMENTS_H
#define PAGESTATEMENTS_H

// What the suites that run every page statement share: the filter presets they are woven under,
// and how two answers to one statement are compared.

#include "session/cyvcache.h"

#include <QMap>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <functional>

namespace pagestatements
{
// Each preset filters on the dimensions it names (see setFilters); "*2" adds a second value.
inline const QStringList &filterPresets()
{
    static const QStringList presets{QString(),
                                     QStringLiteral("store"),
                                     QStringLiteral("day*2"),
                                     QStringLiteral("item"),
                                     QStringLiteral("item*2"),
                                     QStringLiteral("store+item"),
                                     QStringLiteral("store+hour"),
                                     QStringLiteral("store+weekday"),
                                     QStringLiteral("store+slot"),
                                     QStringLiteral("item+weekday"),
                                     QStringLiteral("cashier"),
                                     QStringLiteral("workplace"),
                                     QStringLiteral("hour"),
                                     QStringLiteral("slot"),
                                     QStringLiteral("weekday+hour+day"),
                                     QStringLiteral("item+cashier"),
                                     QStringLiteral("item*2+hour"),
                                     QStringLiteral("item+day*2"),
                                     QStringLiteral("item+hour"),
                                     QStringLiteral("item+slot"),
                                     QStringLiteral("item+workplace"),
                                     QStringLiteral("week"),
                                     QStringLiteral("store+month")};
    return presets;
}

inline QVariantList asRow(const QVariant &row)
{
    return row.type() == QVariant::List ? row.toList() : QVariantList{row};
}

// The first value the statement answers on the session's database, as the filters take it.
inline QString firstValue(CYvCache *cache, const QString &stmt)
{
    const QVariantList rows = cache->RunSqlStmtSync(stmt);
    return rows.isEmpty() ? QString() : asRow(rows.first()).first().toString();
}

// Puts the filters of a preset in force, with values taken from the session (the cache's session
// in SQLite) and each dimension's column expression as the page library names it (stmtOf); the
// same filters in the bridges of others, which hold the same rows.
inline void setFilters(CYvCache *cache, const QString &preset,
                       const std::function<QVariant(const QString &)> &stmtOf,
                       const QList<CYvCache *> &others = {})
{
    const QList<CYvCache *> caches = QList<CYvCache *>{cache} + others;
    for (CYvCache *each : caches)
        each->ResetConstraint();
    const QMap<QString, QString> values{
        {QStringLiteral("store"), QStringLiteral("select max(str_id_strid) from Stores")},
        {QStringLiteral("day"), QStringLiteral("select min(doc_dt_date) from Documents")},
        {QStringLiteral("item"), QStringLiteral("select min(itm_id_itmid) from Items")},
        {QStringLiteral("cashier"), QStringLiteral("select max(chs_id_chsid) from Cashiers")},
        {QStringLiteral("workplace"), QStringLiteral("select max(doc_s_wp) from Documents")},
        {QStringLiteral("weekday"), QStringLiteral("select strftime('%w', max(doc_dt_date)) from Documents")},
        {QStringLiteral("hour"), QStringLiteral("select substr(min(doc_dt_time), 1, 2) from Documents")},
        {QStringLiteral("week"),
         QStringLiteral("select date(max(doc_dt_date), '-6 days', 'weekday 1') from Documents")},
        {QStringLiteral("month"), QStringLiteral("select substr(max(doc_dt_date), 1, 7) from Documents")},
        {QStringLiteral("slot"),
         QStringLiteral("select strftime('%w', doc_dt_date) || '-' || substr(doc_dt_time, 1, 2) "
                        "from Documents order by doc_id_docid limit 1")},
    };
    for (const QString &part : preset.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('*'), 0, 0);
        QVariantList data{firstValue(cache, values.value(key))};
        if (part.endsWith(QLatin1String("*2"))) // a second value: the largest one
            data << firstValue(
                cache, QString(values.value(key)).replace(QLatin1String("min("), QLatin1String("max(")));
        const QVariantMap constraint{{QStringLiteral("Table"), key},
                                     {QStringLiteral("Stmt"), stmtOf(key)},
                                     {QStringLiteral("Data"), data}};
        for (CYvCache *each : caches)
            each->SetConstraint(constraint);
    }
}

// The text columns of a row, which identify it whichever path produced it.
inline QString rowKey(const QVariantList &row)
{
    QStringList texts;
    for (const QVariant &v : row)
        texts << (v.type() == QVariant::Double ? QString() : v.toString());
    return texts.join(QChar(0x1f));
}

// Sums may differ in their last bits with the order of addition, and rows with equal sort
// values in their order: rows are matched by their text columns, numbers with a tolerance.
inline bool sameRows(QVariantList a, QVariantList b, QString *why)
{
    if (a.size() != b.size()) {
        *why = QStringLiteral("%1 rows against %2").arg(a.size()).arg(b.size());
        return false;
    }
    const auto byKey = [](const QVariant &x, const QVariant &y) {
        return rowKey(asRow(x)) < rowKey(asRow(y));
    };
    std::stable_sort(a.begin(), a.end(), byKey);
    std::stable_sort(b.begin(), b.end(), byKey);
    for (int i = 0; i < a.size(); ++i) {
        const QVariantList x = asRow(a.at(i)), y = asRow(b.at(i));
        bool same = x.size() == y.size();
        for (int c = 0; same && c < x.size(); ++c) {
            const double u = x.at(c).toDouble(), v = y.at(c).toDouble();
            same =
                x.at(c).type() == y.at(c).type() &&
                (x.at(c).type() == QVariant::Double ? qAbs(u - v) <= 1e-9 * std::max({1.0, qAbs(u), qAbs(v)})
                                                    : x.at(c) == y.at(c));
        }
        if (!same) {
            *why = QStringLiteral("row %1: %2 against %3")
                       .arg(i)
                       .arg(QVariant(x).toStringList().join(QLatin1Char(',')),
                            QVariant(y).toStringList().join(QLatin1Char(',')));
            return false;
        }
    }
    return true;
}
} // namespace pagestatements

#endif
