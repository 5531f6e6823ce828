/*
 * Checks a text against a small grammar by recursive descent, building no tree. The methods share
 * the position "at" and move it over what they match; expression, term and call recurse through
 * one another, and only call raises the depth. A failed rule does not put the position back, so
 * its false ends the whole check. Only a failed take lets the caller go on, having skipped nothing
 * but blanks.
 */
#include "query/ccolumnexpression.h"

#include <QStringList>

namespace
{
// The outermost expression has depth 0, so eight nested calls pass and a ninth is refused.
const int kMaxDepth = 8;
const int kMaxDigits = 6;

bool isIdentifierStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

bool isIdentifierPart(QChar c)
{
    return isIdentifierStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isAcceptedFunction(const QString &name)
{
    static const QStringList functions{QStringLiteral("strftime"), QStringLiteral("date"),
                                       QStringLiteral("substr"),   QStringLiteral("lower"),
                                       QStringLiteral("upper"),    QStringLiteral("trim"),
                                       QStringLiteral("coalesce")};
    return functions.contains(name, Qt::CaseInsensitive);
}
} // namespace

bool CColumnExpression::IsAccepted(const QString &text)
{
    if (text.size() > MaxLength)
        return false;
    // The parser holds a reference to the text, which must outlive it.
    CColumnExpression parser(text);
    // Without atEnd a valid beginning would be enough: "lower(a) b" parses up to the b.
    return parser.expression(0) && parser.atEnd();
}

// term { "||" term }
bool CColumnExpression::expression(int depth)
{
    if (depth > kMaxDepth || !term(depth))
        return false;
    while (take(QStringLiteral("||")))
        if (!term(depth))
            return false;
    return true;
}

// A column, a text, a number, or a call of an accepted function.
bool CColumnExpression::term(int depth)
{
    skipBlanks();
    if (at >= text.size())
        return false;
    if (text.at(at) == QLatin1Char('\''))
        return literal();
    if (text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'))
        return number();
    const QString name = identifier();
    if (name.isEmpty())
        return false;
    skipBlanks();
    // A name before a parenthesis must be an accepted function; any other name passes as a column.
    if (at < text.size() && text.at(at) == QLatin1Char('('))
        return isAcceptedFunction(name) && call(depth);
    return true;
}

// "(" expression { "," expression } ")"
bool CColumnExpression::call(int depth)
{
    // At least one argument is needed, so "date()" is refused.
    if (!take(QStringLiteral("(")) || !expression(depth + 1))
        return false;
    while (take(QStringLiteral(",")))
        if (!expression(depth + 1))
            return false;
    return take(QStringLiteral(")"));
}

// '...' with a quote inside written twice.
bool CColumnExpression::literal()
{
    for (++at; at < text.size(); ++at) {
        if (text.at(at) != QLatin1Char('\''))
            continue;
        // In 'it''s' the first inner quote sees the second, and both are stepped over; an unclosed
        // text runs out of the loop and is refused.
        if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\'')) {
            ++at;
            continue;
        }
        ++at;
        return true;
    }
    return false;
}

bool CColumnExpression::number()
{
    const int start = at;
    while (at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9'))
        ++at;
    // "1234567" is too long and "12ab" runs into a name; "1.5" passes here as 1 but fails on the
    // point left over.
    return at > start && at - start <= kMaxDigits && (at >= text.size() || !isIdentifierPart(text.at(at)));
}

QString CColumnExpression::identifier()
{
    const int start = at;
    if (at < text.size() && isIdentifierStart(text.at(at)))
        while (at < text.size() && isIdentifierPart(text.at(at)))
            ++at;
    return text.mid(start, at - start);
}

bool CColumnExpression::take(const QString &token)
{
    skipBlanks();
    if (!text.midRef(at).startsWith(token))
        return false;
    at += token.size();
    return true;
}

void CColumnExpression::skipBlanks()
{
    // Only the space counts as blank: a tab or line break outside a text literal is refused.
    while (at < text.size() && text.at(at) == QLatin1Char(' '))
        ++at;
}

bool CColumnExpression::atEnd()
{
    skipBlanks();
    return at == text.size();
}
