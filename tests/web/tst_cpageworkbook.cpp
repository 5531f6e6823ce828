/*
 * Tests the workbook writer by two routes that meet in readWorkbook(), which unpacks the file with
 * the external unzip program and parses its XML. One route calls CPageWorkbook directly with
 * fixturePage(); the other runs the command line program twice on one session and compares the
 * workbook with the CSV files. That session is made once by initTestCase(), so the second route
 * depends on it. The files of both routes share one temporary directory and therefore need
 * distinct names.
 */
#include "tests/support/csvrows.h"
#include "web/cpageworkbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

// The workbooks of the report pages' data, read back as a spreadsheet program reads them (the
// sheets' XML inside the zip) and compared cell by cell with what the page gave: a hand-made page
// for every kind of cell, and the real pages through marlek-cli against their CSV files.
namespace
{
// MARLEK_BIN_DIR has to name the directory of the built program. Without it the path becomes
// "/marlek-cli", and where no such program exists runCli() returns -1.
QString cli()
{
    return qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli");
}

// One cell as stored: a shared text, or a number with its style's number format.
struct Cell {
    bool isText = false;
    // Filled for a number as well, with the raw characters of its v element; isText says which
    // reading applies.
    QString text;
    // For a shared text this is only its index among the shared texts, so use it only when isText
    // is false.
    double number = 0;
    QString format;
};

struct Sheet {
    QString name;
    // A reference is present only if its cell has a v element, which lets the tests tell a cell
    // that was left out from one with empty text.
    QMap<QString, Cell> cells; // by reference, "A1"
    QString frozen;            // the pane's ySplit
    QString filter;            // the autofilter's range
    QMap<int, double> widths;  // by column, from 1
    int rows = 0;
    int columns = 0;
};

// The bytes of one zip entry, which unzip -p writes to standard output without creating a file. A
// missing entry or a missing unzip gives empty bytes rather than an error, so it shows up later as
// missing sheets or cells.
QByteArray entry(const QString &xlsx, const QString &name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, name});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

QString column(int c)
{
    QString name;
    // Column letters have no digit for zero, hence the shift by one before each division. Index 25
    // gives Z; index 26 becomes 27, yields A and leaves 1, which yields another A: "AA".
    for (++c; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

// Both arguments count from 0, so ref(0, 0) is "A1" and ref(2, 1) is "B3".
QString ref(int row, int c)
{
    return column(c) + QString::number(row + 1);
}

// The workbook as its XML says: sheet names in order, shared texts, number formats by style.
QVector<Sheet> readWorkbook(const QString &xlsx)
{
    QStringList texts;
    QXmlStreamReader strings(entry(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    while (!strings.atEnd()) {
        strings.readNext();
        // Cells refer to a shared text by the position of its si element, so each si adds an entry
        // even when it is empty. Formatted text may be split over several t elements, which are
        // joined into that entry.
        if (strings.isStartElement() && strings.name() == QLatin1String("si"))
            texts << QString();
        else if (strings.isStartElement() && strings.name() == QLatin1String("t") && !texts.isEmpty())
            texts.last() += strings.readElementText();
    }

    // Format 0 is built in and not declared in the file, so it is entered by hand. Any other id
    // without a declaration comes out as an empty format.
    QMap<int, QString> codes{{0, QStringLiteral("General")}};
    QStringList styles;
    QXmlStreamReader css(entry(xlsx, QStringLiteral("xl/styles.xml")));
    // Cells number their styles by position within cellXfs. The xf elements of cellStyleXfs must
    // not be counted, or every style index would be shifted.
    bool inCellXfs = false;
    while (!css.atEnd()) {
        css.readNext();
        if (css.isStartElement() && css.name() == QLatin1String("numFmt"))
            codes[css.attributes().value(QLatin1String("numFmtId")).toInt()] =
                css.attributes().value(QLatin1String("formatCode")).toString();
        else if (css.isStartElement() && css.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (css.isEndElement() && css.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && css.isStartElement() && css.name() == QLatin1String("xf"))
            styles << codes.value(css.attributes().value(QLatin1String("numFmtId")).toInt());
    }

    QVector<Sheet> sheets;
    QXmlStreamReader book(entry(xlsx, QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd()) {
        book.readNext();
        if (book.isStartElement() && book.name() == QLatin1String("sheet")) {
            Sheet sheet;
            sheet.name = book.attributes().value(QLatin1String("name")).toString();
            sheets << sheet;
        }
    }
    // Sheets are matched to their XML by position, the first to sheet1.xml, without consulting the
    // workbook's relationships. A writer that numbers its parts differently would need a lookup
    // here.
    for (int i = 0; i < sheets.size(); ++i) {
        Sheet &sheet = sheets[i];
        QXmlStreamReader xml(entry(xlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1)));
        // These outlive one turn of the loop because the reader delivers a cell's c element first
        // and its v child in a later step.
        QString at, type;
        int style = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            // A col element covers a run of columns, so its width is copied to each: min 2 and max
            // 4 fill widths 2, 3 and 4. A pane that is split but not frozen leaves the frozen
            // field empty.
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("pane") &&
                a.value(QLatin1String("state")) == QLatin1String("frozen"))
                sheet.frozen = a.value(QLatin1String("ySplit")).toString();
            else if (xml.name() == QLatin1String("autoFilter"))
                sheet.filter = a.value(QLatin1String("ref")).toString();
            else if (xml.name() == QLatin1String("col"))
                for (int c = a.value(QLatin1String("min")).toInt();
                     c <= a.value(QLatin1String("max")).toInt(); ++c)
                    sheet.widths[c] = a.value(QLatin1String("width")).toDouble();
            else if (xml.name() == QLatin1String("c")) {
                at = a.value(QLatin1String("r")).toString();
                type = a.value(QLatin1String("t")).toString();
                // A cell without an s attribute converts to 0, which is the first style.
                style = a.value(QLatin1String("s")).toInt();
            } else if (xml.name() == QLatin1String("v")) {
                Cell cell;
                const QString v = xml.readElementText();
                // Type "s" marks v as an index into the shared texts; any other type is read as a
                // number. An index out of range gives an empty text instead of failing here.
                cell.isText = type == QLatin1String("s");
                cell.text = cell.isText ? texts.value(v.toInt()) : v;
                cell.number = v.toDouble();
                cell.format = styles.value(style);
                sheet.cells[at] = cell;
            }
        }
    }
    return sheets;
}

// An Excel day number as the day and time it stands for, "yyyy-MM-dd HH:mm:ss" (no zone: the
// workbook's times are as the page wrote them).
QString fromSerial(double serial)
{
    // Most times of day have no exact binary fraction. Without rounding, 08:03:07 could come out a
    // hair below and print as 08:03:06, since the format drops milliseconds.
    const qint64 ms = std::llround(serial * 86400000.0);
    // Counting from 1899-12-30 allows for the 29 February 1900 that Excel counts although it never
    // existed, so the result holds from March 1900 on: 45306.5 is 2024-01-15 12:00:00. UTC keeps
    // daylight saving changes from moving the time.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC)
        .addMSecs(ms)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A day or a moment of the page as fromSerial() gives it.
QString asMoment(QString text)
{
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    // Ten characters are a bare day, whose serial has no fraction, so midnight is added:
    // "2024-01-15" becomes "2024-01-15 00:00:00".
    return text.size() == 10 ? text + QStringLiteral(" 00:00:00") : text;
}

// The values are chosen for their edge cases: a code with a leading zero, a text that looks like a
// formula, a null, a negative amount, moments with a space and with a T, two names that are equal
// once cut, and a table without rows. typedCells() relies on positions, with days in column 5 and
// moments in column 6, counted from 0, so a change here needs one there.
QJsonObject fixturePage()
{
    const QString json = QString::fromUtf8(R"json({
      "lang": "ru",
      "texts": {"about": "Сведения", "session": "Сеанс", "page": "Страница", "dataperiod": "Период данных",
                "period": "Период", "filters": "Фильтры", "none": "нет", "exported": "Выгружено"},
      "session": "Магазины у дома", "page": "Персонал и кассы",
      "dataPeriod": "1 янв. 2024 г. – 21 янв. 2024 г. (21 день)",
      "period": "15 янв. – 21 янв. 2024 г.",
      "filters": [{"title": "Магазин", "values": "Гастроном Центральный, Минимаркет Берёзка"}],
      "sheets": [
        {"id": "table-cashiers", "name": "Кассиры",
         "columns": ["Кассир", "Код", "Выручка", "Чеков", "Доля возвратов", "День", "Время", "Примечание"],
         "kinds": ["", "", "money", "count", "percent", "", "", ""],
         "rows": [
           ["Иванова Мария", "017", 562909.01, 790, 0.009439, "2024-01-15", "2024-01-15 08:03:07", "=SUM(A1:A9)"],
           ["Иванова Мария", "018", 0, 0, 0, "2024-01-21", "2024-01-21T21:53:50", null],
           ["Возвраты (весь чек)", "5", -1520.5, 3, 1, "2024-01-16", "2024-01-16 00:00:00", "Почтовый сбор; 12% скидка"]
         ]},
        {"id": "chart-tills", "name": "Выручка по кассам: первые 12 из 17 за выбранный период",
         "columns": ["Касса", "Выручка по кассам"], "kinds": [],
         "rows": [["Гастроном Центральный · 2", 1350406.67], ["Минимаркет Берёзка · 1", 12]]},
        {"id": "chart-tills-qty", "name": "Выручка по кассам: первые 12 из 17 за прошлый год",
         "columns": ["Касса", "Штук"], "kinds": [], "rows": []}
      ]})json");
    // Malformed JSON would give an empty object without any message, and the tests using it would
    // fail on their first comparisons.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// A CSV file of marlek-cli export: its fields, by the locale's separator.
QVector<QStringList> readCsv(const QString &path, QChar separator)
{
    // A file that cannot be opened gives no rows, which pagesAsTheirCsv() reports with the file's
    // path.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? csvrows::parse(QString::fromUtf8(file.readAll()), separator)
                                          : QVector<QStringList>();
}
} // namespace

class tst_CPageWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sheetNames_data();
    void sheetNames();
    void typedCells();
    void failedWriteLeavesNothing();
    void pagesAsTheirCsv_data();
    void pagesAsTheirCsv();

private:
    int runCli(const QStringList &args, const QString &lang, QStringList *lines = nullptr);

    // Deleted with everything in it when the test object is destroyed.
    QTemporaryDir m_dir;
    // Set by initTestCase() and from then on only read, by both exports of pagesAsTheirCsv().
    QString m_session;
};

// Returns the program's exit code, or -1 when it did not start, crashed or ran longer than five
// minutes. If given, lines receives the non-empty lines of standard output.
int tst_CPageWorkbook::runCli(const QStringList &args, const QString &lang, QStringList *lines)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), lang);
    // LC_ALL overrides LANG and the single LC_ variables, so a setting inherited from the
    // developer's shell cannot change separators or language.
    env.insert(QStringLiteral("LC_ALL"), lang);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_dir.path());
    process.start(cli(), args);
    if (!process.waitForFinished(300000))
        return -1;
    if (lines)
        *lines =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Read apart from standard output, so that messages never end up among the file paths a caller
    // takes from lines.
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() != 0)
        qWarning() << "marlek-cli" << args << errors;
    // The exit code means nothing after a crash, so a crash is reported as -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// If a check fails here, Qt Test runs none of the test functions, so they can take the session for
// granted. The reports must be written before the import can read them.
void tst_CPageWorkbook::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString reports = m_dir.filePath(QStringLiteral("reports"));
    m_session = m_dir.filePath(QStringLiteral("session"));
    QCOMPARE(runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("35"),
                     QStringLiteral("--stores"), QStringLiteral("3")},
                    QStringLiteral("C")),
             0);
    // "Demo" is the session name that pagesAsTheirCsv() expects in cell B1 of the first sheet.
    QCOMPARE(runCli({QStringLiteral("import"), QStringLiteral("--no-pace"), QStringLiteral("--create"),
                     QStringLiteral("Demo"), m_session, reports},
                    QStringLiteral("C")),
             0);
}

void tst_CPageWorkbook::sheetNames_data()
{
    const QString longRu = QString::fromUtf8("Выручка по кассирам: первые 12 из 17 за период");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << QStringList{"Tills", "Cashiers"} << QStringList{"Tills", "Cashiers"};
    // Each refused character turns into a space and runs of spaces shrink to one, so the colon
    // followed by a space leaves a single space.
    QTest::newRow("refused characters") << QStringList{"Items by revenue: top 15 of 58", "a[b]c*d?e/f\\g"}
                                        << QStringList{"Items by revenue top 15 of 58", "a b c d e f g"};
    // All three titles end up empty and fall back to the same word, which is then numbered like
    // any other duplicate.
    QTest::newRow("nothing left") << QStringList{"[]:*?/\\", "  ", "''"}
                                  << QStringList{"Sheet", "Sheet (2)", "Sheet (3)"};
    // Excel refuses an apostrophe at either end of a sheet name but accepts one inside.
    QTest::newRow("apostrophes at the ends")
        << QStringList{"'Quoted'", "It's"} << QStringList{"Quoted", "It's"};
    QTest::newRow("long Russian, cut")
        << QStringList{longRu} << QStringList{QString::fromUtf8("Выручка по кассирам первые 12 и")};
    // The number has to fit into the 31 characters too. " (2)" takes 4 and leaves 27, which here
    // end in a space; that space is dropped, so the result is 30 long.
    QTest::newRow("long Russian, cut alike, numbered")
        << QStringList{longRu, longRu + QStringLiteral(" 2"), longRu}
        << QStringList{QString::fromUtf8("Выручка по кассирам первые 12 и"),
                       QString::fromUtf8("Выручка по кассирам первые (2)"),
                       QString::fromUtf8("Выручка по кассирам первые (3)")};
    // Excel treats names that differ only in letter case as the same, so they are numbered, while
    // each keeps its own spelling.
    QTest::newRow("alike in another letter case")
        << QStringList{"Tills", "TILLS", QString::fromUtf8("Кассы"), QString::fromUtf8("КАССЫ")}
        << QStringList{"Tills", "TILLS (2)", QString::fromUtf8("Кассы"), QString::fromUtf8("КАССЫ (2)")};
    QTest::newRow("taken by the first sheet and by Excel")
        << QStringList{"About", "history"} << QStringList{"About (2)", "history (2)"};
    // The third title cannot become "A (2)", because the second title already holds that name.
    QTest::newRow("a numbered name already there")
        << QStringList{"A", "A (2)", "A"} << QStringList{"A", "A (2)", "A (3)"};
    // The emoji takes two UTF-16 units, the 31st and 32nd. Cutting between them would leave half a
    // character, so both go and 30 units remain.
    QTest::newRow("not split inside a character")
        << QStringList{QStringLiteral("123456789012345678901234567890") + QString::fromUtf8("😀x")}
        << QStringList{QStringLiteral("123456789012345678901234567890")};
    QTest::newRow("a space before the cut")
        << QStringList{QStringLiteral("123456789012345678901234567890 tail")}
        << QStringList{QStringLiteral("123456789012345678901234567890")};
}

void tst_CPageWorkbook::sheetNames()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, expected);
    // The second argument lists names already taken: the first sheet's own, and History, which
    // Excel reserves.
    const QStringList names =
        CPageWorkbook::sheetNames(titles, {QStringLiteral("About"), QStringLiteral("History")});
    QCOMPARE(names, expected);
    // Beyond the expected list, these checks hold Excel's rules for whatever row is added later:
    // at most 31 units, no refused character, no two names alike when case is ignored.
    QSet<QString> seen;
    for (const QString &name : names) {
        QVERIFY(name.size() <= 31);
        QVERIFY(!name.contains(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]"))));
        QVERIFY(!seen.contains(name.toCaseFolded()));
        seen.insert(name.toCaseFolded());
    }
}

// Every kind of cell the pages give, in Russian: the values come back as typed cells, the first
// sheet says what the page showed, the header is frozen and filtered and the columns fit.
void tst_CPageWorkbook::typedCells()
{
    const QJsonObject page = fixturePage();
    CPageWorkbook workbook(page);
    QCOMPARE(workbook.fileName(), QString::fromUtf8("Магазины у дома - Персонал и кассы.xlsx"));
    const QString path = m_dir.filePath(QStringLiteral("fixture.xlsx"));
    // The export time is passed in rather than taken from the clock, so cell B6 can be compared
    // exactly.
    const QDateTime exported(QDate(2024, 1, 22), QTime(9, 30, 15));
    QVERIFY2(workbook.write(path, exported), qPrintable(workbook.errorString()));
    const QVector<Sheet> sheets = readWorkbook(path);
    QCOMPARE(sheets.size(), 4);
    QCOMPARE(sheets.at(0).name, QString::fromUtf8("Сведения"));
    QCOMPARE(sheets.at(1).name, QString::fromUtf8("Кассиры"));
    // Without the colon the first 31 characters end in a space, which is dropped. The next sheet's
    // name is cut to 27 characters to make room for " (2)", so it loses the last word and is
    // exactly 31 long.
    QCOMPARE(sheets.at(2).name, QString::fromUtf8("Выручка по кассам первые 12 из"));
    QCOMPARE(sheets.at(3).name, QString::fromUtf8("Выручка по кассам первые 12 (2)"));

    const Sheet &about = sheets.at(0);
    const QStringList lines{"Сеанс",         "Магазины у дома",
                            "Страница",      "Персонал и кассы",
                            "Период данных", "1 янв. 2024 г. – 21 янв. 2024 г. (21 день)",
                            "Период",        "15 янв. – 21 янв. 2024 г.",
                            "Фильтры",       "Магазин: Гастроном Центральный, Минимаркет Берёзка"};
    // The list alternates label and value: entry 7 lands in row 3, column 1, which is B4.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(about.cells.value(ref(i / 2, i % 2)).text, lines.at(i));
    QCOMPARE(about.cells.value(QStringLiteral("A6")).text, QString::fromUtf8("Выгружено"));
    QCOMPARE(fromSerial(about.cells.value(QStringLiteral("B6")).number),
             exported.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QCOMPARE(about.cells.value(QStringLiteral("B6")).format, QStringLiteral("dd.mm.yyyy hh:mm:ss"));

    // Each cell against the page's value: texts as texts (a code keeps its zero, a formula-like
    // text stays text), numbers as numbers in the column's format, days and moments as dates.
    for (int s = 0; s < 3; ++s) {
        const QJsonObject set = page.value(QStringLiteral("sheets")).toArray().at(s).toObject();
        const Sheet &sheet = sheets.at(s + 1);
        const QJsonArray columns = set.value(QStringLiteral("columns")).toArray();
        const QJsonArray rows = set.value(QStringLiteral("rows")).toArray();
        QCOMPARE(sheet.frozen, QStringLiteral("1"));
        // The header is row 0, so rows.size() is the index of the last data row: three rows and
        // eight columns give A1:H4, and the table without rows gives just its header, A1:B1.
        QCOMPARE(sheet.filter, QStringLiteral("A1:%1").arg(ref(rows.size(), columns.size() - 1)));
        for (int c = 0; c < columns.size(); ++c) {
            QCOMPARE(sheet.cells.value(ref(0, c)).text, columns.at(c).toString());
            // Wide enough for the title beside its filter button.
            QVERIFY(sheet.widths.value(c + 1) >= columns.at(c).toString().size() + 3);
        }
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < columns.size(); ++c) {
                const QJsonValue v = rows.at(r).toArray().at(c);
                const QString at = ref(r + 1, c);
                if (v.isNull()) {
                    // A null must leave no cell at all, not a cell with empty text.
                    QVERIFY2(!sheet.cells.contains(at), qPrintable(at));
                } else if (v.isDouble()) {
                    QVERIFY2(!sheet.cells.value(at).isText, qPrintable(at));
                    QCOMPARE(sheet.cells.value(at).number, v.toDouble());
                } else if (c == 5 || c == 6) {
                    // Only the cashiers table has columns 5 and 6; the charts have two columns.
                    // Nulls and numbers were handled above, so what arrives here is a day or a
                    // moment written as text.
                    QCOMPARE(fromSerial(sheet.cells.value(at).number), asMoment(v.toString()));
                } else {
                    QVERIFY2(sheet.cells.value(at).isText, qPrintable(at));
                    QCOMPARE(sheet.cells.value(at).text, v.toString());
                }
            }
        }
    }
    const Sheet &cashiers = sheets.at(1);
    const QStringList formats{"General", "General",    "#,##0.00",           "#,##0",
                              "0.00%",   "dd.mm.yyyy", "dd.mm.yyyy hh:mm:ss"};
    for (int c = 0; c < formats.size(); ++c)
        QCOMPARE(cashiers.cells.value(ref(1, c)).format, formats.at(c));
    // A chart's numbers without a word from the page: whole ones whole, others with two decimals.
    QCOMPARE(sheets.at(2).cells.value(QStringLiteral("B2")).format, QStringLiteral("#,##0.00"));
    // The 12 is whole, but it shares its column with 1350406.67 and is expected in the same
    // format.
    QCOMPARE(sheets.at(2).cells.value(QStringLiteral("B3")).format, QStringLiteral("#,##0.00"));
    // The widest text decides: the long name in column A, the money with its separators in C.
    QVERIFY(cashiers.widths.value(1) >= QString::fromUtf8("Возвраты (весь чек)").size());
    // The width must fit the number as displayed: ten characters with its separators, against nine
    // for 562909.01.
    QVERIFY(cashiers.widths.value(3) >= QStringLiteral("562 909,01").size());
    QVERIFY(cashiers.widths.value(8) >= QString::fromUtf8("Почтовый сбор; 12% скидка").size());
    QVERIFY(cashiers.widths.value(1) < 60);
}

void tst_CPageWorkbook::failedWriteLeavesNothing()
{
    // The target's directory does not exist, so the write has to fail. It must name the path in
    // its error and must not create the directory on the way.
    CPageWorkbook workbook(fixturePage());
    const QString path = m_dir.filePath(QStringLiteral("missing/out.xlsx"));
    QVERIFY(!workbook.write(path, QDateTime::currentDateTime()));
    QVERIFY2(workbook.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(workbook.errorString()));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("missing"))));
    QVERIFY(CPageWorkbook(QJsonObject()).isEmpty());
}

void tst_CPageWorkbook::pagesAsTheirCsv_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("lang");
    // Each row runs the command line program twice, so Russian, with its decimal comma and
    // semicolon separator, is tried on two pages only.
    for (int page = 1; page <= 5; ++page)
        QTest::addRow("p%d en", page) << page << "en_US.UTF-8";
    QTest::newRow("p3 ru") << 3 << "ru_RU.UTF-8";
    QTest::newRow("p4 ru") << 4 << "ru_RU.UTF-8";
}

// The real pages: marlek-cli export --xlsx gives a sheet per CSV file of marlek-cli export, in the
// same order, and every cell holds the CSV's field (numbers to the CSV's six decimals).
void tst_CPageWorkbook::pagesAsTheirCsv()
{
    QFETCH(int, page);
    QFETCH(QString, lang);
    const bool ru = lang.startsWith(QLatin1String("ru"));
    // The page and the language are both part of the names, so page 3 in English and in Russian do
    // not overwrite each other.
    const QString xlsx = m_dir.filePath(QStringLiteral("p%1-%2.xlsx").arg(page).arg(lang.left(2)));
    const QString csvDir = m_dir.filePath(QStringLiteral("csv-p%1-%2").arg(page).arg(lang.left(2)));
    QCOMPARE(
        runCli({QStringLiteral("export"), QStringLiteral("--xlsx"), m_session, QString::number(page), xlsx},
               lang),
        0);
    QStringList csvFiles;
    // The export prints the path of each CSV file on a line of its own, and these lines are the
    // list of files compared below.
    QCOMPARE(runCli({QStringLiteral("export"), m_session, QString::number(page), csvDir}, lang, &csvFiles),
             0);

    const QVector<Sheet> sheets = readWorkbook(xlsx);
    QCOMPARE(sheets.size(), csvFiles.size() + 1);
    QCOMPARE(sheets.at(0).cells.value(QStringLiteral("A1")).text,
             ru ? QString::fromUtf8("Сеанс") : QStringLiteral("Session"));
    QCOMPARE(sheets.at(0).cells.value(QStringLiteral("B1")).text, QStringLiteral("Demo"));
    static const QRegularExpression moment(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([T ]\\d{2}:\\d{2}(:\\d{2})?)?$"));
    // The sheets follow the page's order, the files the order its widgets were drawn in: a file
    // finds its sheet by its header row.
    QMap<QString, int> byHeader;
    for (int s = 1; s < sheets.size(); ++s) {
        QStringList titles;
        // The header ends at the first column without a cell, so no column count is needed.
        for (int c = 0; sheets.at(s).cells.contains(ref(0, c)); ++c)
            titles << sheets.at(s).cells.value(ref(0, c)).text;
        byHeader[titles.join(QLatin1Char('|'))] = s;
    }
    // Two sheets with the same header would share one entry in the map. Equal sizes prove that
    // each header is unique and the lookup below unambiguous.
    QCOMPARE(byHeader.size(), csvFiles.size());
    for (const QString &csv : csvFiles) {
        const QVector<QStringList> rows = readCsv(csv, ru ? QLatin1Char(';') : QLatin1Char(','));
        QVERIFY2(!rows.isEmpty(), qPrintable(csv));
        const QString header = rows.first().join(QLatin1Char('|'));
        QVERIFY2(byHeader.contains(header), qPrintable(csv));
        const Sheet &sheet = sheets.at(byHeader.value(header));
        // Unlike the rows in typedCells(), these include the header, hence the minus one.
        QCOMPARE(sheet.filter, QStringLiteral("A1:%1").arg(ref(rows.size() - 1, rows.first().size() - 1)));
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows.at(r).size(); ++c) {
                QString field = rows.at(r).at(c);
                const QString at = ref(r, c);
                const Cell cell = sheet.cells.value(at);
                const QString where = sheet.name + QLatin1Char('!') + at + QStringLiteral(": ") + field;
                if (field.isEmpty()) {
                    QVERIFY2(!sheet.cells.contains(at) || cell.text.isEmpty(), qPrintable(where));
                } else if (cell.isText || r == 0) {
                    // The apostrophe is removed only when the cell has none, so a text that really
                    // begins with one is still compared whole.
                    if (field.startsWith(QLatin1Char('\'')) && !cell.text.startsWith(QLatin1Char('\'')))
                        field.remove(0, 1); // the CSV keeps formula-like text from being run
                    QCOMPARE(cell.text, field);
                } else if (moment.match(field).hasMatch()) {
                    QCOMPARE(fromSerial(cell.number), asMoment(field));
                    QVERIFY2(cell.format.startsWith(ru ? QLatin1String("dd.mm.yyyy")
                                                       : QLatin1String("yyyy-mm-dd")),
                             qPrintable(where));
                } else {
                    bool ok = false;
                    const double value =
                        (ru ? QString(field).replace(QLatin1Char(','), QLatin1Char('.')) : field)
                            .toDouble(&ok);
                    QVERIFY2(ok, qPrintable(where));
                    // The tolerance is relative above 1 and absolute below: 2000 may be off by
                    // 0.002, but 0.009439 only by 0.000001.
                    QVERIFY2(std::fabs(cell.number - value) <= 1e-6 * std::max(1.0, std::fabs(value)),
                             qPrintable(where));
                    // Codes such as 017 are texts and were compared above, so a number that gets
                    // here must carry a format of its own.
                    QVERIFY2(cell.format != QLatin1String("General"), qPrintable(where));
                }
            }
        }
    }
}

// Runs on QCoreApplication, so no display is needed. The moc file is included because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_CPageWorkbook)
#include "tst_cpageworkbook.moc"
