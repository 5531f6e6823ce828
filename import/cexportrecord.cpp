/*
 * Splits a semicolon-separated line and writes its fields as UTF-8, one after another, into a
 * shared buffer in which offsets marks where each value begins. parse first finds the field bounds
 * and checks the field count and record type, and only then clears the buffer and converts. The
 * field's index picks the conversion, and for some fields the record type does too, so recordType
 * has to be set before the first appendField. Times and dates try a hand-written reader first and
 * fall back to Qt's parsers. A line refused for an infinite figure has still filled the buffer, so
 * the values are meaningful only after Record.
 */
#include "import/cexportrecord.h"

#include <QDate>
#include <QStringRef>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace
{
const int MinFields = 27;
// A line with exactly this many fields gets "1" as its value at index 26, whatever the text there
// says.
const int ShortRecordFields = 27;

// ASCII digits only, unlike QChar::isDigit: the callers subtract '0' or narrow the character to a
// char, which would go wrong for digits of other scripts.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Gives -1 as soon as one character is no digit, so a sign or a blank fails too. The callers pass
// at most four characters, which cannot overflow an int.
int digits(const QChar *text, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (!isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

// Moves both pointers inwards; a field of blanks alone ends with begin equal to end.
void trim(const QChar *&begin, const QChar *&end)
{
    while (begin < end && begin->isSpace())
        ++begin;
    while (end > begin && (end - 1)->isSpace())
        --end;
}

bool isDecimal(int index)
{
    return index == 9 || index == 10 || index == 11 || index == 14 || index == 15;
}

bool isGroupSpace(QChar c)
{
    return c == QLatin1Char(' ') || c.unicode() == 0x00a0;
}

// Read as a number the way the database or the pages would, is the text infinite or not a
// number ("1e999", "inf", "NaN")? Texts that are no number at all are not this case.
bool isNonFinite(const char *begin, const char *end)
{
    // std::from_chars takes no leading plus, so without this step "+1e999" would pass as text that
    // is no number.
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
    if (parsed.ptr != end || begin == end)
        return false;
    // On this error from_chars leaves value unset, so the sign of the exponent tells the cases
    // apart: "1e-999" is accepted, "1e999" is not.
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too small a number reads as zero; only too large a one overflows.
        const char *exponent = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
        return exponent + 1 >= end || exponent[1] != '-';
    }
    // "inf" and "nan" are read without an error, so the value itself has to be tested.
    return parsed.ec == std::errc() && !std::isfinite(value);
}

// The common shapes are recognised directly (the general parser costs more than the rest of a
// line); everything else goes through the date and time parsers, which decide.
bool fastTime(const QChar *text, int length, char out[8])
{
    if (length != 7 && length != 8)
        return false;
    // The minutes and seconds with their colons take six characters, so "9:05:07" has one hour
    // digit and "10:05:07" two. The length test above also keeps the reads below inside the text.
    const int hourDigits = length - 6;
    const QChar *rest = text + hourDigits;
    const int h = digits(text, hourDigits);
    if (h < 0 || h > 23 || rest[0] != QLatin1Char(':') || rest[3] != QLatin1Char(':'))
        return false;
    const int m = digits(rest + 1, 2), s = digits(rest + 4, 2);
    if (m < 0 || m > 59 || s < 0 || s > 59)
        return false;
    // Each part starts at a multiple of three, padded to two digits: "9:05:07" becomes "09:05:07".
    // No terminating zero is written, so callers pass the length 8 along.
    const int parts[3] = {h, m, s};
    for (int i = 0; i < 3; ++i) {
        out[i * 3] = char('0' + parts[i] / 10);
        out[i * 3 + 1] = char('0' + parts[i] % 10);
        if (i < 2)
            out[i * 3 + 2] = ':';
    }
    return true;
}

// Accepts only two-digit days and months, and QDate::isValid turns away days such as 31.02. The
// output has no terminating zero.
bool fastDate(const QChar *text, int length, char out[10])
{
    if (length != 10 || text[2] != QLatin1Char('.') || text[5] != QLatin1Char('.'))
        return false;
    const int d = digits(text, 2), m = digits(text + 3, 2), y = digits(text + 6, 4);
    if (d < 0 || m < 0 || y < 0 || !QDate::isValid(y, m, d))
        return false;
    // Source position of each output character, -1 standing for a dash: "05.03.2024" gives
    // "2024-03-05".
    const int order[10] = {6, 7, 8, 9, -1, 3, 4, -1, 0, 1};
    for (int i = 0; i < 10; ++i)
        out[i] = order[i] < 0 ? '-' : char(text[order[i]].unicode());
    return true;
}
} // namespace

QString CExportRecord::convertTime(const QString &text)
{
    char fast[8];
    if (fastTime(text.constData(), text.size(), fast))
        return QString::fromLatin1(fast, 8);
    const QTime time = QTime::fromString(text, QStringLiteral("h:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString CExportRecord::convertDate(const QString &text)
{
    char fast[10];
    if (fastDate(text.constData(), text.size(), fast))
        return QString::fromLatin1(fast, 10);
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

CExportRecord::Parsed CExportRecord::parse(const QString &line)
{
    const QChar *text = line.constData();
    const int length = line.size();
    int starts[FieldCount], ends[FieldCount];
    int count = 0;
    int begin = 0;
    // Runs one step past the text so that its end closes the last field. An empty line therefore
    // counts as one field, and a trailing semicolon adds an empty one.
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != QLatin1Char(';'))
            continue;
        // Fields beyond the thirtieth are counted but not stored, so a longer line is still a
        // record made of its first 30 fields.
        if (count < FieldCount) {
            starts[count] = begin;
            ends[count] = i;
        }
        ++count;
        begin = i + 1;
    }
    if (count < MinFields)
        return FewFields;
    // Text that is no number converts to 0 and is refused by the range check.
    recordType = QStringRef(&line, starts[3], ends[3] - starts[3]).toInt();
    if (recordType < 1 || recordType > 99)
        return BadType;

    static const QChar one[1] = {QLatin1Char('1')};
    buffer.clear();
    finite = true;
    for (int i = 0; i < FieldCount; ++i) {
        // The offset is noted even when the line has no such field: nothing is appended, the next
        // offset is the same, and size() gives 0.
        offsets[i] = int(buffer.size());
        if (count == ShortRecordFields && i == ShortRecordFields - 1)
            appendField(i, one, one + 1);
        else if (i < count)
            appendField(i, text + starts[i], text + ends[i]);
    }
    // The extra offset closes the last field, since size() subtracts neighbouring offsets.
    offsets[FieldCount] = int(buffer.size());
    return finite ? Record : NotFinite;
}

// Names the fields whose vertical bars are part of the value; in other text fields the first bar
// ends it.
bool CExportRecord::isWhole(int index) const
{
    if (recordType == 11 || recordType == 12)
        return index == 7;
    return recordType == 55 && (index == 6 || index == 26);
}

void CExportRecord::appendField(int index, const QChar *begin, const QChar *end)
{
    // Trimming comes before the cut at the bar, so a blank just before the bar stays: "abc |x"
    // gives "abc ".
    trim(begin, end);
    if (isDecimal(index)) {
        appendDecimal(begin, end);
    } else if (index == 2) {
        appendTime(begin, end);
    } else if (index == 1) {
        appendDate(begin, end);
    } else if (isWhole(index)) {
        appendUtf8(begin, end);
    } else {
        const QChar *bar = begin;
        while (bar < end && *bar != QLatin1Char('|'))
            ++bar;
        appendUtf8(begin, bar);
    }
}

// Digit groups ("1 234,50", with spaces or no-break spaces) are joined, then the decimal comma
// becomes a point; nothing else changes, so "1.234,5" stays no number.
void CExportRecord::appendDecimal(const QChar *begin, const QChar *end)
{
    // Earlier fields are already in the buffer; the comma replacement and the finite check must
    // start here to leave them alone.
    const size_t from = buffer.size();
    const QChar *run = begin;
    for (const QChar *c = begin; c < end; ++c) {
        // The test for the first character comes before c[-1], which would otherwise read ahead of
        // the field.
        if (!isGroupSpace(*c) || c == begin || !isDigit(c[-1]))
            continue;
        const QChar *next = c;
        while (next < end && isGroupSpace(*next))
            ++next;
        // Blanks are dropped only between two digits. In "1 234,50" the run "1" is written, the
        // next run starts at "2", and c steps back by one because the loop advances it again; the
        // result is "1234.50".
        if (next < end && isDigit(*next)) {
            appendUtf8(run, c);
            run = next;
            c = next - 1;
        }
    }
    appendUtf8(run, end);
    for (size_t i = from; i < buffer.size(); ++i)
        if (buffer[i] == ',')
            buffer[i] = '.';
    // Once false, the flag stays false for the rest of the line, so one infinite figure refuses
    // the whole record.
    finite = finite && !isNonFinite(buffer.data() + from, buffer.data() + buffer.size());
}

void CExportRecord::appendTime(const QChar *begin, const QChar *end)
{
    char fast[8];
    if (fastTime(begin, int(end - begin), fast)) {
        buffer.append(fast, 8);
        return;
    }
    // Reached for unusual shapes only; a text that the parser refuses too appends nothing and
    // leaves the value empty.
    buffer.append(convertTime(QString(begin, int(end - begin))).toLatin1().constData());
}

void CExportRecord::appendDate(const QChar *begin, const QChar *end)
{
    char fast[10];
    if (fastDate(begin, int(end - begin), fast)) {
        buffer.append(fast, 10);
        return;
    }
    buffer.append(convertDate(QString(begin, int(end - begin))).toLatin1().constData());
}

void CExportRecord::appendUtf8(const QChar *begin, const QChar *end)
{
    for (const QChar *c = begin; c < end; ++c) {
        uint code = c->unicode();
        if (code < 0x80) {
            buffer.push_back(char(code));
            continue;
        }
        // A surrogate pair is one character and takes both units. The bound on c + 1 keeps the
        // look-ahead inside the field.
        if (c->isHighSurrogate() && c + 1 < end && (c + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*c, *(c + 1));
            ++c;
        } else if (c->isSurrogate()) {
            // Half a pair has no valid UTF-8 form, so U+FFFD is written instead.
            code = QChar::ReplacementCharacter;
        }
        // The leading bytes depend on the size of the code, while the last six bits are written
        // below for all lengths: U+0416 gives the bytes D0 96.
        if (code < 0x800) {
            buffer.push_back(char(0xc0 | (code >> 6)));
        } else if (code < 0x10000) {
            buffer.push_back(char(0xe0 | (code >> 12)));
            buffer.push_back(char(0x80 | ((code >> 6) & 0x3f)));
        } else {
            buffer.push_back(char(0xf0 | (code >> 18)));
            buffer.push_back(char(0x80 | ((code >> 12) & 0x3f)));
            buffer.push_back(char(0x80 | ((code >> 6) & 0x3f)));
        }
        buffer.push_back(char(0x80 | (code & 0x3f)));
    }
}
