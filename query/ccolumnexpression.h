#ifndef CCOLUMNEXPRESSION_H
#define CCOLUMNEXPRESSION_H

#include <QString>

// The column expressions a constraint may compare, as the report pages write them: columns,
// text literals and small whole numbers, joined with || and passed to a few functions that
// never build more than they are given (strftime, date, substr, lower, upper, trim, coalesce),
// in a short text. No sub-select, operator or other function fits, so a constraint read from a
// file or sent by a page cannot make its filter run or build without bound.
class CColumnExpression
{
public:
    static constexpr int MaxLength = 256;

    static bool IsAccepted(const QString &text);

private:
    explicit CColumnExpression(const QString &text) : text(text) {}

    bool expression(int depth);
    bool term(int depth);
    bool call(int depth);
    bool literal();
    bool number();
    QString identifier();
    bool take(const QString &token);
    void skipBlanks();
    bool atEnd();

    const QString &text;
    int at = 0;
};

#endif
