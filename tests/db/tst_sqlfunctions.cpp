/*
 * Checks the SQL extension functions through real queries on one database file in a temporary
 * directory. initTestCase() creates and opens it, and the other tests share that connection, so a
 * test that reopens it or blocks registration has to put it back in order. typedResult() turns a
 * query's outcome into a tagged string, which lets one table of cases cover values, storage
 * classes and errors alike. The padded deviation is instead compared as a number, within a
 * tolerance, against a direct calculation.
 */
#include "db/csqlitedb.h"
#include "db/sqlfunctions.h"
#include "tests/support/testlog.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>

// Evaluates the extension functions on a connection opened by CSqliteDB and compares the typed
// result of the first column: "int:N", "real:N" (shortest form), "text:...", "null", "error:...".
class tst_SqlFunctions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void registeredOnEveryOpen();
    void refusedRegistrationIsReported();
    void evaluate_data();
    void evaluate();
    void paddedDeviation_data();
    void paddedDeviation();

private:
    QString typedResult(const QString &sql);

    // Declared before db and so destroyed after it: the directory is removed once the connection
    // object is gone.
    QTemporaryDir dir;
    CSqliteDB db;
};

// The shortest form still reads back as the same double, so equal strings mean equal values, with
// no tolerance. The prefix keeps real:1 apart from int:1.
static QString real(double value)
{
    return QStringLiteral("real:") + QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The wording of strerror() depends on the platform and locale, so the expected text is made at
// run time.
static QString errorText(int error)
{
    return QStringLiteral("error:") + QString::fromLocal8Bit(std::strerror(error));
}

void tst_SqlFunctions::initTestCase()
{
    const QString path = dir.filePath(QStringLiteral("f.db"));
    QVERIFY(CSqliteDB::Create(path));
    QVERIFY(db.Open(path, QString(), false, false));
}

// A query that doesn't compile gets the prefix "prepare:", one that fails while running gets
// "error:". A query without a row also ends in the error branch, so each case must yield one.
QString tst_SqlFunctions::typedResult(const QString &sql)
{
    sqlite3 *handle = db.GetHandle();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return QStringLiteral("prepare:") + QString::fromUtf8(sqlite3_errmsg(handle));
    QString outcome;
    const int code = sqlite3_step(stmt);
    if (code != SQLITE_ROW)
        outcome = QStringLiteral("error:") + QString::fromUtf8(sqlite3_errmsg(handle));
    else if (sqlite3_column_type(stmt, 0) == SQLITE_INTEGER)
        outcome = QStringLiteral("int:") + QString::number(sqlite3_column_int64(stmt, 0));
    else if (sqlite3_column_type(stmt, 0) == SQLITE_FLOAT)
        outcome = real(sqlite3_column_double(stmt, 0));
    else if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
        outcome = QStringLiteral("null");
    else
        outcome = QStringLiteral("text:") +
                  QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    // The text returned by sqlite3_column_text() belongs to the statement, so the outcome is
    // copied into a QString before this call.
    sqlite3_finalize(stmt);
    return outcome;
}

void tst_SqlFunctions::registeredOnEveryOpen()
{
    const char *const scalars[] = {
        "acos",  "asin", "atan",   "acosh", "asinh", "atanh",   "cos",          "sin",     "tan",
        "cot",   "cosh", "sinh",   "tanh",  "coth",  "degrees", "radians",      "exp",     "log",
        "log10", "sqrt", "square", "sign",  "ceil",  "floor",   "monthquarter", "reverse", "proper"};
    const char *const pairs[] = {"atn2",     "atan2", "power", "replicate", "charindex", "leftstr",
                                 "rightstr", "padl",  "padr",  "padc",      "strfilter", "difference"};
    const char *const aggregates[] = {"variance", "stdev",          "mode",
                                      "median",   "lower_quartile", "upper_quartile"};
    // An entry reads "type name argument count", with s for a scalar and a for an aggregate: "s
    // charindex 3" is the form of charindex that takes a start position.
    QSet<QString> expected;
    for (const char *name : scalars)
        expected << QStringLiteral("s %1 1").arg(QLatin1String(name));
    for (const char *name : pairs)
        expected << QStringLiteral("s %1 2").arg(QLatin1String(name));
    for (const char *name : aggregates)
        expected << QStringLiteral("a %1 1").arg(QLatin1String(name));
    expected << QStringLiteral("s pi 0") << QStringLiteral("s charindex 3")
             << QStringLiteral("a stdev_vrt 2");
    // 27 scalars, 12 pairs, 6 aggregates and the 3 added singly make 48; a name listed twice would
    // collapse in the set and show up here.
    QCOMPARE(expected.size(), 48);

    // A second open of the same object must register them again on its new connection.
    QVERIFY(db.Open(dir.filePath(QStringLiteral("f.db")), QString(), false, true));
    QVariantList rows;
    QVERIFY(db.ExecStmt(QStringLiteral("select type || ' ' || lower(name) || ' ' || narg, enc from "
                                       "pragma_function_list where builtin = 0"),
                        &rows));
    QSet<QString> names;
    // The filter takes the middle word alone, so "s charindex 3" gives "charindex". One of our
    // names registered with an unexpected type or argument count therefore still reaches the
    // comparison and fails it.
    for (const QString &entry : expected)
        names << entry.section(QLatin1Char(' '), 1, 1);
    // The library's own extensions (full-text search, r-tree) are listed too; only ours count.
    QSet<QString> found;
    for (const QVariant &row : rows) {
        const QVariantList columns = row.toList();
        if (!names.contains(columns.at(0).toString().section(QLatin1Char(' '), 1, 1)))
            continue;
        QCOMPARE(columns.at(1).toString(), QStringLiteral("utf8"));
        found << columns.at(0).toString();
    }
    QCOMPARE(found, expected);
    // Reopens with the arguments used in initTestCase(), because the tests that follow use this
    // connection.
    QVERIFY(db.Open(dir.filePath(QStringLiteral("f.db")), QString(), false, false));
}

// SQLite refuses to redefine a function while a statement runs: the refusal is reported, not
// dropped, so that an open with a missing function fails instead of serving pages without it.
void tst_SqlFunctions::refusedRegistrationIsReported()
{
    sqlite3 *handle = db.GetHandle();
    sqlite3_stmt *running = nullptr;
    QCOMPARE(sqlite3_prepare_v2(handle, "select pi() from pragma_function_list", -1, &running, nullptr),
             SQLITE_OK);
    // After its first row the statement counts as running until it is reset or finalised, and that
    // is what makes SQLite refuse.
    QCOMPARE(sqlite3_step(running), SQLITE_ROW);
    TestLog log;
    QVERIFY(!registerSqlFunctions(handle));
    // One warning is expected although every function is already defined, so a refused call must
    // not log a line for each name. Error 5 is SQLITE_BUSY.
    QCOMPARE(
        log.count(QStringLiteral("registerSqlFunctions(): can't register \""), QStringLiteral("Warning")), 1);
    QCOMPARE(log.count(QStringLiteral("- error( 5 )")), 1);
    sqlite3_finalize(running);
    // With the statement gone the same call succeeds, which also leaves the functions in place for
    // the tests below.
    QVERIFY(registerSqlFunctions(handle));
}

// Text arguments are read as numbers: sqrt('4') is 2, and sin('abc') is sin(0). A mathematical
// function given NULL yields NULL. The case leftstr('ab') fails at compile time, hence its
// "prepare:" prefix.
void tst_SqlFunctions::evaluate_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // EDOM stands for an argument outside the function's domain, such as acos(2); ERANGE for an
    // overflow or a pole, such as exp(1000) or log(0). A vanishing result is no error:
    // atan2(1e-308, 1e308) must return a value. monthQuarter() reports ENODEV outside 1 to 12. Its
    // case 4294967300 is 2^32 + 4, which would pass for April if it were cut to 32 bits.
    const QString edom = errorText(EDOM), erange = errorText(ERANGE), enodev = errorText(ENODEV);
    // Used for negative counts and widths in replicate() and the pad functions. A width shorter
    // than the text is no error: padl('abc', 2) returns abc unchanged.
    const QString domain = QStringLiteral("error:domain error");
    // SQLite's own message for a value over its length limit. replicate('ab', 2000000000) would
    // need 4000000000 bytes, so the size has to be worked out in 64 bits.
    const QString tooBig = QStringLiteral("error:string or blob too big");
    // The storage class is part of each expectation. square() and sign() keep integers as integers
    // and otherwise give reals, so square('3') is real:9, while floor() and ceil() give integers
    // and stop at the 64-bit ends. An integer square wraps instead: 3037000500 squared is
    // 9223372037000250000, and less 2^64 that is -9223372036709301616.
    const struct {
        // String positions and widths count characters, not bytes, which the Cyrillic cases check.
        // charindex() counts from 1, returns 0 for no match or an empty needle, and treats start 0
        // like 1; from 3, the b in 'abab' is found at 4. padc('ab', 5) has three spaces to place
        // and puts the odd one on the right. A NULL count acts as 0 in replicate(), but a NULL
        // text gives NULL.
        const char *sql;
        // Aggregates skip NULL: 1, NULL, 3 has mean 2 and variance 2 / 1. With no rows the
        // deviations give 0, mode and the quantiles NULL; a tie for mode gives NULL too.
        // stdev_vrt() goes by the last target, so targets 10 then 2 leave the values 1 and 3
        // unpadded, giving sqrt(2); a row with a NULL target is dropped whole. An average of two
        // middle values is real, a single one keeps its type, and 9007199254740993, which is 2^53
        // + 1, shows that integers don't pass through a double.
        QString expected;
    } cases[] = {
        // mathematics: the math-error rule and the NULL rule
        {"acos(2)", edom},
        {"acos(1)", real(0)},
        {"asin(NULL)", QStringLiteral("null")},
        {"atan(1)", real(std::atan(1.0))},
        {"atan2(0, -1)", real(M_PI)},
        {"atn2(1, 1)", real(std::atan2(1.0, 1.0))},
        {"atan2(0, 0)", real(0)},
        {"atan2(1e-308, 1e308)", real(std::atan2(1e-308, 1e308))},
        {"acosh(0.5)", edom},
        {"asinh(1)", real(std::asinh(1.0))},
        {"atanh(2)", edom},
        {"atanh(1)", erange},
        {"cos(0)", real(1)},
        {"sin('abc')", real(0)},
        {"tan(1)", real(std::tan(1.0))},
        {"cot(1)", real(1.0 / std::tan(1.0))},
        {"cosh(1000)", erange},
        {"sinh(1)", real(std::sinh(1.0))},
        {"tanh(1)", real(std::tanh(1.0))},
        {"coth(1)", real(1.0 / std::tanh(1.0))},
        {"degrees(pi())", real(180)},
        {"radians(180)", real(M_PI)},
        {"exp(1000)", erange},
        {"exp(1)", real(std::exp(1.0))},
        {"log(0)", erange},
        {"log(-1)", edom},
        {"log10(1000)", real(3)},
        {"power(2, 10)", real(1024)},
        {"power(-1, 0.5)", edom},
        {"power(0, -1)", erange},
        {"power(2, NULL)", QStringLiteral("null")},
        {"sqrt(-1)", edom},
        {"sqrt('4')", real(2)},
        {"square(3)", QStringLiteral("int:9")},
        {"square(1.5)", real(2.25)},
        {"square('3')", real(9)},
        {"square(3037000500)", QStringLiteral("int:-9223372036709301616")},
        {"sign(-5)", QStringLiteral("int:-1")},
        {"sign(0)", QStringLiteral("int:0")},
        {"sign(2.5)", real(1)},
        {"sign(-0.1)", real(-1)},
        {"floor(2.7)", QStringLiteral("int:2")},
        {"floor(-2.5)", QStringLiteral("int:-3")},
        {"ceil(2)", QStringLiteral("int:2")},
        {"ceil(2.1)", QStringLiteral("int:3")},
        {"ceil('2.5')", QStringLiteral("int:3")},
        {"floor(1e300)", QStringLiteral("int:9223372036854775807")},
        {"ceil(-1e300)", QStringLiteral("int:-9223372036854775808")},
        {"pi()", real(3.141592653589793)},
        {"monthQuarter(0)", enodev},
        {"monthQuarter(13)", enodev},
        {"monthQuarter(-1)", enodev},
        {"monthQuarter(4294967300)", enodev},
        {"monthQuarter(1)", QStringLiteral("int:1")},
        {"monthQuarter(3.9)", QStringLiteral("int:1")},
        {"monthQuarter('05')", QStringLiteral("int:2")},
        {"monthQuarter(9)", QStringLiteral("int:3")},
        {"monthQuarter(12)", QStringLiteral("int:4")},
        {"monthQuarter(NULL)", QStringLiteral("null")},
        // strings, counted in characters
        {"replicate('ab', 3)", QStringLiteral("text:ababab")},
        {"replicate('жё', 2)", QStringLiteral("text:жёжё")},
        {"replicate('ab', 0)", QStringLiteral("text:")},
        {"replicate('ab', NULL)", QStringLiteral("text:")},
        {"replicate(NULL, 2)", QStringLiteral("null")},
        {"replicate('ab', -1)", domain},
        {"replicate('ab', 2000000000)", tooBig},
        {"charindex('|', 'a|b')", QStringLiteral("int:2")},
        {"charindex('|', 'ab')", QStringLiteral("int:0")},
        {"charindex('b', 'abab', 3)", QStringLiteral("int:4")},
        {"charindex('b', 'abab', 0)", QStringLiteral("int:2")},
        {"charindex('b', 'abab', 5)", QStringLiteral("int:0")},
        {"charindex('', 'ab')", QStringLiteral("int:0")},
        {"charindex('б', 'абвб')", QStringLiteral("int:2")},
        {"charindex('б', 'абвб', 3)", QStringLiteral("int:4")},
        {"charindex(NULL, 'ab')", QStringLiteral("null")},
        {"charindex('a', 'ab', NULL)", QStringLiteral("null")},
        {"leftstr('a|b', 0)", QStringLiteral("text:")},
        {"leftstr('a|b', 1)", QStringLiteral("text:a")},
        {"leftstr('абв', 2)", QStringLiteral("text:аб")},
        {"leftstr('ab', 5)", QStringLiteral("text:ab")},
        {"leftstr(NULL, 1)", QStringLiteral("null")},
        {"rightstr('ab', -1)", QStringLiteral("text:")},
        {"rightstr('абв', 2)", QStringLiteral("text:бв")},
        {"rightstr('ab', 9)", QStringLiteral("text:ab")},
        {"reverse('abc')", QStringLiteral("text:cba")},
        {"reverse('абв1')", QStringLiteral("text:1вба")},
        {"reverse('')", QStringLiteral("text:")},
        {"proper('hELLO wORLD')", QStringLiteral("text:Hello World")},
        {"proper('a' || char(9) || 'b  c')", QStringLiteral("text:A\tB  C")},
        {"proper('1st place')", QStringLiteral("text:1st Place")},
        {"proper('привет мир')", QStringLiteral("text:привет мир")},
        {"padl('ab', 5)", QStringLiteral("text:   ab")},
        {"padr('ab', 5)", QStringLiteral("text:ab   ")},
        {"padc('ab', 5)", QStringLiteral("text: ab  ")},
        {"padc('аб', 5)", QStringLiteral("text: аб  ")},
        {"padl('аб', 4)", QStringLiteral("text:  аб")},
        {"padl('abc', 2)", QStringLiteral("text:abc")},
        {"padr('ab', NULL)", QStringLiteral("text:ab")},
        {"padl(NULL, 3)", QStringLiteral("null")},
        {"padl('ab', -1)", domain},
        {"padc('ab', -1)", domain},
        {"padr('ab', 9223372036854775807)", tooBig},
        {"strfilter('abcabc', 'cb')", QStringLiteral("text:bcbc")},
        {"strfilter('привет', 'ти')", QStringLiteral("text:ит")},
        {"strfilter('abc', '')", QStringLiteral("text:")},
        {"difference('Robert', 'Rupert')", QStringLiteral("int:4")},
        {"difference('abc', 'xyz')", QStringLiteral("int:2")},
        {"difference('123', '456')", QStringLiteral("int:4")},
        {"difference('1Ann', 'Ann')", QStringLiteral("int:4")},
        {"difference('Иван', 'Ivan')", QStringLiteral("int:1")},
        {"difference('Lee', 'Li')", QStringLiteral("int:4")},
        {"difference(NULL, 'a')", QStringLiteral("null")},
        {"leftstr('ab')", QStringLiteral("prepare:wrong number of arguments to function leftstr()")},
        // aggregates over a column x
        {"variance(x) from (select 5 as x)", real(0)},
        {"variance(x) from (select 1 as x) where 0", real(0)},
        {"variance(column1) from (values (1), (NULL), (3))", real(2)},
        {"variance(column1) from (values (1), (2), (3), (4))", real(5.0 / 3.0)},
        {"stdev(column1) from (values (2), (4), (4), (4), (5), (5), (7), (9))", real(std::sqrt(32.0 / 7.0))},
        {"stdev(x) from (select 5 as x)", real(0)},
        {"stdev_vrt(2, 4)", real(1)},
        {"stdev_vrt(2, 1)", real(0)},
        {"stdev_vrt(column1, column2) from (values (1, 10), (3, 2))", real(std::sqrt(2.0))},
        {"stdev_vrt(column1, column2) from (values (1, 2), (3, NULL))", real(std::sqrt(0.5))},
        {"stdev_vrt(column1, column2) from (values (NULL, 3))", real(0)},
        {"stdev_vrt(x, 5) from (select 1 as x) where 0", real(0)},
        {"mode(column1) from (values (1), (1), (2), (2))", QStringLiteral("null")},
        {"mode(column1) from (values (1), (1), (2))", QStringLiteral("int:1")},
        {"mode(column1) from (values (2.5), (NULL), (2.5), (1))", real(2.5)},
        {"mode(column1) from (values (5000000000), (5000000000), (1))", QStringLiteral("int:5000000000")},
        {"mode(x) from (select 1 as x) where 0", QStringLiteral("null")},
        {"median(column1) from (values (1), (2), (3), (4))", real(2.5)},
        {"lower_quartile(column1) from (values (1), (2), (3), (4))", real(1.5)},
        {"upper_quartile(column1) from (values (1), (2), (3), (4))", real(3.5)},
        {"median(column1) from (values (3), (1), (2))", QStringLiteral("int:2")},
        {"median(column1) from (values (1), (NULL), (3))", real(2)},
        {"median(column1) from (values (1), (2.9), (3))", QStringLiteral("int:2")},
        {"median(column1) from (values ('1'), ('2'), ('4'))", QStringLiteral("int:2")},
        {"median(column1) from (values (1.5), (2.5), (3.5))", real(2.5)},
        {"median(column1) from (values (9007199254740993), (9007199254740993), (1))",
         QStringLiteral("int:9007199254740993")},
        {"upper_quartile(column1) from (values (1), (9223372036854775807), (-9007199254740995))",
         QStringLiteral("int:9223372036854775807")},
        {"lower_quartile(column1) from (values (1), (9223372036854775807), (-9007199254740995))",
         QStringLiteral("int:-9007199254740995")},
        {"median(x) from (select 1 as x) where 0", QStringLiteral("null")},
    };
    // The SQL text doubles as the row name, so a failure names its query. It is decoded as UTF-8
    // because of the Cyrillic literals.
    for (const auto &c : cases)
        QTest::newRow(c.sql) << QString::fromUtf8(c.sql) << c.expected;
}

void tst_SqlFunctions::evaluate()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // The cases leave out the leading "select", so an aggregate case can carry its own from
    // clause.
    QCOMPARE(typedResult(QStringLiteral("select ") + sql), expected);
}

// stdev_vrt against its definition, the sample deviation of the values padded with zeros up to
// the target count, worked out in long double: no drift, also for the largest target.
void tst_SqlFunctions::paddedDeviation_data()
{
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<qint64>("target");
    // A target of 2^31 - 1 makes it impractical to add the zeros one by one; their share has to be
    // calculated.
    QTest::newRow("one value, largest target") << QVector<double>{1} << qint64(2147483647);
    QTest::newRow("one value padded to four") << QVector<double>{2} << qint64(4);
    QTest::newRow("mixed signs and sizes") << QVector<double>{1.5, -2.25, 1e6, 0.001} << qint64(1000);
    // The squares are near 1e18, beyond the 2^53 up to which a double holds every integer, so a
    // plain sum of squares would already be rounded.
    QTest::newRow("large mean, small spread") << QVector<double>{1e9 + 1, 1e9 + 2, 1e9 + 3} << qint64(10);
    QTest::newRow("daily sums over years") << QVector<double>{1234.56, 998.1, 4410.25, 17.5} << qint64(1461);
    // Here and in the next two rows no zeros are added, so the result is the ordinary sample
    // deviation: sqrt(5 / 3) for 1 to 4 with either target, and sqrt(2) for 5 and 7.
    QTest::newRow("target reached") << QVector<double>{1, 2, 3, 4} << qint64(4);
    QTest::newRow("target below the count") << QVector<double>{1, 2, 3, 4} << qint64(2);
    QTest::newRow("negative target") << QVector<double>{5, 7} << qint64(-3);
}

void tst_SqlFunctions::paddedDeviation()
{
    QFETCH(QVector<double>, values);
    QFETCH(qint64, target);
    QStringList rows;
    long double sum = 0;
    for (double v : values) {
        // 17 significant digits bring a double back unchanged, so SQLite works on the same values
        // as the sum below.
        rows << QStringLiteral("(%1)").arg(v, 0, 'g', 17);
        sum += v;
    }
    // The larger of count and target, so the number of padding zeros can't turn negative. Each row
    // gives at least 2, which keeps the division by n - 1 defined.
    const long double n = qMax<qint64>(values.size(), target);
    const long double mean = sum / n;
    // Each padding zero lies one mean away from the mean, so all of them together add their number
    // times mean squared. For the value 2 padded to four, the mean is 0.5 and the zeros add 3 *
    // 0.25 = 0.75; the value itself adds 2.25, and sqrt(3 / 3) is 1.
    long double m2 = (n - values.size()) * mean * mean;
    for (double v : values)
        m2 += (v - mean) * (v - mean);
    const double expected = double(std::sqrt(m2 / (n - 1)));

    const QString result = typedResult(QStringLiteral("select stdev_vrt(column1, %1) from (values %2)")
                                           .arg(target)
                                           .arg(rows.join(QLatin1Char(','))));
    QVERIFY2(result.startsWith(QLatin1String("real:")), qPrintable(result));
    const double actual = result.mid(5).toDouble();
    // The tolerance is relative because the expected deviations range from well below 1 to many
    // thousands; a fixed margin would be too loose for the small ones or too tight for the large.
    QVERIFY2(std::fabs(actual - expected) <= 1e-12 * std::fabs(expected),
             qPrintable(QStringLiteral("%1 != %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

QTEST_GUILESS_MAIN(tst_SqlFunctions)
#include "tst_sqlfunctions.moc"
