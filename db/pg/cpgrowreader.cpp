#include "db/pg/cpgrowreader.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace
{
// As in the SQLite wrapper: the first "_n_" of the name must come after its first character.
bool isNumberColumn(const char *name)
{
    return name && name[0] && std::strncmp(name, "_n_", 3) != 0 && std::strstr(name + 1, "_n_");
}

// The value QString::toDouble gives, without making the string for the plain numbers the server
// writes (it writes the shortest text that reads back as the same double).
double textToDouble(const char *text, int size)
{
    double value = 0.0;
    const std::from_chars_result parsed = std::from_chars(text, text + size, value);
    if (parsed.ec == std::errc() && parsed.ptr == text + size)
        return value;
    return QString::fromUtf8(text, size).toDouble();
}

// QList has no moving append: an empty variant copies for nothing, and the value moves into it.
void appendMoved(QVariantList &list, QVariant &&value)
{
    list.append(QVariant());
    list.last() = std::move(value);
}
} // namespace

CPgRowReader::CPgRowReader(QVariantList *rows) : rows(rows) {}

void CPgRowReader::append(const pg_result *result)
{
    const int columns = PQnfields(result);
    const int count = PQntuples(result);
    if (columns == 0 || count == 0)
        return;
    numberColumns.resize(columns);
    for (int i = 0; i < columns; ++i)
        numberColumns[i] = isNumberColumn(PQfname(result, i));
    texts.clear();
    texts.resize(size_t(columns));
    rows->reserve(rows->size() + count);
    for (int row = 0; row < count; ++row)
        appendRow(result, row);
}

void CPgRowReader::appendRow(const pg_result *result, int row)
{
    const int columns = numberColumns.size();
    if (columns == 1) {
        appendValue(*rows, result, row, 0);
        return;
    }
    appendMoved(*rows, QVariant(QVariantList()));
    auto *list = static_cast<QVariantList *>(rows->last().data());
    list->reserve(columns);
    for (int column = 0; column < columns; ++column)
        appendValue(*list, result, row, column);
}

void CPgRowReader::appendValue(QVariantList &list, const pg_result *result, int row, int column)
{
    const bool number = numberColumns[column];
    if (PQgetisnull(result, row, column)) {
        if (number)
            list.append(0.0);
        else
            appendMoved(list, QVariant(QString()));
        return;
    }
    const char *text = PQgetvalue(result, row, column);
    const int size = PQgetlength(result, row, column);
    if (number)
        list.append(textToDouble(text, size));
    else
        appendMoved(list, texts[size_t(column)].value(text, size));
}
