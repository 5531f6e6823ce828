// Splitting and converting one data line of an export file.
#include "import/cexportrecord.h"

#include <QDate>
#include <QTime>
#include <QtTest>

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row. Fields are numbered from 1 when a line is built, but CExportRecord::text() and size() count
// from 0, so field 27 is read as text(26).
class TestCExportRecord : public QObject
{
    Q_OBJECT

private slots:
    void time_data();
    void time();
    void date_data();
    void date();
    void fields_data();
    void fields();
    void skipped_data();
    void skipped();
    void finiteFigures();
    void fieldCounts();
    void reuseKeepsNoStaleValues();
};

// Builds a line from the few fields a test cares about; the others are empty. The keys count from
// 1, and a key above count is silently left out.
static QString line(const QMap<int, QString> &values, int count = 30)
{
    QStringList fields;
    for (int i = 1; i <= count; ++i)
        fields << values.value(i);
    return fields.join(QLatin1Char(';'));
}

void TestCExportRecord::time_data()
{
    // The rows carry no expected value, since time() asks QTime for it. They cover one-digit
    // parts, out-of-range parts, a trailing letter and a digit outside ASCII, which is why the
    // text is decoded as UTF-8.
    QTest::addColumn<QString>("text");
    for (const char *t : {"9:05:07", "09:05:07", "23:59:59", "0:00:00", "24:00:00", "9:5:07", "19:05:7",
                          "009:05:07", "12:60:00", "12:00:60", "", "abc", "1:2:3", "٩:05:07", "9:05:07x"})
        QTest::newRow(t) << QString::fromUtf8(t);
}

// The quick path must agree with the general time parser everywhere.
void TestCExportRecord::time()
{
    QFETCH(QString, text);
    // A text that QTime refuses must convert to an empty string, so "24:00:00" expects "" and
    // "9:05:07" expects "09:05:07".
    const QTime parsed = QTime::fromString(text, QStringLiteral("h:mm:ss"));
    QCOMPARE(CExportRecord::convertTime(text),
             parsed.isValid() ? parsed.toString(QStringLiteral("HH:mm:ss")) : QString());
}

void TestCExportRecord::date_data()
{
    // 29 February exists in 2000 but not in 1900, and QDate has no year 0. "05.01.+201" has the
    // length and the points of a proper date but a sign in the year.
    QTest::addColumn<QString>("text");
    for (const char *d :
         {"05.01.2012", "5.1.2012", "31.02.2012", "29.02.2000", "29.02.1900", "01.01.0005", "01.01.0000",
          "05.01.12", "05.01.20120", "1.01.2012", "05.01.+201", "00.01.2012", "05-01-2012", "", "31.12.9999"})
        QTest::newRow(d) << QString::fromUtf8(d);
}

void TestCExportRecord::date()
{
    // As with the times, the general parser sets the expectation: the ISO form for a valid date,
    // otherwise an empty string.
    QFETCH(QString, text);
    const QDate parsed = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    QCOMPARE(CExportRecord::convertDate(text),
             parsed.isValid() ? parsed.toString(QStringLiteral("yyyy-MM-dd")) : QString());
}

// The type is a column of its own because it decides whether a "number|name" field is kept whole
// or cut at the bar. No row may use field 4, which fields() fills with the type.
void TestCExportRecord::fields_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("stored");

    QTest::newRow("decimal comma") << 11 << 12 << "21,50"
                                   << "21.50";
    QTest::newRow("digit groups") << 55 << 12 << "1 234,50"
                                  << "1234.50";
    QTest::newRow("digit groups, no-break spaces")
        << 11 << 16 << QString::fromUtf8("1\u00a0234\u00a0567,89") << "1234567.89";
    QTest::newRow("a run of spaces in a group") << 11 << 10 << "12  345"
                                                << "12345";
    // The space stands before a comma, not between two digits, so it stays, while the comma still
    // becomes a point.
    QTest::newRow("space not between digits stays") << 11 << 11 << "1 ,5 x"
                                                    << "1 .5 x";
    // A point is not taken for a group separator: it stays, and the comma becomes a second one.
    QTest::newRow("point and comma") << 55 << 12 << "1.234,5"
                                     << "1.234.5";
    // Field 1 is no figure, so the space between its digits survives.
    QTest::newRow("groups only in figures") << 11 << 1 << "1 234"
                                            << "1 234";
    QTest::newRow("decimal keeps a bar") << 11 << 10 << "1,5|x"
                                         << "1.5|x";
    QTest::newRow("time") << 11 << 3 << "9:05:07"
                          << "09:05:07";
    // A bad time empties the field but does not reject the record, as fields() expects Record for
    // this row too.
    QTest::newRow("bad time") << 11 << 3 << "25:00:00"
                              << "";
    QTest::newRow("date") << 11 << 2 << "05.01.2012"
                          << "2012-01-05";
    // Day and month need two digits each.
    QTest::newRow("bad date") << 11 << 2 << "5.1.2012"
                              << "";
    // Sales (11) and returns (12) keep the item's name after the bar; a closing (55) keeps the
    // number alone.
    QTest::newRow("item whole for sales") << 11 << 8 << "100|Хлеб"
                                          << "100|Хлеб";
    QTest::newRow("item whole for returns") << 12 << 8 << "100|Хлеб"
                                            << "100|Хлеб";
    QTest::newRow("item cut elsewhere") << 55 << 8 << "100|Хлеб"
                                        << "100";
    // Here it is the closing that keeps the whole text, for the store and likewise for the cashier
    // below.
    QTest::newRow("store whole for closings") << 55 << 27 << "7|Main store"
                                              << "7|Main store";
    QTest::newRow("store cut for items") << 11 << 27 << "7|Main store"
                                         << "7";
    QTest::newRow("cashier whole for closings") << 55 << 7 << "5|Иванова"
                                                << "5|Иванова";
    QTest::newRow("cashier cut for openings") << 42 << 7 << "5|Иванова"
                                              << "5";
    QTest::newRow("leading bar cuts to empty") << 11 << 1 << "|12"
                                               << "";
    QTest::newRow("no bar stays") << 11 << 18 << "ART-1"
                                  << "ART-1";
    QTest::newRow("trimmed, no-break space too") << 11 << 19 << QString::fromUtf8("\u00a0 460 \t") << "460";
    // Pins the order of the steps: trimming gives "12 |x", then the cut leaves "12 " with its
    // space. Cutting first would give "12".
    QTest::newRow("cut after trimming") << 11 << 6 << " 12 |x"
                                        << "12 ";
}

void TestCExportRecord::fields()
{
    QFETCH(int, type);
    QFETCH(int, field);
    QFETCH(QString, raw);
    QFETCH(QString, stored);

    CExportRecord record;
    QCOMPARE(record.parse(line({{4, QString::number(type)}, {field, raw}})), CExportRecord::Record);
    QCOMPARE(record.text(field - 1), stored);
}

void TestCExportRecord::skipped_data()
{
    QTest::addColumn<QString>("text");
    // The reason is held as an int, which spares declaring the enum as a meta-type for the test
    // table.
    QTest::addColumn<int>("why");
    // One field below the minimum; fieldCounts() accepts 27.
    QTest::newRow("26 fields") << line({{4, "11"}}, 26) << int(CExportRecord::FewFields);
    QTest::newRow("empty line") << QString() << int(CExportRecord::FewFields);
    // 0 and 100 lie just outside the accepted types, whose ends 1 and 99 are used in
    // fieldCounts().
    QTest::newRow("type 0") << line({{4, "0"}}) << int(CExportRecord::BadType);
    QTest::newRow("type 100") << line({{4, "100"}}) << int(CExportRecord::BadType);
    QTest::newRow("type not a number") << line({{4, "x1"}}) << int(CExportRecord::BadType);
    QTest::newRow("type empty") << line({}) << int(CExportRecord::BadType);
    // Both overflowing numbers and spelled-out infinities or NaNs are refused, whatever their case
    // or sign. The last one must be recognised despite its group space.
    for (const char *figure : {"1e999", "-1E+400", "inf", "-Infinity", "NaN", "+nan", "1 000e999"})
        QTest::newRow(figure) << line({{4, "11"}, {16, QString::fromLatin1(figure)}})
                              << int(CExportRecord::NotFinite);
}

void TestCExportRecord::skipped()
{
    QFETCH(QString, text);
    QFETCH(int, why);
    CExportRecord record;
    QCOMPARE(int(record.parse(text)), why);
}

// Texts that are no number, or too small a number, are not infinite: they stay as they are.
void TestCExportRecord::finiteFigures()
{
    CExportRecord record;
    // "1e-999" underflows instead of overflowing, and "info" merely begins like "inf", so neither
    // may be refused.
    for (const char *figure : {"1e-999", "info", "abc", "", "1e30", "-0", "1,5e3"})
        QVERIFY2(record.parse(line({{4, "11"}, {10, QString::fromLatin1(figure)}})) == CExportRecord::Record,
                 figure);
    // A record after a non-finite one is judged on its own.
    QCOMPARE(record.parse(line({{4, "55"}, {12, "inf"}})), CExportRecord::NotFinite);
    QCOMPARE(record.parse(line({{4, "55"}, {12, "5"}})), CExportRecord::Record);
}

void TestCExportRecord::fieldCounts()
{
    CExportRecord record;
    // The shortest accepted line; the spaces around the type must not hinder reading it as 55.
    QVERIFY(CExportRecord::Record == record.parse(line({{4, " 55 "}, {27, "7|x"}}, 27)));
    QCOMPARE(record.type(), 55);
    QCOMPARE(record.text(26), QStringLiteral("1"));
    // Fields the line does not have read as empty.
    for (int i = 27; i < 30; ++i)
        QCOMPARE(record.text(i), QString());

    QVERIFY(CExportRecord::Record == record.parse(line({{4, "1"}, {28, "a"}}, 28)));
    QCOMPARE(record.text(27), QStringLiteral("a"));
    QCOMPARE(record.text(29), QString());

    // Fields past the 30th are dropped and must not be glued to the last one.
    QVERIFY(CExportRecord::Record ==
            record.parse(line({{4, "99"}, {30, "z"}}, 30) + QStringLiteral(";ignored;more")));
    QCOMPARE(record.text(29), QStringLiteral("z"));
}

void TestCExportRecord::reuseKeepsNoStaleValues()
{
    CExportRecord record;
    QVERIFY(CExportRecord::Record ==
            record.parse(line({{4, "11"}, {8, QString(300, QChar(0x0416))}, {29, "long"}})));
    // size() counts UTF-8 bytes: 300 letters of two bytes each make 600.
    QCOMPARE(record.size(7), 600);
    // Field 8 is now present but empty and field 29 is missing altogether; neither may show the
    // long values of the record before.
    QVERIFY(CExportRecord::Record == record.parse(line({{4, "11"}}, 28)));
    QCOMPARE(record.text(7), QString());
    QCOMPARE(record.text(28), QString());
}

QTEST_GUILESS_MAIN(TestCExportRecord)
#include "tst_cexportrecord.moc"
