#ifndef CSTMTTEMPLATE_H
#define CSTMTTEMPLATE_H

#include "query/cfiguretables.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A page statement that leaves to the bridge what it reads: placeholders outside its literals and
// comments stand for the FROM text of the chosen source ({from}), a measure's SQL there
// ({m:NAME}), the condition the page puts after its filter marker ({page}) and its grouping
// ({group by EXPR}, nothing where the source has one row per receipt). A user's text inside a
// literal is never read as a placeholder or a column.
class CStmtTemplate
{
public:
    explicit CStmtTemplate(const QString &stmt);

    bool HasPlaceholders() const { return placeholders > 0; }
    // Why the statement cannot be resolved; empty when it can.
    QString Error() const { return error; }
    // The key columns written outside the placeholders, the hour expression as "hour".
    QStringList Keys() const;
    // The measures the statement reads, by name.
    QStringList Measures() const;
    QString Resolve(const CFigureTables::Source &source) const;

    // The text with every literal, quoted name and comment blanked, of the same length.
    static QString Masked(const QString &text);
    // The doc_*_* and tas_*_* columns of the text outside its literals and comments, each once, and
    // "hour" for the hour expression substr(doc_dt_time, 1, 2).
    static QStringList ColumnsOf(const QString &text);

private:
    enum Kind { Text, From, Measure, Page, GroupBy };
    struct Part {
        Kind kind;
        QString text;
    };

    void placeholder(const QString &content);

    QVector<Part> parts;
    int placeholders = 0;
    QString error;
};

#endif
