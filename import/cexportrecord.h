#ifndef CEXPORTRECORD_H
#define CEXPORTRECORD_H

#include <QString>

#include <string>

// One data line of a Marlek export file turned into the 30 text values of a raw row. Each field
// is trimmed and converted (decimal comma, time, date, whole or cut at the first vertical bar);
// the values are kept as UTF-8 in one buffer that is reused from line to line, so binding them
// costs no allocation per field.
class CExportRecord
{
public:
    static const int FieldCount = 30;

    // What became of a line: a record, or why it is none.
    enum Parsed { Record, FewFields, BadType, NotFinite };

    // A line is no record with fewer than 27 fields, a type outside 1..99, or a figure that is
    // not a finite number (it would make every sum over it infinite).
    Parsed parse(const QString &line);

    int type() const { return recordType; }
    const char *value(int index) const { return buffer.data() + offsets[index]; }
    int size(int index) const { return offsets[index + 1] - offsets[index]; }
    QString text(int index) const { return QString::fromUtf8(value(index), size(index)); }

    // "h:mm:ss" as HH:mm:ss and "dd.MM.yyyy" as yyyy-MM-dd; empty when the text does not parse.
    static QString convertTime(const QString &text);
    static QString convertDate(const QString &text);

private:
    void appendField(int index, const QChar *begin, const QChar *end);
    void appendDecimal(const QChar *begin, const QChar *end);
    void appendTime(const QChar *begin, const QChar *end);
    void appendDate(const QChar *begin, const QChar *end);
    void appendUtf8(const QChar *begin, const QChar *end);
    bool isWhole(int index) const;

    std::string buffer;
    int offsets[FieldCount + 1] = {};
    int recordType = 0;
    bool finite = true;
};

#endif
