#include "db/csqliterowreader.h"

#include "db/csqliteguard.h"
#include "db/csqlitestatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
// Columns named like "tbl_n_amount" carry numbers: the first "_n_" must come after the first
// character.
bool isNumberColumn(const char *name)
{
    if (!name || !name[0] || (name[0] == '_' && name[1] == 'n' && name[2] == '_'))
        return false;
    for (const char *p = name + 1; p[0] && p[1] && p[2]; ++p)
        if (p[0] == '_' && p[1] == 'n' && p[2] == '_')
            return true;
    return false;
}

// A number in the form SQLite writes numbers in, -?digits[.digits][e[+-]digits]: its digits as
// one integer, while they fit a double exactly, and the power of ten that scales them.
struct PlainNumber {
    bool negative = false;
    bool exact = true; // every digit is in `digits`
    quint64 digits = 0;
    int exponent = 0;
};

bool readPlainNumber(const char *text, size_t size, PlainNumber *number)
{
    const quint64 exactLimit = quint64(1) << 53;
    size_t at = text[0] == '-' ? 1 : 0;
    number->negative = at == 1;
    const auto digits = [&](int scale) {
        const size_t start = at;
        for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at) {
            if (number->digits > (exactLimit - 9) / 10)
                number->exact = false;
            number->digits = number->digits * 10 + quint64(text[at] - '0');
            number->exponent += scale;
        }
        return at > start;
    };
    if (!digits(0))
        return false;
    if (at < size && text[at] == '.' && (++at, !digits(-1)))
        return false;
    if (at < size && text[at] == 'e') {
        const bool negative = ++at < size && text[at] == '-';
        if (at < size && (text[at] == '+' || text[at] == '-'))
            ++at;
        int exponent = 0;
        const size_t start = at;
        for (; at < size && text[at] >= '0' && text[at] <= '9'; ++at)
            exponent = std::min(exponent * 10 + (text[at] - '0'), 100000);
        if (at == start)
            return false;
        number->exponent += negative ? -exponent : exponent;
    }
    return at == size;
}

// Digits below 2^53 and a power of ten up to 22 are both exact doubles, so one multiplication or
// division rounds the decimal correctly.
bool exactDouble(const PlainNumber &number, double *value)
{
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!number.exact || number.exponent < -22 || number.exponent > 22)
        return false;
    const double digits = double(number.digits);
    const double magnitude =
        number.exponent < 0 ? digits / powers[-number.exponent] : digits * powers[number.exponent];
    *value = number.negative ? -magnitude : magnitude;
    return true;
}

// The magnitude of a real times the power of ten that gives it fifteen digits before the point,
// with one rounding: the powers up to 1e22 are exact. False beyond them.
bool scaleToFifteenDigits(double real, int *scale, long double *scaled)
{
    static const long double powers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,
                                         1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
                                         1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L};
    const int maxScale = 22;
    const long double magnitude = std::fabs(static_cast<long double>(real));
    int binaryExponent = 0;
    std::frexp(real, &binaryExponent);
    // The power of ten of the first digit, or one below it.
    const int first = int(std::floor((binaryExponent - 1) * 0.30102999566398120));
    for (*scale = 14 - first; *scale >= -maxScale && *scale <= maxScale; --*scale) {
        *scaled = *scale >= 0 ? magnitude * powers[*scale] : magnitude / powers[-*scale];
        if (*scaled < powers[15])
            return true;
    }
    return false;
}

// The number SQLite's text of a real reads back as, without the text: that text has fifteen
// significant digits, rounded half up, which the library finds by scaling the value in long double.
// Scaled the same way, the value's fifteen digits are known to far better than the rounding needs,
// unless the value lies near a tie, where SQLite's own digits may stray to either side; such values
// and those beyond the exact scales take the text. Where long double is no wider than a double,
// SQLite's digits stray too far to be foretold.
bool realToDouble(double real, double *value)
{
    int scale = 0;
    long double fifteen = 0;
    if (LDBL_MANT_DIG < 64 || !std::isfinite(real) || !scaleToFifteenDigits(real, &scale, &fifteen))
        return false;
    const long double whole = std::floor(fifteen);
    const long double fraction = fifteen - whole;
    if (std::fabs(fraction - 0.5L) < 0.01L)
        return false;
    PlainNumber number;
    number.negative = real < 0; // not for -0, whose text is "0.0"
    number.digits = quint64(whole) + (fraction > 0.5L ? 1 : 0);
    number.exponent = -scale;
    return exactDouble(number, value);
}

// The value QString::toDouble gives: both round correctly, so plain numbers take an exact path
// or the fast parser, and everything else (blanks, signs, words, overflow) the string's own
// conversion.
double textToDouble(const char *text, size_t size)
{
    double value = 0.0;
    PlainNumber number;
    if (size && readPlainNumber(text, size, &number)) {
        if (exactDouble(number, &value))
            return value;
        const std::from_chars_result parsed = std::from_chars(text, text + size, value);
        if (parsed.ec == std::errc() && parsed.ptr == text + size)
            return value;
    }
    return QString::fromUtf8(text, int(size)).toDouble();
}

// QList has no moving append: an invalid variant copies for nothing, and the value then moves
// into it. A filled variant of a text or a list would copy through its type handler and the
// value's reference count (a number's copies for nothing too).
void append(QVariantList &list, QVariant &&value)
{
    list.append(QVariant());
    list.last() = std::move(value);
}

QVariantList *appendList(QVariantList &list)
{
    append(list, QVariant(QVariantList()));
    return static_cast<QVariantList *>(list.last().data());
}

// Text is handed on one byte per character, which is the form the report pages decode.
void appendText(QVariantList &list, CSharedTexts &texts, const char *text, size_t size)
{
    append(list, texts.value(text, int(size)));
}

// The value of one column, as its text from sqlite3_exec would give it: that text ends at the
// first zero byte, and an integer's text is its plain decimal form, which converts to the
// nearest double as the integer itself does. False when the library could not make the text.
// Adds the bytes of a text to *counted.
bool appendValue(QVariantList &list, sqlite3_value *value, bool number, CSharedTexts &texts, qint64 *counted)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        if (number)
            list.append(0.0);
        else
            append(list, QVariant(QString()));
        return true;
    case SQLITE_INTEGER:
        if (number) {
            list.append(double(sqlite3_value_int64(value)));
        } else {
            char digits[24];
            const std::to_chars_result written =
                std::to_chars(digits, digits + sizeof(digits), sqlite3_value_int64(value));
            appendText(list, texts, digits, size_t(written.ptr - digits));
        }
        return true;
    case SQLITE_FLOAT:
        if (number) {
            double real = 0.0;
            if (realToDouble(sqlite3_value_double(value), &real)) {
                list.append(real);
                return true;
            }
        }
        break;
    default:
        break;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (!text)
        return false;
    const size_t bytes = size_t(sqlite3_value_bytes(value));
    const auto *end = static_cast<const char *>(std::memchr(text, 0, bytes));
    const size_t size = end ? size_t(end - text) : bytes;
    *counted += qint64(size);
    if (number)
        list.append(textToDouble(text, size));
    else
        appendText(list, texts, text, size);
    return true;
}
} // namespace

CSqliteRowReader::CSqliteRowReader(sqlite3 *db, const std::atomic<bool> &abort, QVariantList *rows,
                                   bool bounded)
    : db(db), abort(abort), rows(rows), bounded(bounded)
{
}

int CSqliteRowReader::run(const QByteArray &sql)
{
    message.clear();
    // Held for the whole text, as sqlite3_exec holds it: the calls for each column then take it
    // again without waiting, and the values they return stay the connection's alone.
    sqlite3_mutex *mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const int code = runStatements(sql.constData());
    if (code != SQLITE_OK && message.isEmpty())
        message = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_mutex_leave(mutex);
    return code;
}

int CSqliteRowReader::runStatements(const char *sql)
{
    while (sql[0]) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        int code = sqlite3_prepare_v2(db, sql, -1, &stmt, &tail);
        if (code == SQLITE_OK && stmt) // no statement for a comment or blanks
            code = runStatement(stmt);
        if (code != SQLITE_OK)
            return code;
        sql = tail;
    }
    return SQLITE_OK;
}

// Finalises the statement; its finalisation tells whether it failed, unless the reader stopped it.
int CSqliteRowReader::runStatement(sqlite3_stmt *stmt)
{
    const int delivery = deliverRows(stmt);
    const int code = sqlite3_finalize(stmt);
    return delivery == SQLITE_OK ? code : delivery;
}

// SQLITE_OK when the statement ran to its end or failed, or the code the reader stopped it with.
int CSqliteRowReader::deliverRows(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    numberColumns.resize(columns);
    for (int i = 0; i < columns; ++i)
        numberColumns[i] = isNumberColumn(sqlite3_column_name(stmt, i));
    texts.clear();
    texts.resize(size_t(columns));
    bool delivered = false;
    int code;
    while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (abort.load(std::memory_order_relaxed))
            return stop(SQLITE_ABORT);
        if (!appendRow(stmt))
            return stop(SQLITE_NOMEM);
        if (pastBound())
            return SQLITE_TOOBIG;
        delivered = true;
    }
    if (code == SQLITE_DONE && !delivered && abort.load(std::memory_order_relaxed) && callsBackWithoutRows())
        return stop(SQLITE_ABORT);
    return SQLITE_OK;
}

bool CSqliteRowReader::appendRow(sqlite3_stmt *stmt)
{
    const int columns = numberColumns.size();
    const bool *number = numberColumns.constData();
    bytes += qint64(columns) * CSqliteGuard::AnswerValueCost;
    if (columns == 1)
        return appendValue(*rows, sqlite3_column_value(stmt, 0), number[0], texts[0], &bytes);
    QVariantList *row = appendList(*rows);
    row->reserve(columns);
    for (int i = 0; i < columns; ++i)
        if (!appendValue(*row, sqlite3_column_value(stmt, i), number[i], texts[size_t(i)], &bytes))
            return false;
    return true;
}

bool CSqliteRowReader::pastBound()
{
    return bounded && CSqliteGuard::AnswerPastBound(rows->size(), bytes, &message);
}

// With the pragma empty_result_callbacks on, sqlite3_exec calls back once for a statement without
// rows, and a raised abort flag refuses that call as it refuses a row. Only asked once the flag is
// up; a reading connection may not run the pragma, so there it is off.
bool CSqliteRowReader::callsBackWithoutRows() const
{
    CSqliteStatement pragma(db, QByteArrayLiteral("pragma empty_result_callbacks"));
    return pragma.step() == SQLITE_ROW && pragma.columnInt(0) != 0;
}

int CSqliteRowReader::stop(int code)
{
    message = QString::fromUtf8(sqlite3_errstr(code));
    return code;
}
