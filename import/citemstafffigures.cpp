/*
 * Folds the rows of one select into groups kept in memory and writes them through prepared
 * inserts, an item at a time. Build() prepares the statements, then read() steps the select and
 * hands each row to add(). When the item changes, writeItem() writes the groups, folds them again
 * over fewer keys for the other tables, and empties them. add() reads the measures straight from
 * the row the select stands on, so it has to run before the next step.
 */
#include "import/citemstafffigures.h"

#include "import/cfigureupdate.h"
#include "query/cfiguretables.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstring>

namespace
{
const char *const Who = "CItemStaffFigures";

const CFigureTables::Table &target()
{
    return CFigureTables::Get(QStringLiteral("FigItemStaff"));
}

const CFigureTables::Table &source()
{
    return CFigureTables::Get(target().source);
}

// The target's keys, the item first, then the source's receipts with returns and every source
// measure of the target, in its order (a receipt counts as a row).
QByteArray readSql()
{
    // add() counts on this layout: keys first, then the lines with returns, then the measures.
    // With five keys, columns 0 to 4 are keys, column 5 is the returned lines and the measures
    // start at column 6.
    QStringList columns = target().keyColumns();
    columns << source().column(CFigureTables::RetLines);
    for (const CFigureTables::Measure measure : target().measures)
        if (measure != CFigureTables::Docs && measure != CFigureTables::RetDocs)
            columns << source().column(measure);
    return QStringLiteral("select %1 from %2").arg(columns.join(QLatin1String(", ")), source().name).toUtf8();
}

// The tables summed in code from FigItemStaff, with the same measures.
QVector<const CFigureTables::Table *> summedTables()
{
    QVector<const CFigureTables::Table *> tables;
    for (const CFigureTables::Table &t : CFigureTables::Tables())
        if (t.build == CFigureTables::Summed && t.summedInCode && t.source == target().name)
            tables << &t;
    return tables;
}

int compareNumbers(double a, double b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

bool CItemStaffFigures::Value::operator<(const Value &other) const
{
    // SQLite's type codes put NULL last, so it is moved to the front, and both number types share
    // a rank so that 2 and 2.0 fall into one group.
    const auto rank = [](int type) {
        return type == SQLITE_NULL ? 0 : (type == SQLITE_INTEGER || type == SQLITE_FLOAT) ? 1 : type;
    };
    if (rank(type) != rank(other.type))
        return rank(type) < rank(other.type);
    // Two integers are compared exactly: as doubles, 9007199254740992 and 9007199254740993 would
    // be equal and their groups would merge.
    if (type == SQLITE_INTEGER && other.type == SQLITE_INTEGER)
        return integer < other.integer;
    if (rank(type) == 1)
        return compareNumbers(real, other.real) < 0;
    // Two NULLs come here with empty bytes, so neither is less and they share a group.
    return bytes < other.bytes;
}

CItemStaffFigures::CItemStaffFigures(sqlite3 *handle) : handle(handle) {}

void CItemStaffFigures::Figures::add(const Figures &other)
{
    // A group just made by the map has empty vectors; copying the first addend gives them the
    // length that the loop below relies on.
    if (counts.empty()) {
        *this = other;
        return;
    }
    for (size_t i = 0; i < counts.size(); ++i) {
        counts[i] += other.counts[i];
        sums[i] += other.sums[i];
        any[i] = any[i] || other.any[i];
    }
}

CItemStaffFigures::~CItemStaffFigures()
{
    sqlite3_finalize(rows);
    sqlite3_finalize(insert);
    for (const Summed &s : summed)
        sqlite3_finalize(s.insert);
}

bool CItemStaffFigures::Build()
{
    figures.clear();
    return prepare() && read();
}

bool CItemStaffFigures::prepare()
{
    keyCount = target().keys.size();
    const QByteArray insertSql = CFigureTables::InsertSql(target()).toUtf8();
    if (sqlite3_prepare_v2(handle, readSql().constData(), -1, &rows, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle, insertSql.constData(), -1, &insert, nullptr) != SQLITE_OK)
        return fail("prepare error");
    const QStringList keys = target().keyColumns();
    for (const CFigureTables::Table *t : summedTables()) {
        Summed s;
        // Positions are in a Key, which leaves out the item, hence the minus one: with target keys
        // item, a, b, c, a table over item and c gets position 2. Its keys must all be among the
        // target's.
        for (const QString &key : t->keyColumns().mid(1))
            s.keyAt.push_back(keys.indexOf(key) - 1);
        const QByteArray sql = CFigureTables::InsertSql(*t).toUtf8();
        const bool prepared =
            sqlite3_prepare_v2(handle, sql.constData(), -1, &s.insert, nullptr) == SQLITE_OK;
        summed.push_back(s);
        if (!prepared)
            return fail("prepare error");
    }
    return true;
}

// The rows of an item come together, so its groups are written when the next item begins.
bool CItemStaffFigures::read()
{
    int rc = SQLITE_DONE;
    bool written = true;
    qint64 item = 0;
    Key key(keyCount - 1);
    while (written && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
        const qint64 rowItem = sqlite3_column_int64(rows, 0);
        // The empty check covers the first row, when item still holds its starting 0. For items 7,
        // 7, 9 the groups of 7 are written on reaching 9, before that row is added.
        if (rowItem != item && !figures.empty())
            written = writeItem(item);
        item = rowItem;
        for (int c = 1; c < keyCount; ++c) {
            Value &value = key[c - 1];
            // The type is read first, because SQLite no longer vouches for it once a column read
            // has converted the value.
            value.type = sqlite3_column_type(rows, c);
            value.integer = sqlite3_column_int64(rows, c);
            value.real = sqlite3_column_double(rows, c);
            // Resized in place: a key's text is copied only once it is kept in a group.
            const bool bytes = value.type == SQLITE_TEXT || value.type == SQLITE_BLOB;
            const void *data = bytes ? sqlite3_column_blob(rows, c) : nullptr;
            value.bytes.resize(bytes ? sqlite3_column_bytes(rows, c) : 0);
            if (data)
                std::memcpy(value.bytes.data(), data, value.bytes.size());
        }
        add(key);
    }
    sqlite3_reset(rows);
    // No later row marks the end of the last item, so its groups are written here; an empty source
    // leaves none and still succeeds.
    return written && (rc == SQLITE_DONE || fail("can't read the figures per item and receipt")) &&
           (figures.empty() || writeItem(item));
}

void CItemStaffFigures::add(const Key &key)
{
    const int measures = target().measures.size();
    Figures &f = figures[key];
    if (f.counts.empty()) {
        f.counts.assign(measures, 0);
        f.sums.assign(measures, 0);
        f.any.assign(measures, false);
    }
    // Moves on only for measures that the select holds: with measures Docs, Sales, RetDocs, Lines,
    // Sales is read from keyCount + 1 and Lines from keyCount + 2.
    int column = keyCount + 1;
    for (int i = 0; i < measures; ++i) {
        const CFigureTables::Measure measure = target().measures.at(i);
        if (measure == CFigureTables::Docs) {
            ++f.counts[i];
            continue;
        }
        if (measure == CFigureTables::RetDocs) {
            f.counts[i] += sqlite3_column_int64(rows, keyCount) > 0;
            continue;
        }
        if (sqlite3_column_type(rows, column) != SQLITE_NULL) {
            if (CFigureTables::IsCount(measure))
                f.counts[i] += sqlite3_column_int64(rows, column);
            else
                f.sums[i] += sqlite3_column_double(rows, column);
            f.any[i] = true;
        }
        ++column;
    }
}

bool CItemStaffFigures::writeItem(qint64 item)
{
    if (!write(insert, item, figures))
        return false;
    for (const Summed &s : summed) {
        // Each receipt row went into exactly one group, so receipt counts can be added without
        // counting one twice: groups of 3 and 4 receipts under the same shorter key give 7.
        Groups groups;
        for (const auto &entry : figures) {
            Key key;
            for (const int at : s.keyAt)
                key.push_back(entry.first.at(at));
            groups[key].add(entry.second);
        }
        if (!write(s.insert, item, groups))
            return false;
    }
    figures.clear();
    return true;
}

// The groups of one item, each key after the item in the order of the insert's columns.
bool CItemStaffFigures::write(sqlite3_stmt *to, qint64 item, const Groups &groups)
{
    const int measures = target().measures.size();
    for (const auto &entry : groups) {
        const int keys = int(entry.first.size()) + 1;
        sqlite3_bind_int64(to, 1, item);
        for (int c = 1; c < keys; ++c)
            bindKey(to, c + 1, entry.first.at(c - 1));
        const Figures &f = entry.second;
        for (int i = 0; i < measures; ++i) {
            // Parameters count from 1: with three key values after the item, keys is 4, the item
            // is parameter 1, the values are 2 to 4 and the measures start at 5.
            const int parameter = keys + 1 + i;
            if (CFigureTables::IsCount(target().measures.at(i)))
                sqlite3_bind_int64(to, parameter, f.counts[i]);
            else if (f.any[i])
                sqlite3_bind_double(to, parameter, f.sums[i]);
            else
                sqlite3_bind_null(to, parameter);
        }
        if (!CFigureUpdate::StepOnce(handle, to, Who))
            return false;
    }
    return true;
}

void CItemStaffFigures::bindKey(sqlite3_stmt *to, int parameter, const Value &value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        sqlite3_bind_int64(to, parameter, value.integer);
        break;
    case SQLITE_FLOAT:
        sqlite3_bind_double(to, parameter, value.real);
        break;
    case SQLITE_TEXT:
        // SQLite takes its own copy, and an empty text stays a text, since constData() of an empty
        // QByteArray is not null.
        sqlite3_bind_text(to, parameter, value.bytes.constData(), value.bytes.size(), SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        sqlite3_bind_blob(to, parameter, value.bytes.constData(), value.bytes.size(), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(to, parameter);
    }
}

bool CItemStaffFigures::fail(const char *what)
{
    return CFigureUpdate::Fail(handle, Who, what);
}
