/*
 * Checks a SQLite connection class from the outside: which log lines it writes, how result rows
 * become QVariants, and how it reacts to failure, abort, interrupt and read-only opening. A test
 * opens a connection, on a file in one shared temporary directory or in memory, runs SQL text
 * through ExecStmt() and compares the delivered rows, the captured log or the file's bytes. For
 * conversions the reference is a plain sqlite3_exec callback that builds rows from text. The log
 * flags are global and are set again before each test, because some tests change them. Statement
 * tracing must be switched on before a connection is opened.
 */
#include "base/logflags.h"
#include "db/csqlitedb.h"
#include "tests/support/testlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sqlite3.h>

#include <cstring>
#include <memory>

// Gives a pointer as lower-case hex without padding, so 255 becomes 0xff. The tests build expected
// log lines with it, so the form must match the one the connection logs for itself.
static QString address(const void *object)
{
    return QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(object), 16);
}

// Qt Test runs the private slots in order and feeds each test the rows of the slot with the same
// name plus _data. The one object serves the whole run, so files made by one data row are still
// there for the next.
class tst_CSqliteDB : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lifecycleLogLines();
    void keyedOpenNeverLeavesPlainDatabase();
    void resultShape_data();
    void resultShape();
    void numberColumnsConvertLikeQString_data();
    void numberColumnsConvertLikeQString();
    void rowsAreWhatTheTextGives_data();
    void rowsAreWhatTheTextGives();
    void textIsStoredAsUtf8();
    void failuresLeaveNoRows_data();
    void failuresLeaveNoRows();
    void abortStopsDelivery();
    void interruptStopsRunningStatement_data();
    void interruptStopsRunningStatement();
    void readOnlyConnectionOnlyReads_data();
    void readOnlyConnectionOnlyReads();
    void emptyResultCallbacks();
    void abortRefusesEmptyResultCallback_data();
    void abortRefusesEmptyResultCallback();
    void statementTracing();

private:
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    // Shared by the tests and removed with the test object. A test that needs a fresh file on each
    // data row has to remove the old one itself.
    QTemporaryDir dir;
};

// Qt Test calls this before every test and every data row. store() replaces the whole set of
// flags, so a LogStatements left over from an earlier test is dropped here.
void tst_CSqliteDB::init()
{
    logFlags.store(LogDebugLines);
}

void tst_CSqliteDB::lifecycleLogLines()
{
    // The log has to exist before the connection does, or the constructor's line would be missed.
    TestLog log;
    const QString file = path("life.db");
    QString self;
    {
        // The inner scope destroys the connection before the log is compared, so that the
        // destructor's line is part of the result. The prefix is kept outside because it holds the
        // address of an object that is gone by then.
        CSqliteDB db;
        self = QStringLiteral("CSqliteDB( ") + address(&db) + QStringLiteral(" )::");
        // The file does not exist yet and a read-only open does not create it, hence error 14,
        // SQLITE_CANTOPEN. The failed Open() closes again by itself, which accounts for the first
        // Close() line in the expected list.
        QVERIFY(!db.Open(file, QString(), true, false));
        QVERIFY(CSqliteDB::Create(file));
        QVERIFY(db.Open(file, QString(), false, true));
        QVERIFY(db.GetHandle());
        db.Close();
        // Closing a closed connection logs nothing: these two calls share one Close() line in the
        // expected list.
        db.Close();
        QVERIFY(!db.GetHandle());
        QVariantList rows;
        // Without a handle SQLite answers 21, SQLITE_MISUSE. A call that collects rows logs a
        // failure twice, once as execStmt() with the code and once as ExecStmt().
        QVERIFY(!db.ExecStmt(QStringLiteral("select 1"), &rows));
        QVERIFY(rows.isEmpty());
        // The parent directory is missing, so this fails with 14 as well. Create() is static, and
        // its log lines carry no object address.
        QVERIFY(!CSqliteDB::Create(dir.filePath(QStringLiteral("missing/dir/x.db"))));
    }
    const QString quoted = QLatin1Char('"') + file + QLatin1Char('"');
    const QStringList expected = {
        QStringLiteral("[Debug] ") + self + QStringLiteral("CSqliteDB()"),
        QStringLiteral("[Debug] ") + self + QStringLiteral("Open( ") + quoted +
            QStringLiteral(" , ro = true , sm = false )"),
        QStringLiteral("[Warning] ") + self + QStringLiteral("Open(): Stage 1 error( 14 ) - ") + quoted,
        QStringLiteral("[Debug] ") + self + QStringLiteral("Close()"),
        QStringLiteral("[Debug] CSqliteDB::Create( ") + quoted + QStringLiteral(" )"),
        QStringLiteral("[Debug] ") + self + QStringLiteral("Open( ") + quoted +
            QStringLiteral(" , ro = false , sm = true )"),
        QStringLiteral("[Debug] ") + self + QStringLiteral("Close()"),
        QStringLiteral("[Warning] ") + self + QStringLiteral("GetHandle(): DB is closed"),
        QStringLiteral("[Warning] ") + self +
            QStringLiteral("execStmt(): error( 21 ) - \"bad parameter or other API misuse\""),
        QStringLiteral("[Warning] ") + self + QStringLiteral("ExecStmt(): error while exec"),
        QStringLiteral("[Debug] CSqliteDB::Create( \"") + dir.filePath(QStringLiteral("missing/dir/x.db")) +
            QStringLiteral("\" )"),
        QStringLiteral("[Warning] CSqliteDB::Create(): Stage 1 error( 14 ) - \"") +
            dir.filePath(QStringLiteral("missing/dir/x.db")) + QStringLiteral("\""),
        QStringLiteral("[Debug] ") + self + QStringLiteral("~CSqliteDB()"),
    };
    // Compares number, order and wording of the lines, so an additional log line in the class
    // breaks this test too.
    QCOMPARE(log.lines(), expected);
}

// With a key the database is either encrypted or not opened at all.
void tst_CSqliteDB::keyedOpenNeverLeavesPlainDatabase()
{
    const QString file = path("keyed.db");
    QVERIFY(CSqliteDB::Create(file));
    CSqliteDB db;
    TestLog log;
    // Both outcomes are accepted, since it depends on the linked SQLite whether a key can be
    // applied. When it cannot, Open() must fail at stage 2 and leave no handle behind.
    if (!db.Open(file, QStringLiteral("secret key text"), false, false)) {
        const QString self = QStringLiteral("CSqliteDB( ") + address(&db) + QStringLiteral(" )::");
        // mid(1) skips the line that announces the Open() call. The check for the key text further
        // down covers that line as well.
        QCOMPARE(log.lines().mid(1),
                 (QStringList{QStringLiteral("[Warning] ") + self +
                                  QStringLiteral("Open(): Stage 2 error( 1 ) - \"") + file + QLatin1Char('"'),
                              QStringLiteral("[Debug] ") + self + QStringLiteral("Close()")}));
        QVERIFY(!db.GetHandle());
        QVERIFY(!log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
        return;
    }
    QVERIFY(db.ExecStmt(QStringLiteral("create table t(a); insert into t values ('plain words')")));
    // The connection is closed before the raw bytes are read, so that the file is looked at in its
    // final state.
    db.Close();
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // An unencrypted SQLite file starts with this text, and a stored string would be readable in
    // its pages. Both must be absent.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("plain words"));
}

// The rows pin down two rules. A column whose name has _n_ after at least one character gives a
// double, other columns give text; and a row of one column is delivered as the bare value, a
// longer one as a nested list.
void tst_CSqliteDB::resultShape_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<QVariantList>("expected");
    // Text comes back with each UTF-8 byte as one Latin-1 character, so these six letters are
    // expected as twelve characters.
    const QString cyrillic = QString::fromLatin1(QString::fromUtf8("абвгде").toUtf8());
    // The explicit QVariant around the inner list keeps the row as a single element of the outer
    // list.
    QTest::newRow("two columns, no marker")
        << "select 1, 'x'" << QVariantList{QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("x")})};
    QTest::newRow("marker after first character") << "select 1 as a_n_b" << QVariantList{1.0};
    QTest::newRow("marker at the start") << "select 1 as _n_x" << QVariantList{QStringLiteral("1")};
    QTest::newRow("marker is case-sensitive") << "select 1 as a_N_b" << QVariantList{QStringLiteral("1")};
    // The name has the marker at positions 0 and 4. The search stops at 0, which is not greater
    // than 0, so the column stays text.
    QTest::newRow("first occurrence decides")
        << "select 1 as \"_n_a_n_\"" << QVariantList{QStringLiteral("1")};
    // In a number column NULL and text that is no number both become 0.0, while blanks around a
    // number are ignored.
    QTest::newRow("number column: real, NULL, text")
        << "select 2.5 as t_n_a, NULL as t_n_b, 'abc' as t_n_c, ' 7 ' as t_n_d"
        << QVariantList{QVariant(QVariantList{2.5, 0.0, 0.0, 7.0})};
    QTest::newRow("NULL text is a null string") << "select NULL as s" << QVariantList{QString()};
    QTest::newRow("Cyrillic, one byte per character") << "select 'абвгде'" << QVariantList{cyrillic};
    QTest::newRow("rows in order") << "select 1 union all select 2 union all select 3"
                                   << QVariantList{QStringLiteral("1"), QStringLiteral("2"),
                                                   QStringLiteral("3")};
    QTest::newRow("no rows") << "create table t(a); insert into t values (1)" << QVariantList{};
    // Rows of every statement in the text go into one list; create and insert add nothing to it.
    QTest::newRow("rows of a whole script")
        << "create table u(a_n_x); insert into u values (4); select * from u" << QVariantList{4.0};
    QTest::newRow("blanks, empty statements and comments")
        << " ; select 1 as a_n_b ;; /* two */ select 2 -- end" << QVariantList{1.0, QStringLiteral("2")};
}

void tst_CSqliteDB::resultShape()
{
    QFETCH(QString, stmt);
    QFETCH(QVariantList, expected);
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    // The list starts with a foreign entry to prove that ExecStmt() replaces its content instead
    // of appending, also when the statement has no rows.
    QVariantList rows{QStringLiteral("left over")};
    QVERIFY(db.ExecStmt(stmt, &rows));
    QCOMPARE(rows, expected);
    // Types matter to the pages: doubles stay doubles, NULL text stays a null string.
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).userType(), expected.at(i).userType());
    // QString compares a null string equal to an empty one, so QCOMPARE above would not notice
    // NULL turning into an empty text.
    if (!expected.isEmpty() && expected.first().userType() == QMetaType::QString)
        QCOMPARE(rows.first().toString().isNull(), expected.first().toString().isNull());
}

void tst_CSqliteDB::numberColumnsConvertLikeQString_data()
{
    QTest::addColumn<QString>("text");
    // Covers rounding, overflow, underflow, signs, blanks, group separators and non-numbers. For
    // example 9007199254740993 is 2^53 + 1, which a double cannot hold. The last literal is split
    // in two because the 5 would otherwise be read as part of the hex escape before it.
    for (const char *text : {"0.1",
                             "142.714285714286",
                             "1e+20",
                             "1.0e-05",
                             "-0",
                             "-0.0",
                             "007",
                             "9007199254740993",
                             "1.7976931348623157e308",
                             "4.9e-324",
                             "2.2250738585072011e-308",
                             "1e400",
                             "1e-400",
                             "123456789012345678901234567890",
                             " 7 ",
                             "+5",
                             "1,5",
                             "1,000",
                             "1.5E3",
                             "1.",
                             ".5",
                             "0x10",
                             "inf",
                             "-nan",
                             "1e",
                             "-",
                             "",
                             "12abc",
                             "абв",
                             "\xc2\xa0"
                             "5"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// The numbers of a row must be exactly what QString::toDouble makes of the column's text.
void tst_CSqliteDB::numberColumnsConvertLikeQString()
{
    QFETCH(QString, text);
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    QVariantList rows;
    // The text travels as a hex blob cast to text, so it needs no SQL quoting: 0.1 is sent as
    // x'302e31'.
    QVERIFY(db.ExecStmt(
        QStringLiteral("select cast(x'%1' as text) as a_n_b").arg(QString::fromLatin1(text.toUtf8().toHex())),
        &rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().userType(), int(QMetaType::Double));
    const double expected = text.toDouble(), actual = rows.first().toDouble();
    // The bits are compared because == would take -0.0 for 0.0 and would never accept a NaN.
    QVERIFY2(std::memcmp(&expected, &actual, sizeof(double)) == 0,
             qPrintable(QString::number(actual, 'g', 17) + QStringLiteral(" != ") +
                        QString::number(expected, 'g', 17)));
}

namespace
{
// The rows as they were made from the text of sqlite3_exec's row callback.
int textRow(void *context, int argc, char **values, char **names)
{
    // Values arrive as C strings, so a text or blob with a zero byte inside ends there:
    // x'41420043' gives AB. Number columns are decoded as UTF-8 before conversion, text columns
    // byte by byte as Latin-1.
    QVariantList row;
    for (int i = 0; i < argc; ++i) {
        const bool number = QByteArray(names[i]).indexOf("_n_") > 0;
        if (number)
            row << (values[i] ? QString::fromUtf8(values[i]).toDouble() : 0.0);
        else
            row << (values[i] ? QString::fromLatin1(values[i]) : QString());
    }
    static_cast<QVariantList *>(context)->append(argc == 1 ? row.first() : QVariant(row));
    // Anything but 0 would make sqlite3_exec stop with SQLITE_ABORT.
    return 0;
}

// Compares type, bits and nullness, and calls itself for the columns of a nested row, adding the
// column index to the place it reports. A failing check returns from this function alone, so the
// caller has to ask whether the test has failed.
void compareValues(const QVariant &actual, const QVariant &expected, const QString &where)
{
    QVERIFY2(actual.userType() == expected.userType(), qPrintable(where));
    if (expected.userType() == QMetaType::QVariantList) {
        const QVariantList a = actual.toList(), e = expected.toList();
        QCOMPARE(a.size(), e.size());
        for (int i = 0; i < e.size(); ++i)
            compareValues(a.at(i), e.at(i), where + QLatin1Char('.') + QString::number(i));
    } else if (expected.userType() == QMetaType::Double) {
        const double a = actual.toDouble(), e = expected.toDouble();
        QVERIFY2(std::memcmp(&a, &e, sizeof(double)) == 0,
                 qPrintable(where + QStringLiteral(": ") + QString::number(a, 'g', 17) +
                            QStringLiteral(" != ") + QString::number(e, 'g', 17)));
    } else {
        QVERIFY2(actual.toString() == expected.toString() &&
                     actual.toString().isNull() == expected.toString().isNull(),
                 qPrintable(where + QStringLiteral(": ") + actual.toString() + QStringLiteral(" != ") +
                            expected.toString()));
    }
}
} // namespace

void tst_CSqliteDB::rowsAreWhatTheTextGives_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8 database") << "UTF-8";
    QTest::newRow("UTF-16 database") << "UTF-16le";
}

// Every kind of value, in a number column and a text column, in rows of one and of more columns,
// comes out as the text of sqlite3_exec made it: the same types, bits and null strings.
void tst_CSqliteDB::rowsAreWhatTheTextGives()
{
    QFETCH(QString, encoding);
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    QVERIFY(db.ExecStmt(QStringLiteral("pragma encoding = '%1'; create table v(x)").arg(encoding)));
    // Some entries read differently in the two encodings: x'61006200' cast to text is a, cut at
    // the zero byte, in UTF-8 but ab in UTF-16le.
    QVERIFY(db.ExecStmt(QStringLiteral(
        "insert into v values (NULL), (0), (-1), (7), (9007199254740993), (9223372036854775807), "
        "(-9223372036854775807 - 1), (0.1), (1.0 / 3), (-0.0), (2.5), (1e300), (-1e-300), (4.9e-324), "
        "(1e15), (1e22), (1e23), (123456789012345.6), (999999999999999.0), (1000 / 7.0), (''), ('abc'), "
        "('абв'), (' 7 '), ('1e5'), ('1E5'), ('-'), ('12345678901234567890'), (cast(x'61006200' as text)), "
        "(cast(x'31320033' as text)), (x''), (x'00'), (x'41420043'), (x'ff'), (x'2d3235')")));
    // Numbers of every size and precision, to reach both paths of the number conversion.
    QVERIFY(db.ExecStmt(QStringLiteral(
        "with recursive c(i) as (select 1 union all select i + 1 from c limit 3000) insert into v "
        "select case i % 3 when 0 then random() / 1e6 when 1 then (random() % 100000) / 100.0 "
        "else random() * 1e-300 end from c")));
    // Reals whose fifteenth digit lies near a tie or far from one, at the edges of the exact scales
    // and beyond them.
    QVERIFY(db.ExecStmt(QStringLiteral(
        "with recursive c(i) as (select 1 union all select i + 1 from c limit 4000) insert into v "
        "select case i % 4 when 0 then (abs(random()) % 1000000000000000 + 0.5) / 1e15 * (i % 7 - 3) "
        "when 1 then i / 7.0 when 2 then (abs(random()) % 100000000000000000) * 1e-17 "
        "else random() / 7.0 * (case i % 9 when 1 then 1e-30 when 3 then 1e-26 when 5 then 1e-18 "
        "when 7 then 1e-9 when 0 then 1e9 when 2 then 1e18 when 4 then 1e19 when 6 then 1e20 else 1 end) "
        "end from c")));
    // Texts that repeat, after rows that do not and before them in reverse order: equal texts
    // may share their strings, and an empty text must stay empty, a NULL null, "ab" and "abc"
    // apart however they hash.
    QVERIFY(db.ExecStmt(QStringLiteral(
        "with recursive c(i) as (select 1 union all select i + 1 from c limit 3000) insert into v "
        "select case i % 9 when 0 then '' when 1 then NULL when 2 then i % 5 when 3 then 'абв' || (i % 3) "
        "when 4 then cast(x'61626300' || (i % 2) as text) when 5 then 'ab' when 6 then 'Ab' "
        "when 7 then substr('abcdefghijklmnopqrstuvwxyz', 1, i % 26) else 'abc' end from c")));
    // The first query reads one value both as number and as text; the last walks the table
    // backwards, so the repeating texts come first.
    for (const char *select : {"select x as a_n_x, x as t from v", "select x as a_n_x from v",
                               "select x from v", "select x, x as y from v order by rowid desc"}) {
        QVariantList expected;
        QVERIFY(sqlite3_exec(db.GetHandle(), select, textRow, &expected, nullptr) == SQLITE_OK);
        QVariantList rows;
        QVERIFY(db.ExecStmt(QString::fromLatin1(select), &rows));
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            compareValues(rows.at(i), expected.at(i),
                          QString::fromLatin1(select) + QLatin1Char(' ') + QString::number(i));
            // There are over ten thousand rows, and a failure inside compareValues() does not end
            // this loop by itself.
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void tst_CSqliteDB::textIsStoredAsUtf8()
{
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    QVERIFY(db.ExecStmt(QStringLiteral("create table t(s); insert into t values ('абв')")));
    QVariantList rows;
    // hex() shows the stored bytes in plain ASCII, which the Latin-1 reading of results leaves
    // unchanged. Three letters give six bytes and length 3; text encoded twice would be longer.
    QVERIFY(db.ExecStmt(QStringLiteral("select hex(s), length(s) from t"), &rows));
    QCOMPARE(rows,
             (QVariantList{QVariant(QVariantList{QStringLiteral("D0B0D0B1D0B2"), QStringLiteral("3")})}));
}

// In each script the first statement is valid and yields at least one row before a later one
// fails, so the rows already collected have to be dropped. Code 1 is SQLITE_ERROR and 23 is
// SQLITE_AUTH: the write is refused by authorization, not by the file being read-only.
void tst_CSqliteDB::failuresLeaveNoRows_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<QString>("warning");
    QTest::newRow("syntax") << "select 1; selec 2"
                            << "execStmt(): error( 1 ) - \"near \\\"selec\\\": syntax error\"";
    QTest::newRow("rows before the failure") << "select 1 union all select 2; select * from missing"
                                             << "execStmt(): error( 1 ) - \"no such table: missing\"";
    QTest::newRow("write on read-only") << "select 1; create table t(a)"
                                        << "execStmt(): error( 23 ) - \"not authorized\"";
    QTest::newRow("function error") << "select sqrt(4); select replicate('a', -1)"
                                    << "execStmt(): error( 1 ) - \"domain error\"";
}

void tst_CSqliteDB::failuresLeaveNoRows()
{
    QFETCH(QString, stmt);
    QFETCH(QString, warning);
    const QString file = path("ro.db");
    // The file stays between data rows, so Create() must also succeed when it already exists.
    QVERIFY(CSqliteDB::Create(file));
    CSqliteDB db;
    QVERIFY(db.Open(file, QString(), true, false));
    const QString self = QStringLiteral("[Warning] CSqliteDB( ") + address(&db) + QStringLiteral(" )::");
    // Made after Open(), so the log holds just the lines of the two failing calls below.
    TestLog log;
    QVariantList rows;
    QVERIFY(!db.ExecStmt(stmt, &rows));
    QVERIFY(rows.isEmpty());
    QVERIFY(!db.ExecStmt(stmt));
    // Without a row list the failure is logged once, by ExecStmt() itself with the code, instead
    // of by the execStmt() and ExecStmt() pair.
    const QString bareWarning =
        QString(warning).replace(QStringLiteral("execStmt"), QStringLiteral("ExecStmt"));
    QCOMPARE(log.lines(), (QStringList{self + warning, self + QStringLiteral("ExecStmt(): error while exec"),
                                       self + bareWarning}));
}

// A function that raises the connection's abort flag when it sees the given value, as the solver
// does from the GUI thread while a worker runs a long select.
static void abortAt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The user data is the pointer given to sqlite3_create_function, so the connection object must
    // stay alive as long as the function can be called.
    auto *db = static_cast<CSqliteDB *>(sqlite3_user_data(ctx));
    if (sqlite3_value_int(argv[0]) == sqlite3_value_int(argv[1]))
        db->abort.store(true, std::memory_order_relaxed);
    // The result is 0 whether or not the flag was raised, so the where clause lets the row pass
    // and the refusal has to happen at delivery.
    sqlite3_result_int(ctx, 0);
}

void tst_CSqliteDB::abortStopsDelivery()
{
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    sqlite3_create_function(db.GetHandle(), "abortAt", 2, SQLITE_UTF8, &db, abortAt, nullptr, nullptr);
    const QString longSelect =
        QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c "
                       "limit 1000000) select x from c where abortAt(x, 3) = 0");
    TestLog log;
    QVariantList rows;
    QVERIFY(db.ExecStmt(longSelect, &rows));
    // At x = 3 the flag goes up while the where clause is evaluated; row 3 passes the filter but
    // is refused. The two earlier rows are kept and the call still returns true, so a caller can't
    // tell an aborted select from a finished one by the result.
    QCOMPARE(rows, (QVariantList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(log.lines(), QStringList{QStringLiteral("[Debug] CSqliteDB( ") + address(&db) +
                                      QStringLiteral(" )::execStmt(): abort( 4 ) - \"query aborted\"")});
    // The flag stays raised for the rest of the connection; a new Open clears it.
    QVERIFY(db.ExecStmt(QStringLiteral("select 1"), &rows));
    // The new row is refused, and the two rows of the previous call are gone as well.
    QVERIFY(rows.isEmpty());
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    QVERIFY(db.ExecStmt(QStringLiteral("select 1"), &rows));
    QCOMPARE(rows, QVariantList{QStringLiteral("1")});
}

void tst_CSqliteDB::interruptStopsRunningStatement_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("aggregate without its row yet") << false;
    QTest::newRow("waiting for another connection's lock") << true;
}

// The cancel of the solver, from another thread: an aggregate that would run for hours stops, and
// a statement that waits for a lock an importer holds ends as cancelled, not as failed.
void tst_CSqliteDB::interruptStopsRunningStatement()
{
    QFETCH(bool, locked);
    const QString file = path("interrupt.db");
    // The previous data row left its file here, with table t already in it.
    QFile::remove(file);
    QVERIFY(CSqliteDB::Create(file));
    CSqliteDB writer;
    QVERIFY(writer.Open(file, QString(), false, false));
    QVERIFY(writer.ExecStmt(QStringLiteral("create table t(a); insert into t values (1)")));
    // The exclusive transaction stays open until writer is destroyed, so the reader's statement
    // keeps meeting the lock.
    if (locked)
        QVERIFY(writer.ExecStmt(QStringLiteral("begin exclusive; insert into t values (2)")));
    // The connection traces its statements, so the test sees the statement begin.
    TestLog log;
    // Tracing is fixed when a connection opens: the flag is raised around this one Open(), and the
    // statement is still traced after it has been cleared.
    logFlags.fetch_or(LogStatements);
    CSqliteDB db;
    QVERIFY(db.Open(file, QString(), true, false));
    logFlags.fetch_and(~LogStatements);
    const QString stmt =
        locked ? QStringLiteral("select count(*) from t")
               : QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c) "
                                "select count(*) from c");
    QVariantList rows{QStringLiteral("stale")};
    bool ok = false;
    // The lambda refers to ok, rows, stmt and db on this stack, so they may be read here only
    // after wait() has reported the thread finished.
    std::unique_ptr<QThread> worker(QThread::create([&] { ok = db.ExecStmt(stmt, &rows); }));
    worker->start();
    // Waits for the trace line, so that Interrupt() is not called before the worker has begun the
    // statement.
    QTRY_VERIFY(log.count(stmt) > 0);
    db.Interrupt();
    QVERIFY(worker->wait(30000));
    // A cancelled statement counts as success without rows, unlike an error. The stale entry must
    // be gone too.
    QVERIFY(ok);
    QVERIFY(rows.isEmpty());
}

// The first five statements read the database's own tables, views and schema or call functions,
// and must run. The others must fail, among them statements that look like reads, such as
// table-valued functions and the schema of temp.
void tst_CSqliteDB::readOnlyConnectionOnlyReads_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<bool>("runs");
    const struct {
        const char *stmt;
        bool runs;
    } cases[] = {
        {"select a, (select count(*) from t) from t where a in (select a from v)", true},
        {"with w as (select a from t) select sum(a) as s_n_sum from w join t using (a)", true},
        {"with recursive c(x) as (select 1 union all select x + 1 from c limit 3) select x from c", true},
        {"select name from sqlite_master", true},
        {"select charindex('|', 'a|b'), stdev_vrt(a, 3) from t", true},
        {"pragma rekey = 'x'", false},
        {"pragma rekey = ''", false},
        {"pragma hexrekey = '41'", false},
        {"pragma key = 'other'", false},
        {"pragma writable_schema = 1", false},
        {"pragma empty_result_callbacks = 1", false},
        {"select * from pragma_table_info('t')", false},
        {"vacuum into 'copy.db'", false},
        {"vacuum", false},
        {"attach 'other.db' as o", false},
        {"detach main", false},
        {"create temp table x(a)", false},
        {"create temp view x as select 1", false},
        {"insert into t values (9)", false},
        {"begin", false},
        {"savepoint s", false},
        {"analyze", false},
        {"select load_extension('libm')", false},
        {"select fts3_tokenizer('simple')", false},
        {"select fts3_tokenizer('evil', x'41414141414141414141414141414141')", false},
        {"create virtual table temp.f using fts3(tokenize=simple)", false},
        {"select * from json_each('[1]')", false},
        {"select * from dbstat", false},
        {"select * from temp.sqlite_master", false},
    };
    for (const auto &c : cases)
        QTest::newRow(c.stmt) << QString::fromUtf8(c.stmt) << c.runs;
}

// A read-only connection reads the database's own tables and calls functions; anything that
// could change the file, its key, the connection or reach another file is refused.
void tst_CSqliteDB::readOnlyConnectionOnlyReads()
{
    QFETCH(QString, stmt);
    QFETCH(bool, runs);
    const QString file = path("guarded.db");
    const QString key = QStringLiteral("guarded key");
    QFile::remove(file);
    QVERIFY(CSqliteDB::Create(file));
    {
        // The writer lives in its own scope, so its connection is gone before the file's bytes are
        // recorded. Both keyed opens in this test must succeed, so it needs an SQLite that
        // supports keys.
        CSqliteDB writer;
        QVERIFY(writer.Open(file, key, false, false));
        QVERIFY(writer.ExecStmt(QStringLiteral(
            "create table t(a); insert into t values (1), (2); create view v as select a from t")));
    }
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();

    const QString cwd = QDir::currentPath();
    // The relative names copy.db and other.db would land in the current directory, so it is moved
    // to where the checks at the end look for them.
    QDir::setCurrent(dir.path());
    CSqliteDB db;
    QVERIFY(db.Open(file, key, true, false));
    QVariantList rows;
    const bool ran = db.ExecStmt(stmt, &rows);
    db.Close();
    // Put back before the comparisons, because a failing one leaves the function at once.
    QDir::setCurrent(cwd);
    QCOMPARE(ran, runs);
    if (!runs)
        QVERIFY(rows.isEmpty());
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Compares the complete file, so a statement that was reported as refused but still wrote
    // something is caught.
    QVERIFY(after.readAll() == bytes);
    QVERIFY(!QFile::exists(path("copy.db")));
    QVERIFY(!QFile::exists(path("other.db")));
}

// With this pragma SQLite calls back once, without a row, for a statement that has none.
void tst_CSqliteDB::emptyResultCallbacks()
{
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    QVariantList rows;
    QVERIFY(db.ExecStmt(
        QStringLiteral(
            "pragma empty_result_callbacks = 1; create table e(a, b); select a from e; select a, b from e"),
        &rows));
    // Such a call has no values to read and must not show up as a row of nulls.
    QVERIFY(rows.isEmpty());
}

void tst_CSqliteDB::abortRefusesEmptyResultCallback_data()
{
    QTest::addColumn<bool>("callbacks");
    QTest::newRow("callbacks without rows") << true;
    QTest::newRow("no callbacks without rows") << false;
}

// A raised abort flag refuses the call SQLite makes for a statement without rows, as it refuses a
// row, and so stops the rest of the text; without that call the statements run on.
void tst_CSqliteDB::abortRefusesEmptyResultCallback()
{
    QFETCH(bool, callbacks);
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    QVERIFY(db.ExecStmt(QStringLiteral("pragma empty_result_callbacks = %1").arg(int(callbacks))));
    db.abort.store(true);
    QVariantList rows;
    // With the callbacks on, x is created and the call made for it is then refused, so y is never
    // reached. The result is true in both cases, and what ran before the stop stays in effect.
    QVERIFY(db.ExecStmt(QStringLiteral("create table x(a); create table y(a)"), &rows));
    QVERIFY(rows.isEmpty());
    // The flag is lowered by hand, since a new Open() would clear it but also replace the
    // in-memory database whose tables are listed next.
    db.abort.store(false);
    QVERIFY(db.ExecStmt(QStringLiteral("select name from sqlite_master order by name"), &rows));
    QCOMPARE(rows, callbacks ? QVariantList{QStringLiteral("x")}
                             : (QVariantList{QStringLiteral("x"), QStringLiteral("y")}));
}

void tst_CSqliteDB::statementTracing()
{
    CSqliteDB db;
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    QVariantList rows;
    {
        TestLog log;
        QVERIFY(db.ExecStmt(QStringLiteral("select 1"), &rows));
        QVERIFY(log.lines().isEmpty());
    }
    logFlags.store(LogDebugLines | LogStatements);
    // Opened again because the first connection was made without LogStatements and would not
    // trace.
    QVERIFY(db.Open(QStringLiteral(":memory:"), QString(), false, false));
    const QString self = QStringLiteral("[Debug] CSqliteDB( ") + address(&db) + QStringLiteral(" )::");
    TestLog log;
    QVERIFY(db.ExecStmt(QStringLiteral("select 'a'"), &rows));
    QVERIFY(db.ExecStmt(QStringLiteral("select 2")));
    // A call with a row list is traced twice, as ExecStmt() and as execStmt(), and a call without
    // one once.
    QCOMPARE(log.lines(), (QStringList{self + QStringLiteral("ExecStmt( \"select 'a'\" )"),
                                       self + QStringLiteral("execStmt( \"select 'a'\" )"),
                                       self + QStringLiteral("ExecStmt( \"select 2\" )")}));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_CSqliteDB)
#include "tst_csqlitedb.moc"
