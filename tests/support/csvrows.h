#ifndef CSVROWS_H
#define CSVROWS_H

// The rows of a CSV text as the pages write it (quotes doubled, CRLF, the locale's separator,
// perhaps after a byte-order mark), for the suites that read what they export.

#include <QString>
#include <QStringList>
#include <QVector>

namespace csvrows
{
inline QVector<QStringList> parse(QString text, QChar separator = QLatin1Char(','))
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"') && text.mid(i + 1, 1) == QLatin1String("\""))
                field += text.at(++i);
            else if (ch == QLatin1Char('"'))
                quoted = false;
            else
                field += ch;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == separator) {
            row << field;
            field.clear();
        } else if (ch == QLatin1Char('\n')) {
            rows << (row << field);
            row.clear();
            field.clear();
        } else if (ch != QLatin1Char('\r')) {
            field += ch;
        }
    }
    return rows;
}
} // namespace csvrows

#endif
