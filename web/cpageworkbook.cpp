/*
 * Turns a page's JSON into an .xlsx workbook: an about sheet of labels and values, then one sheet
 * for each table or chart. The write method opens a temporary file, settles the sheet names, and
 * passes each sheet to a Writer, which fills cells with formats by kind and remembers the widest
 * text of each column. columnKind looks at a whole column before its cells are written, so the
 * format depends on all its values. After a failed cell the rest are still attempted, but the file
 * is committed only if no error occurred, closing the workbook included.
 */
#include "web/cpageworkbook.h"

#include "base/cfilewriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace
{
const int kMaxSheetName = 31;
const int kMaxCellText = 32767;
const double kMinWidth = 6;
const double kMaxWidth = 60;
// The header's filter button takes about this many characters of its cell.
const int kFilterButtonChars = 3;

enum class Kind { Text, Count, Money, Number, Percent, Date, DateTime };

QString tr(const char *text)
{
    return QCoreApplication::translate("CPageWorkbook", text);
}

// A day "yyyy-MM-dd", or a moment "yyyy-MM-dd hh:mm:ss" (a "T" between them, seconds optional).
bool readDate(const QJsonValue &value, QDateTime *when, bool *hasTime)
{
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch m = shape.match(value.toString());
    if (!value.isString() || !m.hasMatch())
        return false;
    // A day without a time leaves groups 4 to 6 empty, which toInt turns into 0, so it becomes
    // midnight. The validity test refuses dates of the right shape that do not exist, such as
    // 2024-02-30.
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return false;
    // As written, without a zone: no day of a clock change can shift it.
    *when = QDateTime(day, time, Qt::UTC);
    *hasTime = !m.captured(4).isEmpty();
    return true;
}

// A column's kind: the page's word for it where it gave one, else what every value is.
Kind columnKind(const QJsonArray &rows, int column, const QString &said)
{
    // Each flag stays true while every filled value fits it. 3 and 7 give Count, 3 and 2.5 give
    // Number, and a day next to a moment satisfies neither date flag and gives Text.
    bool numbers = true, whole = true, days = true, moments = true, any = false;
    for (const QJsonValue &row : rows) {
        const QJsonValue v = row.toArray().at(column);
        // Empty cells have no say, so one gap does not turn a column of numbers into text.
        if (v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty()))
            continue;
        any = true;
        QDateTime when;
        bool hasTime = false;
        const bool date = readDate(v, &when, &hasTime);
        numbers = numbers && v.isDouble();
        whole = whole && v.isDouble() && v.toDouble() == std::floor(v.toDouble());
        days = days && date && !hasTime;
        moments = moments && date && hasTime;
    }
    if (!any)
        return Kind::Text;
    if (numbers) {
        // The page's word counts only when all filled values are numbers; any other column called
        // "money" falls to the date tests.
        if (said == QLatin1String("money"))
            return Kind::Money;
        if (said == QLatin1String("percent"))
            return Kind::Percent;
        // A count of whole things and a figure that happens to be whole alike; a "count" with
        // fractions (an average) keeps them.
        return whole ? Kind::Count : Kind::Number;
    }
    if (days)
        return Kind::Date;
    return moments ? Kind::DateTime : Kind::Text;
}

// A number in a column of another kind (a code among names, say) keeps its own form.
Kind numberKind(Kind column, double v)
{
    if (column == Kind::Count || column == Kind::Money || column == Kind::Number || column == Kind::Percent)
        return column;
    return v == std::floor(v) ? Kind::Count : Kind::Number;
}

lxw_datetime excelTime(const QDateTime &when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), static_cast<double>(t.second())};
}

// Cuts to at most n UTF-16 units without splitting a character, and without an apostrophe or a
// space at the end.
QString cut(const QString &text, int n)
{
    QString s = text.left(n);
    // The cut may fall between the halves of a surrogate pair; the lone first half is dropped.
    if (!s.isEmpty() && QChar(s.back()).isHighSurrogate())
        s.chop(1);
    while (!s.isEmpty() && (s.back() == QLatin1Char('\'') || QChar(s.back()).isSpace()))
        s.chop(1);
    return s;
}

// One workbook being written: its formats in the page's language, and the widths of the sheet
// in hand.
class Writer
{
public:
    // The formats belong to the workbook and are freed with it, so nothing may be written after
    // workbook_close; the stored error can still be read.
    Writer(lxw_workbook *book, bool russian)
        : m_book(book), m_locale(russian ? QLocale::Russian : QLocale::English)
    {
        m_header = format();
        format_set_bold(m_header);
        format_set_bottom(m_header, LXW_BORDER_THIN);
        m_label = format();
        format_set_bold(m_label);
        m_formats[Kind::Text] = format();
        m_formats[Kind::Count] = numberFormat("#,##0");
        m_formats[Kind::Money] = numberFormat("#,##0.00");
        m_formats[Kind::Number] = numberFormat("#,##0.00");
        m_formats[Kind::Percent] = numberFormat("0.00%");
        m_formats[Kind::Date] = numberFormat(russian ? "dd.mm.yyyy" : "yyyy-mm-dd");
        m_formats[Kind::DateTime] = numberFormat(russian ? "dd.mm.yyyy hh:mm:ss" : "yyyy-mm-dd hh:mm:ss");
    }

    lxw_error error() const { return m_error; }

    void startSheet(lxw_worksheet *sheet)
    {
        m_sheet = sheet;
        // Widths are gathered per sheet; without this the columns of the sheet before would widen
        // this one.
        m_widths.clear();
    }

    void text(int row, int column, const QString &value, lxw_format *format = nullptr)
    {
        check(worksheet_write_string(m_sheet, row, column, value.left(kMaxCellText).toUtf8().constData(),
                                     format ? format : m_formats[Kind::Text]));
        const QStringList lines = value.split(QLatin1Char('\n'));
        int longest = 0;
        for (const QString &line : lines)
            longest = std::max(longest, static_cast<int>(line.size()));
        fit(column, format == m_header ? longest + kFilterButtonChars : longest);
    }
    void header(int row, int column, const QString &title) { text(row, column, title, m_header); }
    void label(int row, int column, const QString &title) { text(row, column, title, m_label); }

    void moment(int row, int column, const QDateTime &when, Kind kind)
    {
        lxw_datetime time = excelTime(when);
        check(worksheet_write_datetime(m_sheet, row, column, &time, m_formats[kind]));
        // Both languages' forms have the same length: 10 characters for a day and 19 with the
        // time.
        fit(column, kind == Kind::Date ? 10 : 19);
    }

    // A value of a column of the given kind; a value that is not of it keeps its own type.
    void value(int row, int column, const QJsonValue &v, Kind kind)
    {
        QDateTime when;
        bool hasTime = false;
        // Numbers are tested first, so they stay numbers even in a text or date column. Null, a
        // missing value, an array or an object matches no branch and leaves the cell empty.
        if (v.isDouble() && std::isfinite(v.toDouble()))
            number(row, column, v.toDouble(), numberKind(kind, v.toDouble()));
        else if ((kind == Kind::Date || kind == Kind::DateTime) && readDate(v, &when, &hasTime))
            moment(row, column, when, kind);
        else if (v.isString())
            text(row, column, v.toString());
        else if (v.isBool())
            text(row, column, v.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The header row stays in view and offers its filters.
    void frozenFilteredHeader(int rows, int columns)
    {
        worksheet_freeze_panes(m_sheet, 1, 0);
        // Rows and columns are zero-based and inclusive, so rows is the last data row below the
        // header at 0. There must be at least one column, or the last one would be -1 and wrap.
        check(worksheet_autofilter(m_sheet, 0, 0, static_cast<lxw_row_t>(rows),
                                   static_cast<lxw_col_t>(columns - 1)));
    }

    void finishSheet()
    {
        // Widths can be set only now, once each column's longest text is known; startSheet for the
        // next sheet must not come before this.
        for (auto it = m_widths.cbegin(); it != m_widths.cend(); ++it)
            check(worksheet_set_column(m_sheet, it.key(), it.key(), CPageWorkbook::columnWidth(it.value()),
                                       nullptr));
    }

private:
    lxw_format *format() { return workbook_add_format(m_book); }
    lxw_format *numberFormat(const char *code)
    {
        lxw_format *f = format();
        format_set_num_format(f, code);
        return f;
    }
    void number(int row, int column, double v, Kind kind)
    {
        check(worksheet_write_number(m_sheet, row, column, v, m_formats[kind]));
        // Rebuilds roughly what Excel will show, because the width depends on grouping and
        // decimals: 0.256 as Percent is measured as 25.60%, six characters.
        QString shown;
        if (kind == Kind::Count)
            shown = m_locale.toString(static_cast<qlonglong>(std::llround(v)));
        else if (kind == Kind::Percent)
            shown = m_locale.toString(v * 100, 'f', 2) + QLatin1Char('%');
        else
            shown = m_locale.toString(v, 'f', 2);
        fit(column, shown.size());
    }
    void fit(int column, int chars) { m_widths[column] = std::max(m_widths.value(column), chars); }
    void check(lxw_error error)
    {
        // The first failure wins; later calls still run but cannot overwrite it.
        if (m_error == LXW_NO_ERROR)
            m_error = error;
    }

    lxw_workbook *m_book;
    // Used just to estimate how wide a number will look; the cells themselves hold plain numbers
    // and a format.
    QLocale m_locale;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_header = nullptr;
    lxw_format *m_label = nullptr;
    QMap<Kind, lxw_format *> m_formats;
    QMap<int, int> m_widths;
    lxw_error m_error = LXW_NO_ERROR;
};

// The first sheet: label and value per line.
void writeAbout(Writer &w, const QJsonObject &page, const QDateTime &exportedAt)
{
    const QJsonObject texts = page.value(QStringLiteral("texts")).toObject();
    const auto said = [&texts](const char *key) { return texts.value(QLatin1String(key)).toString(); };
    int row = 0;
    const auto line = [&](const QString &label, const QString &value) {
        w.label(row, 0, label);
        w.text(row++, 1, value);
    };
    line(said("session"), page.value(QStringLiteral("session")).toString());
    line(said("page"), page.value(QStringLiteral("page")).toString());
    line(said("dataperiod"), page.value(QStringLiteral("dataPeriod")).toString());
    line(said("period"), page.value(QStringLiteral("period")).toString());
    const QJsonArray filters = page.value(QStringLiteral("filters")).toArray();
    // Without filters a single line says so; otherwise the first filter's line carries the label
    // and those after it leave it empty.
    if (filters.isEmpty())
        line(said("filters"), said("none"));
    for (int i = 0; i < filters.size(); ++i) {
        const QJsonObject f = filters.at(i).toObject();
        line(i == 0 ? said("filters") : QString(), f.value(QStringLiteral("title")).toString() +
                                                       QStringLiteral(": ") +
                                                       f.value(QStringLiteral("values")).toString());
    }
    w.label(row, 0, said("exported"));
    w.moment(row, 1, exportedAt, Kind::DateTime);
    w.finishSheet();
}

// A table or chart: the header row, frozen and filtered, then its rows.
void writeData(Writer &w, const QJsonObject &set)
{
    const QJsonArray columns = set.value(QStringLiteral("columns")).toArray();
    const QJsonArray kinds = set.value(QStringLiteral("kinds")).toArray();
    const QJsonArray rows = set.value(QStringLiteral("rows")).toArray();
    // Filled column by column, which works because the workbook keeps its rows in memory until it
    // is closed; the library's constant-memory mode would demand row order.
    for (int c = 0; c < columns.size(); ++c) {
        w.header(0, c, columns.at(c).toString());
        // Indexing past the end of a JSON array gives an undefined value, so a missing kind reads
        // as no word and a short row leaves its cell empty.
        const Kind kind = columnKind(rows, c, kinds.at(c).toString());
        for (int r = 0; r < rows.size(); ++r)
            w.value(r + 1, c, rows.at(r).toArray().at(c), kind);
    }
    if (!columns.isEmpty())
        w.frozenFilteredHeader(rows.size(), columns.size());
    w.finishSheet();
}
} // namespace

CPageWorkbook::CPageWorkbook(const QJsonObject &page)
    : m_page(page), m_sheets(page.value(QStringLiteral("sheets")).toArray())
{
}

// Empty parts are left out along with their separator. "Sales" and "By day/hour" give "Sales - By
// day_hour.xlsx"; with both empty the name is workbook.xlsx.
QString CPageWorkbook::fileName() const
{
    QStringList parts;
    for (const char *key : {"session", "page"}) {
        const QString part = m_page.value(QLatin1String(key)).toString().trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    QString name = parts.join(QStringLiteral(" - "));
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]+")), QStringLiteral("_"));
    return (name.isEmpty() ? QStringLiteral("workbook") : name) + QStringLiteral(".xlsx");
}

// Returns exactly one name for each title in the same order, which write relies on for its index.
// Names in taken are avoided but not returned.
QStringList CPageWorkbook::sheetNames(const QStringList &titles, const QStringList &taken)
{
    static const QRegularExpression refused(QStringLiteral("[\\[\\]:*?/\\\\\\x00-\\x1f]+"));
    QSet<QString> used;
    // Excel treats names that differ only in case as the same, so folded text is compared: "Sales"
    // and "sales" become "Sales" and "sales (2)".
    for (const QString &name : taken)
        used.insert(name.toCaseFolded());
    QStringList names;
    for (const QString &title : titles) {
        QString base = QString(title).replace(refused, QStringLiteral(" ")).simplified();
        while (base.startsWith(QLatin1Char('\'')))
            base = base.mid(1).trimmed();
        // Strips trailing apostrophes and spaces before the emptiness test; a title of nothing but
        // refused characters becomes "Sheet".
        base = cut(base, base.size());
        if (base.isEmpty())
            base = QStringLiteral("Sheet");
        QString name = cut(base, kMaxSheetName);
        for (int n = 2; used.contains(name.toCaseFolded()); ++n) {
            const QString number = QStringLiteral(" (%1)").arg(n);
            // The number must fit in the limit too: " (2)" takes 4 of the 31 characters, leaving
            // 27 for the title.
            name = cut(base, kMaxSheetName - number.size()) + number;
        }
        used.insert(name.toCaseFolded());
        names << name;
    }
    return names;
}

// 10 characters give 13; up to 3 characters the minimum of 6 applies, and from 53 on the maximum
// of 60.
double CPageWorkbook::columnWidth(int chars)
{
    // A little over a character each, for letters wider than the digit Excel measures by.
    return std::clamp(chars * 1.1 + 2, kMinWidth, kMaxWidth);
}

bool CPageWorkbook::write(const QString &path, const QDateTime &exportedAt)
{
    m_error.clear();
    CFileWriter file(path);
    if (!file.open()) {
        m_error = file.errorString();
        return false;
    }
    lxw_workbook *book = workbook_new(QFile::encodeName(file.temporaryPath()).constData());
    if (!book) {
        m_error = tr("can't write %1: the workbook could not be started").arg(path);
        return false;
    }
    Writer w(book, m_page.value(QStringLiteral("lang")).toString() == QLatin1String("ru"));
    const QString aboutName =
        m_page.value(QStringLiteral("texts")).toObject().value(QStringLiteral("about")).toString();
    const QString about = sheetNames({aboutName}, {}).value(0);
    QStringList titles;
    for (const QJsonValue &set : m_sheets)
        titles << set.toObject().value(QStringLiteral("name")).toString();
    // Excel keeps "History" for itself.
    const QStringList names = sheetNames(titles, {about, QStringLiteral("History")});

    lxw_error error = LXW_NO_ERROR;
    const auto addSheet = [&](const QString &name) -> lxw_worksheet * {
        const QByteArray text = name.toUtf8();
        // The loop below tests this same error, so a refused name ends it. A null sheet without an
        // error code is reported as a memory failure, otherwise it would pass unnoticed.
        error = workbook_validate_sheet_name(book, text.constData());
        lxw_worksheet *sheet =
            error == LXW_NO_ERROR ? workbook_add_worksheet(book, text.constData()) : nullptr;
        if (sheet)
            w.startSheet(sheet);
        else if (error == LXW_NO_ERROR)
            error = LXW_ERROR_MEMORY_MALLOC_FAILED;
        return sheet;
    };
    if (addSheet(about))
        writeAbout(w, m_page, exportedAt);
    for (int i = 0; error == LXW_NO_ERROR && i < m_sheets.size(); ++i) {
        if (addSheet(names.at(i)))
            writeData(w, m_sheets.at(i).toObject());
    }
    if (error == LXW_NO_ERROR)
        error = w.error();
    // Closing is what writes the file and frees the book, so it runs after errors too and has to
    // come before commit.
    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR) {
        m_error = tr("can't write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(error)));
        return false;
    }
    if (!file.commit()) {
        m_error = file.errorString();
        return false;
    }
    return true;
}
