#include "query/cconstraintstack.h"

#include "query/ccolumnexpression.h"

#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>

namespace
{
const QString kTable = QStringLiteral("Table");
const QString kStmt = QStringLiteral("Stmt");
const QString kData = QStringLiteral("Data");
const QString kRange = QStringLiteral("Range");
const QString kNot = QStringLiteral("Not");
const QString kMarker = QStringLiteral("where (");

// A missing key reads as an invalid variant, which equals only another invalid variant.
bool sameValue(const QVariant &stored, const QVariant &given)
{
    if (!stored.isValid() || !given.isValid())
        return stored.isValid() == given.isValid();
    return stored == given;
}

// Numbers in their shortest general form with at most 15 significant digits (2, 2.5, 0.3).
QString textForm(const QVariant &value)
{
    // Fifteen digits hide the rounding of binary fractions: 0.1 + 0.2 is written as 0.3, not as
    // 0.30000000000000004.
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QString sqlLiteral(const QString &text)
{
    // A doubled quote stays inside the literal: it's becomes 'it''s'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The integer and real columns by the tags of their names (doc_id_strid, doc_n_wpid).
bool isNumberColumn(const QString &column)
{
    static const QRegularExpression numberColumn(QStringLiteral("^[a-z]+_(?:id|n)_[a-z_]+$"));
    return numberColumn.match(column).hasMatch();
}

bool isNumberText(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,18}(?:\\.[0-9]{1,17})?$"));
    return number.match(text).hasMatch();
}

// A number column is compared with its values as numbers, which both engines take as they are
// (the server refuses a text for a number column). A value that is no number is compared with the
// column's text, which it equals on neither engine, as SQLite's number never equals a text.
QString comparedColumn(const QString &column, bool numberColumn, bool numbers)
{
    return numberColumn && !numbers ? QStringLiteral("cast(%1 as text)").arg(column) : column;
}

QString valueText(const QVariant &value, bool number)
{
    return number ? textForm(value).trimmed() : sqlLiteral(textForm(value));
}

QString acceptingText(const QVariantMap &constraint, const CSqlDialect &dialect)
{
    const QString stmt = textForm(constraint.value(kStmt));
    const QString column = dialect.ColumnExpression(stmt);
    const bool numberColumn = isNumberColumn(stmt);
    const auto isNumber = [numberColumn](const QVariant &v) {
        return numberColumn && isNumberText(textForm(v).trimmed());
    };
    QString group = QStringLiteral("(");
    const QVariantList values = constraint.value(kData).toList();
    if (constraint.value(kRange).toBool() && values.size() == 2) {
        const bool numbers = isNumber(values.at(0)) && isNumber(values.at(1));
        return group + comparedColumn(column, numberColumn, numbers) + QLatin1String(" between ") +
               valueText(values.at(0), numbers) + QLatin1String(" and ") + valueText(values.at(1), numbers) +
               QLatin1Char(')');
    }
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            group += QLatin1String(" or ");
        const bool number = isNumber(values.at(i));
        group += QLatin1Char('(') + comparedColumn(column, numberColumn, number) + QLatin1String(" = ") +
                 valueText(values.at(i), number) + QLatin1Char(')');
    }
    return group + QLatin1Char(')');
}

// An excluding constraint keeps the rows its values would accept out; one without values excludes
// nothing and weaves in as the empty group.
QString groupText(const QVariantMap &constraint, const CSqlDialect &dialect)
{
    const QString accepting = acceptingText(constraint, dialect);
    const bool excludes =
        CConstraintStack::Excludes(constraint) && !constraint.value(kData).toList().isEmpty();
    return excludes ? QLatin1String("not ") + accepting : accepting;
}

// Reading is bounded by the data: no count may promise more items than the remaining bytes can
// hold, nesting is limited, and only value types that carry no outside parser are accepted.
const int kMaxDepth = 32;
const qint64 kMinVariantSize = 5; // type number and null flag
const qint64 kMinStringSize = 4;  // length

// Type numbers in the stream format of the control file (the older numbering).
enum StreamType : quint32 { TypeMap = 8, TypeList = 9, TypeStringList = 11, TypeHash = 28 };

bool isPlainType(quint32 type)
{
    // The numbers 8, 9, 11 and 28 are missing because readVariant() reads those containers itself,
    // with its own bounds.
    return type <= 7 || type == 10 || (type >= 12 && type <= 17) || type == 27 ||
           (type >= 129 && type <= 135);
}

bool streamOk(const QDataStream &in)
{
    return in.status() == QDataStream::Ok;
}

bool readCount(QDataStream &in, qint64 minItemSize, quint32 *count)
{
    in >> *count;
    // The product is formed in 64 bits, so a huge count can't wrap around and pass. With 40 bytes
    // left, a list of variants may promise at most 8 items.
    return streamOk(in) && qint64(*count) * minItemSize <= in.device()->bytesAvailable();
}

// Declared ahead because lists and maps hold variants, which may be lists or maps again.
bool readVariant(QDataStream &in, QVariant *value, int depth);

bool readVariantList(QDataStream &in, QVariantList *list, int depth)
{
    quint32 count;
    if (!readCount(in, kMinVariantSize, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QVariant item;
        if (!readVariant(in, &item, depth))
            return false;
        list->append(item);
    }
    return true;
}

bool readStringList(QDataStream &in, QStringList *list)
{
    quint32 count;
    if (!readCount(in, kMinStringSize, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString item;
        in >> item;
        if (!streamOk(in))
            return false;
        list->append(item);
    }
    return true;
}

template <class Map> bool readVariantMap(QDataStream &in, Map *map, int depth)
{
    quint32 count;
    if (!readCount(in, kMinStringSize + kMinVariantSize, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QVariant item;
        in >> key;
        if (!streamOk(in) || !readVariant(in, &item, depth))
            return false;
        // A key that comes twice keeps its last value.
        map->insert(key, item);
    }
    return true;
}

template <class Value, class Reader> bool readInto(QVariant *value, Reader reader)
{
    // The container is read into a local first, so the caller's variant stays as it was when
    // reading fails.
    Value read;
    if (!reader(&read))
        return false;
    *value = read;
    return true;
}

bool readVariant(QDataStream &in, QVariant *value, int depth)
{
    // The values of a constraint start at depth 1, and each list or map inside adds one. Beyond 32
    // the read fails instead of using up the call stack.
    if (depth > kMaxDepth)
        return false;
    QIODevice *device = in.device();
    // Kept so that the type and null flag can be read a second time for a scalar, which needs a
    // device that can seek. Containers go on from behind them.
    const qint64 start = device->pos();
    quint32 type;
    qint8 isNull;
    in >> type >> isNull;
    if (!streamOk(in))
        return false;
    switch (type) {
    case TypeMap:
        return readInto<QVariantMap>(value, [&](QVariantMap *m) { return readVariantMap(in, m, depth + 1); });
    case TypeHash:
        return readInto<QVariantHash>(value,
                                      [&](QVariantHash *h) { return readVariantMap(in, h, depth + 1); });
    case TypeList:
        return readInto<QVariantList>(value,
                                      [&](QVariantList *l) { return readVariantList(in, l, depth + 1); });
    case TypeStringList:
        return readInto<QStringList>(value, [&](QStringList *l) { return readStringList(in, l); });
    default:
        break;
    }
    // Scalars are read by the framework itself, from the start of the value.
    if (!isPlainType(type) || !device->seek(start))
        return false;
    in >> *value;
    return streamOk(in);
}

bool readConstraintList(QDataStream &in, CConstraintStack::ConstraintList *list)
{
    quint32 count;
    // Even an empty map takes the four bytes of its count, hence this minimum size.
    if (!readCount(in, kMinStringSize, &count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QVariantMap constraint;
        if (!readVariantMap(in, &constraint, 1))
            return false;
        list->append(constraint);
    }
    return true;
}
} // namespace

namespace
{
// Equal, and of the same type, down to the last item.
bool cameBack(const QVariant &read, const QVariant &given)
{
    if (read.userType() != given.userType())
        return false;
    switch (given.userType()) {
    case QMetaType::QVariantList: {
        const QVariantList a = read.toList(), b = given.toList();
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), cameBack);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap a = read.toMap(), b = given.toMap();
        return a.keys() == b.keys() && std::equal(a.begin(), a.end(), b.begin(), cameBack);
    }
    default:
        return read == given;
    }
}

// What one constraint may hold: values in all (nested ones included), and characters in all.
struct StorableBudget {
    int values = CConstraintStack::MaxValues;
    int characters = CConstraintStack::MaxCharacters;
};

bool withinBudget(const QVariant &value, int depth, StorableBudget &budget);

template <class Container> bool allWithinBudget(const Container &values, int depth, StorableBudget &budget)
{
    for (const QVariant &value : values)
        if (!withinBudget(value, depth, budget))
            return false;
    return true;
}

// Which types the file keeps is for the round trip to tell; this bounds only how much there is.
bool withinBudget(const QVariant &value, int depth, StorableBudget &budget)
{
    if (depth > kMaxDepth || --budget.values < 0)
        return false;
    switch (value.userType()) {
    case QMetaType::QString:
        budget.characters -= value.toString().size();
        return budget.characters >= 0;
    case QMetaType::QVariantList:
        return allWithinBudget(value.toList(), depth + 1, budget);
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            budget.characters -= it.key().size();
        return allWithinBudget(map, depth + 1, budget);
    }
    default:
        return true;
    }
}

// Written in the control file's format and read back by its reader, equal.
bool comesBack(const QVariantMap &sel)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(CConstraintStack::StreamVersion);
    out << sel;
    if (!streamOk(out))
        return false;
    QDataStream in(bytes);
    in.setVersion(CConstraintStack::StreamVersion);
    QVariantMap read;
    return readVariantMap(in, &read, 1) && in.atEnd() && cameBack(read, sel);
}
// The filter compares "Stmt" as SQL: only an expression the pages write, or none.
bool isStorableColumn(const QVariantMap &sel)
{
    const QVariant column = sel.value(kStmt);
    if (!column.isValid())
        return true;
    return column.userType() == QMetaType::QString &&
           (column.toString().isEmpty() || CColumnExpression::IsAccepted(column.toString()));
}

// Leaves out what is not storable; how many were left out.
int dropUnstorable(CConstraintStack::ConstraintList &list)
{
    const int before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const QVariantMap &c) { return !CConstraintStack::IsStorable(c); }),
               list.end());
    return before - list.size();
}
} // namespace

// A column the pages write, bounded values, and what the control file stores and reads back equal
// (date-times included): nothing that would make the next open lose the filters.
bool CConstraintStack::IsStorable(const QVariantMap &sel)
{
    StorableBudget budget;
    return isStorableColumn(sel) && allWithinBudget(sel, 1, budget) && comesBack(sel);
}

int CConstraintStack::DropUnstorable()
{
    int dropped = dropUnstorable(current);
    for (ConstraintList &snapshot : history)
        dropped += dropUnstorable(snapshot);
    return dropped;
}

int CConstraintStack::indexOf(const QVariant &tbl, const QVariant &col) const
{
    // Table and column together identify a constraint, and the first match counts.
    for (int i = 0; i < current.size(); ++i) {
        const QVariantMap &c = current.at(i);
        if (sameValue(c.value(kTable), tbl) && sameValue(c.value(kStmt), col))
            return i;
    }
    return -1;
}

void CConstraintStack::Set(const QVariantMap &sel)
{
    history.append(current);
    const int at = indexOf(sel.value(kTable), sel.value(kStmt));
    if (at < 0)
        current.append(sel);
    else if (sameValue(current.at(at).value(kData), sel.value(kData)) &&
             Excludes(current.at(at)) == Excludes(sel))
        current.remove(at);
    else
        current[at] = sel;
}

bool CConstraintStack::Get(const QString &tbl, const QString &col, QVariantList &out) const
{
    // Without a match, out keeps what it held.
    const int at = indexOf(tbl, col);
    if (at < 0)
        return false;
    out = current.at(at).value(kData).toList();
    return true;
}

QVariantMap CConstraintStack::Find(const QString &tbl, const QString &col) const
{
    const int at = indexOf(tbl, col);
    return at < 0 ? QVariantMap() : current.at(at);
}

bool CConstraintStack::Excludes(const QVariantMap &constraint)
{
    return constraint.value(kNot).toBool();
}

void CConstraintStack::Reset(const QString &tbl, const QString &col)
{
    // Two empty names clear the history too, so this can't be undone.
    if (tbl.isEmpty() && col.isEmpty()) {
        current.clear();
        history.clear();
        return;
    }
    const int at = indexOf(tbl, col);
    // Returning before the history is touched spares Undo() a step that would change nothing.
    if (at < 0)
        return;
    history.append(current);
    current.remove(at);
}

void CConstraintStack::Undo()
{
    if (history.isEmpty())
        return;
    // The snapshot leaves the history and the list it replaces is not kept, so an undone change
    // can't be redone.
    current = history.takeLast();
}

void CConstraintStack::Replace(const ConstraintList &constraints)
{
    // However many constraints are exchanged, this is a single step for Undo().
    history.append(current);
    current = constraints;
}

bool CConstraintStack::CanUndo() const
{
    return !history.isEmpty();
}

namespace
{
QString filterText(const CConstraintStack::ConstraintList &constraints, const CSqlDialect &dialect)
{
    QStringList groups;
    for (const QVariantMap &constraint : constraints)
        groups << groupText(constraint, dialect);
    return groups.join(QLatin1String(" and "));
}

bool sameIdentity(const QVariantMap &a, const QVariantMap &b)
{
    return sameValue(a.value(kTable), b.value(kTable)) && sameValue(a.value(kStmt), b.value(kStmt));
}

// The constraints in force with the overrides woven in, in the order of the stack.
CConstraintStack::ConstraintList overridden(CConstraintStack::ConstraintList constraints,
                                            const CConstraintStack::ConstraintList &overrides)
{
    // The list was passed by value, so the edits stay in this copy. A match is replaced where it
    // stands and a new constraint goes to the end; later overrides also see the changes of earlier
    // ones.
    for (const QVariantMap &o : overrides) {
        const auto at = std::find_if(constraints.begin(), constraints.end(),
                                     [&](const QVariantMap &c) { return sameIdentity(c, o); });
        // No values means that the constraint is lifted for this statement: an empty override for
        // city removes the filter on city, and does nothing if there was none.
        const bool drop = o.value(kData).toList().isEmpty();
        if (at == constraints.end()) {
            if (!drop)
                constraints.append(o);
        } else if (drop) {
            constraints.erase(at);
        } else {
            *at = o;
        }
    }
    return constraints;
}
} // namespace

QString CConstraintStack::ApplyTo(const QString &stmt) const
{
    return ApplyTo(stmt, ConstraintList());
}

QString CConstraintStack::ApplyTo(const QString &stmt, const ConstraintList &overrides) const
{
    return ApplyTo(stmt, stmt, overrides);
}

CConstraintStack::ConstraintList CConstraintStack::InForce(const ConstraintList &overrides) const
{
    return overrides.isEmpty() ? current : overridden(current, overrides);
}

QString CConstraintStack::ApplyTo(const QString &stmt, const QString &markers,
                                  const ConstraintList &overrides, const CSqlDialect &dialect) const
{
    const ConstraintList constraints = InForce(overrides);
    if (constraints.isEmpty())
        return stmt;
    const QString filter = filterText(constraints, dialect);
    if (!markers.contains(kMarker, Qt::CaseInsensitive) || filter.size() < 4)
        return stmt;
    const QString replacement = kMarker + filter + QLatin1String(" and ");
    QString result = stmt;
    if (markers.count(kMarker, Qt::CaseSensitive) >= 2)
        return result.replace(markers.lastIndexOf(kMarker, -1, Qt::CaseInsensitive), kMarker.size(),
                              replacement);
    // At most one marker written in lower case; one in another case stays unfiltered.
    const int at = markers.indexOf(kMarker, 0, Qt::CaseSensitive);
    return at < 0 ? result : result.replace(at, kMarker.size(), replacement);
}

void CConstraintStack::Write(QDataStream &out) const
{
    // The stream's version is not set here or in Read(), yet the type numbers that readVariant()
    // knows depend on it, so the caller has to choose it.
    out << history << current;
}

bool CConstraintStack::Read(QDataStream &in)
{
    quint32 count;
    // Each snapshot takes at least the four bytes of its own count.
    if (!readCount(in, kMinStringSize, &count))
        return false;
    // Both parts are read into locals and taken over only at the end, so a damaged or truncated
    // stream leaves the stack as it was.
    QVector<ConstraintList> readHistory;
    for (quint32 i = 0; i < count; ++i) {
        ConstraintList snapshot;
        if (!readConstraintList(in, &snapshot))
            return false;
        readHistory.append(snapshot);
    }
    ConstraintList readCurrent;
    if (!readConstraintList(in, &readCurrent))
        return false;
    history = readHistory;
    current = readCurrent;
    return true;
}
