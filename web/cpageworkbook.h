#ifndef CPAGEWORKBOOK_H
#define CPAGEWORKBOOK_H

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// A report page's data as one Excel workbook: a first sheet naming the session, page, period,
// filters and the time of export, then one sheet per table and chart, named after it. Numbers are
// numbers (money with two decimals, counts whole, shares as percentages), dates are dates, the
// header row is frozen and filtered, and the columns are as wide as their contents. The texts are
// the page's, so the workbook speaks the page's language.
class CPageWorkbook
{
public:
    // page: what the page library's MK.exports.workbook() answers (content/common/mk/export.js).
    explicit CPageWorkbook(const QJsonObject &page);

    // True when the page offers no table or chart.
    bool isEmpty() const { return m_sheets.isEmpty(); }
    // The name offered for the file: "Session - Page.xlsx", without characters file systems refuse.
    QString fileName() const;
    // Writes the workbook through the program's safe writer: the file at path is replaced whole or
    // left as it was. False with errorString() set.
    bool write(const QString &path, const QDateTime &exportedAt);
    QString errorString() const { return m_error; }

    // Names Excel takes for sheets titled so, in order: at most 31 characters, none of []:*?/\,
    // no apostrophe at either end, none empty, and no two alike in any letter case (nor like one
    // of `taken`); a name that has to be cut or is taken gets " (2)", " (3)"... within the limit.
    static QStringList sheetNames(const QStringList &titles, const QStringList &taken);
    // The width of a column (in Excel's character units) whose longest text has `chars` characters.
    static double columnWidth(int chars);

private:
    QJsonObject m_page;
    QJsonArray m_sheets;
    QString m_error;
};

#endif
