/*
 * Cuts a page statement once, in the constructor, into runs of plain text and placeholders, and
 * puts it together again in Resolve() for the source the caller chose. Keys() and Measures() give
 * what that choice is based on. Parsing and masking share quotedEnd(), so both agree on what is a
 * literal or a comment. Parsing stops at the first fault, so Error() has to be checked before
 * Resolve() is used.
 */
#include "query/cstmttemplate.h"

#include <QRegularExpression>

namespace
{
// Looked up as exact text: with other spacing or capitals the expression is not taken for the
// hour, and its doc_dt_time counts as a column.
const QString kHourExpr = QStringLiteral("substr(doc_dt_time, 1, 2)");
const QString kMeasure = QStringLiteral("m:");
const QString kGroupBy = QStringLiteral("group by ");

// The end of the literal, quoted name or comment that starts at i; i itself when none does. One
// left open runs to the end of the text.
int quotedEnd(const QString &s, int i)
{
    const QChar c = s.at(i);
    const QChar next = i + 1 < s.size() ? s.at(i + 1) : QChar();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        for (int j = i + 1; j < s.size(); ++j) {
            if (s.at(j) != c)
                continue;
            // In 'it''s' the quote at 3 is followed by another at 4, so the scan goes on and ends
            // at the quote at 6, returning 7, one past the literal.
            if (j + 1 < s.size() && s.at(j + 1) == c)
                ++j; // a doubled quote stays inside
            else
                return j + 1;
        }
        return s.size();
    }
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        // The line break is not part of the comment, so Masked() keeps it.
        const int end = s.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? s.size() : end;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const int end = s.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? s.size() : end + 2;
    }
    return i;
}

// The closing brace of the placeholder whose content starts at i, past any literal in it; -1 when
// there is none.
int placeholderEnd(const QString &s, int i)
{
    while (i < s.size()) {
        const int end = quotedEnd(s, i);
        if (end > i) {
            i = end;
            continue;
        }
        if (s.at(i) == QLatin1Char('}'))
            return i;
        ++i;
    }
    return -1;
}
} // namespace

CStmtTemplate::CStmtTemplate(const QString &stmt)
{
    // start is where the current run of text began. Literals move only i, so they stay in the run:
    // "select 1{from}" gives the text "select 1", From and an empty text.
    int start = 0, i = 0;
    while (i < stmt.size() && error.isEmpty()) {
        const int end = quotedEnd(stmt, i);
        if (end > i) {
            i = end;
            continue;
        }
        if (stmt.at(i) != QLatin1Char('{')) {
            ++i;
            continue;
        }
        parts.append({Text, stmt.mid(start, i - start)});
        const int close = placeholderEnd(stmt, i + 1);
        if (close < 0) {
            error = QStringLiteral("a placeholder without its closing brace: %1").arg(stmt.mid(i, 40));
            break;
        }
        placeholder(stmt.mid(i + 1, close - i - 1));
        i = start = close + 1;
    }
    parts.append({Text, stmt.mid(start)});
}

void CStmtTemplate::placeholder(const QString &content)
{
    ++placeholders;
    if (content == QLatin1String("from")) {
        parts.append({From, QString()});
    } else if (content == QLatin1String("page")) {
        parts.append({Page, QString()});
    } else if (content.startsWith(kMeasure) && CFigureTables::MeasureNames().contains(content.mid(2))) {
        // mid(2) drops the "m:". A name MeasureNames() lacks falls through to the error below.
        parts.append({Measure, content.mid(2)});
    } else if (content.startsWith(kGroupBy) && !content.mid(kGroupBy.size()).trimmed().isEmpty()) {
        parts.append({GroupBy, content.mid(kGroupBy.size()).trimmed()});
    } else {
        static const QRegularExpression measureName(QStringLiteral("^m:[a-z]+$"));
        error = measureName.match(content).hasMatch()
                    ? QStringLiteral("no figure source has the measure {%1}").arg(content)
                    : QStringLiteral("unknown placeholder {%1}").arg(content);
    }
}

QStringList CStmtTemplate::Keys() const
{
    // Placeholders count as empty, so the columns of a {group by ...} are no keys. The joining
    // space keeps the words on both sides of one from running together.
    QStringList outside;
    for (const Part &p : parts)
        outside << (p.kind == Text ? p.text : QString());
    return ColumnsOf(outside.join(QLatin1Char(' ')));
}

QStringList CStmtTemplate::Measures() const
{
    QStringList names;
    for (const Part &p : parts)
        if (p.kind == Measure && !names.contains(p.text))
            names << p.text;
    return names;
}

QString CStmtTemplate::Resolve(const CFigureTables::Source &source) const
{
    QString stmt;
    for (const Part &p : parts) {
        switch (p.kind) {
        case Text:
            stmt += p.text;
            break;
        case From:
            stmt += source.from;
            break;
        case Measure:
            stmt += source.measures.value(p.text);
            break;
        case Page:
            stmt += source.page;
            break;
        case GroupBy:
            if (!source.perReceipt)
                stmt += QLatin1String(" group by ") + p.text;
            break;
        }
    }
    return stmt;
}

QString CStmtTemplate::Masked(const QString &text)
{
    // Blanking character by character keeps each position in the mask valid in the text.
    QString masked = text;
    int i = 0;
    while (i < masked.size()) {
        const int end = quotedEnd(text, i);
        if (end == i) {
            ++i;
            continue;
        }
        for (; i < end; ++i)
            masked[i] = QLatin1Char(' ');
    }
    return masked;
}

QStringList CStmtTemplate::ColumnsOf(const QString &text)
{
    static const QRegularExpression column(QStringLiteral("\\b(?:doc|tas)_[a-z]+_[a-z]+\\b"));
    QString masked = Masked(text);
    QStringList columns;
    // Taken out before the columns are searched, so the doc_dt_time inside it is not counted as
    // well; one written elsewhere still is.
    if (masked.contains(kHourExpr)) {
        columns << QStringLiteral("hour");
        masked.replace(kHourExpr, QLatin1String(" "));
    }
    for (auto it = column.globalMatch(masked); it.hasNext();) {
        const QString name = it.next().captured();
        if (!columns.contains(name))
            columns << name;
    }
    return columns;
}
