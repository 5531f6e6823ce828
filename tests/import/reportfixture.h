/*
 * Builds export report files in memory and writes them out for the import tests. A line starts as
 * a complete sale with default values, the small builders change what makes it an opening, an item
 * or a closing, and its text form puts the values into their field positions. Lists of such texts
 * then go to the report writer, which adds the header and encodes the whole. Transaction and
 * receipt numbers are chosen by the caller, and nothing here checks that they are unique.
 */
#ifndef REPORTFIXTURE_H
#define REPORTFIXTURE_H

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextCodec>
#include <QVariantList>
#include <QtGlobal>

// Small export reports for the import tests: a record is 30 semicolon-separated fields, files
// are Windows-1251 with CRLF like the point-of-sale software writes them.
namespace fixture
{

// The default figures agree with each other: 2 at 10,50 make 21,00. Changing one of them does not
// recompute the others.
struct Line {
    int ta = 1;
    QString date = QStringLiteral("05.01.2012");
    QString time = QStringLiteral("9:05:07");
    int type = 11;
    int till = 2;
    int doc = 1;
    QString cashier = QStringLiteral("5|Иванова Мария");
    QString item = QStringLiteral("100|Хлеб");
    QString price = QStringLiteral("10,50");
    QString qty = QStringLiteral("2");
    QString sum = QStringLiteral("21,00");
    QString store = QStringLiteral("7|Главный");

    QString text() const
    {
        QStringList f;
        f << QString::number(ta) << date << time << QString::number(type) << QString::number(till)
          << QString::number(doc) << cashier << item << QString() << price << qty << sum << QString()
          << QString() << price << sum << QString() << QStringLiteral("ART")
          << QStringLiteral("4600000000001");
        // 19 fields are set so far; padding to 26 puts the store into field 27, and three empty
        // ones complete the 30.
        while (f.size() < 26)
            f << QString();
        f << store << QString() << QString() << QString();
        return f.join(QLatin1Char(';'));
    }
};

// Price and quantity keep their defaults; only the item and the sum are emptied or zeroed.
inline Line open(int ta, int doc, const QString &time = QStringLiteral("9:00:00"))
{
    Line l;
    l.ta = ta;
    l.doc = doc;
    l.type = 42;
    l.time = time;
    l.item.clear();
    l.sum = QStringLiteral("0");
    return l;
}

// Code "100" gives the item field "100|Товар 100"; type 11 and the figures are the defaults.
inline Line item(int ta, int doc, const QString &code, const QString &time = QStringLiteral("9:01:00"))
{
    Line l;
    l.ta = ta;
    l.doc = doc;
    l.item = code + QStringLiteral("|Товар ") + code;
    l.time = time;
    return l;
}

// The sum is not added up from item lines: the default fits a receipt with one default item.
inline Line close(int ta, int doc, const QString &sum = QStringLiteral("21,00"),
                  const QString &time = QStringLiteral("9:02:00"))
{
    Line l;
    l.ta = ta;
    l.doc = doc;
    l.type = 55;
    l.item.clear();
    l.sum = sum;
    l.time = time;
    return l;
}

// `count` item lines of document 1, transaction numbers from `ta`.
inline QStringList itemLines(int count, int ta = 1)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << item(ta + i, 1, QStringLiteral("100")).text();
    return lines;
}

// One receipt: opening, `items` item lines and closing, transaction numbers from `ta`.
inline QStringList receipt(int ta, int doc, int items = 1)
{
    // With ta 5 and two items the opening is 5, the items 6 and 7 with codes 100 and 101, and the
    // closing 8, so the next free number is ta + items + 2.
    QStringList lines{open(ta, doc).text()};
    for (int i = 0; i < items; ++i)
        lines << item(ta + 1 + i, doc, QString::number(100 + i)).text();
    lines << close(ta + 1 + items, doc).text();
    return lines;
}

// A result of one row of several columns (brace initialisation would copy the row instead).
inline QVariantList oneRow(const QVariantList &row)
{
    // Appending the row unwrapped would pick the list overload and add its columns one by one.
    QVariantList rows;
    rows.append(QVariant(row));
    return rows;
}

// Replaces an existing file; a short write counts as failure.
inline bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool writeReport(const QString &path, const QStringList &records,
                        const QStringList &header = {QStringLiteral("#"), QStringLiteral("1"),
                                                     QStringLiteral("0")})
{
    // The last record ends with CRLF too.
    QString text;
    for (const QString &line : header + records)
        text += line + QStringLiteral("\r\n");
    return writeRaw(path, QTextCodec::codecForName("Windows-1251")->fromUnicode(text));
}

} // namespace fixture

#endif
