// A session's schema on the server: the tables and columns of the SQLite schema, the same sums and
// text comparisons for the same rows, the steps from an older version, and what the session's
// reader and writer roles may do.
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "query/cfiguretables.h"
#include "tests/db/pg/pgtestrows.h"
#include "tests/support/ctestpgcluster.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// GrantReader gets this limit in initTestCase, and readerReadsOnlyWithinTime expects the server to
// show it as the text 1500ms, so the two change together.
const int ReaderTimeoutMs = 1500;

// Receipts of three stores, the first far above the others: sales, a refund as a whole receipt
// of negative lines, zero prices, postage and a fee, items sharing a name, names that sort
// differently by bytes than by language, and the last day cut short.
QString fixture()
{
    // The inserts name no columns, so their values follow the column order of the schema, and the
    // same text has to fit both SQLite and the server.
    QStringList stmts{
        QStringLiteral("insert into Stores values (1, '2024-06-01T08:00:00', 'Центральный', '7'), "
                       "(2, '2024-06-01T08:00:00', 'north', '12'), (3, '2024-06-01T08:00:00', 'Ёлки', '3')"),
        QStringLiteral("insert into Cashiers values (1, '2024-06-01T08:00:00', 101, 'Анна'), "
                       "(2, '2024-06-01T08:00:00', 102, NULL)"),
        QStringLiteral("insert into Items values (1, 'A1', '2024-06-01T08:00:00', 'apple', NULL, '460'), "
                       "(2, 'A2', '2024-06-01T08:00:00', 'Apple', 'x', NULL), "
                       "(3, 'B1', '2024-06-01T08:00:00', 'Яблоко', NULL, NULL), "
                       "(4, 'B2', '2024-06-01T08:00:00', 'яблоко', NULL, NULL), "
                       "(5, 'POST', '2024-06-01T08:00:00', 'Postage', NULL, NULL), "
                       "(6, 'FEE', '2024-06-01T08:00:00', 'éclair fee', NULL, NULL), "
                       "(7, 'B3', '2024-06-01T08:00:00', 'Яблоко', NULL, NULL)")};
    QStringList documents, lines;
    int line = 0;
    for (int doc = 1; doc <= 120; ++doc) {
        // Receipts whose number ends in 8 go to store 2, those ending in 9 to store 3 and the rest
        // to store 1. Of 120 receipts that makes 96, 12 and 12.
        const int store = doc % 10 < 8 ? 1 : doc % 10 - 6;
        // Refunds are the seven receipts 17, 34, 51, 68, 85, 102 and 119.
        const bool refund = doc % 17 == 0;
        // Twelve days, 2024-05-20 to 2024-05-31, with ten receipts on each. Receipt 17 falls on 20
        // + 17 % 12 = 25 May.
        const QString day = QStringLiteral("2024-05-%1").arg(20 + doc % 12, 2, 10, QLatin1Char('0'));
        double total = 0;
        for (int i = 0; i < 1 + doc % 5; ++i) {
            ++line;
            // The item runs from 1 to 7, and item 5 is the one priced at zero. Receipt 17 starts
            // with item 1 + 51 % 7 = 3 at 17 * 37 / 100 = 6.29.
            const int item = 1 + (doc * 3 + i) % 7;
            const double price = item == 5 ? 0.0 : double((doc * 37 + i * 11) % 4999) / 100.0;
            const double qty =
                (refund ? -1 : 1) * (i % 3 == 2 ? double(line % 1000) / 1000.0 : double(1 + i));
            const QString sum = QString::number(price * qty, 'f', 2);
            total += sum.toDouble();
            // The type is 12 for a refund line and 11 for a sale, which the query on refunds by
            // day relies on. The hour, 10 to 19, comes from the last digit of the receipt number.
            // The last arg call fills %7, %8 and %9 in one go.
            lines << QStringLiteral(
                         "(%1, %2, %3, %4, %1, '2024-06-01T08:00:00', '1%5:05:00', 1%5, %6, %7, %8, %9, "
                         "%8, %9)")
                         .arg(line)
                         .arg(doc)
                         .arg(store)
                         .arg(item)
                         .arg(doc % 10)
                         .arg(refund ? 12 : 11)
                         .arg(QString::number(qty, 'f', 3), QString::number(price, 'f', 2), sum);
        }
        // Built after the receipt's lines, as it needs their total. The two cashiers take turns:
        // an even receipt number goes to cashier 1 and an odd one to cashier 2.
        documents << QStringLiteral(
                         "(%1, %2, %1, %3, '2024-06-01T08:00:00', '%4', '1%5:05:00', '1%5:01:00', 55, "
                         "2, '%2_2', 1, %6)")
                         .arg(doc)
                         .arg(store)
                         .arg(1 + doc % 2)
                         .arg(day)
                         .arg(doc % 10)
                         .arg(QString::number(total, 'f', 2));
    }
    // All receipts go in with one insert and all 360 lines with another. The joined text ends
    // without a semicolon, so a caller that adds a statement has to put one in front of it.
    stmts << QStringLiteral("insert into Documents values ") + documents.join(QStringLiteral(", "))
          << QStringLiteral("insert into Transactions values ") + lines.join(QStringLiteral(", "));
    return stmts.join(QStringLiteral(";\n"));
}

} // namespace

// The tests share one cluster and the session sess_a that initTestCase fills. Several of them
// count its rows, 3 stores and 120 receipts, so a test that writes must use a schema of its own or
// a table that no other test reads, as the writer's test does with SrvImport.
class TstCPgSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tablesMatchSqliteSchema();
    void rowsAsOnSqlite_data();
    void rowsAsOnSqlite();
    void migratesFromVersionOne();
    void migrationSumsItemStaffOfCompleteFigures_data();
    void migrationSumsItemStaffOfCompleteFigures();
    void refusesNewerSchemaAndBadNames();
    void readerRefused_data();
    void readerRefused();
    void readerReadsOnlyWithinTime();
    void writerWritesOwnSessionOnly();

private:
    // Opens a new connection as the role. No password is passed here, so the role must have been
    // created and handed to AddPassword before, as initTestCase does.
    bool login(CPgDB *db, const QString &role);

    // Members are destroyed in reverse order, so the admin connection and the SQLite file are
    // closed before the folder is removed and the cluster goes. Keep cluster and dir ahead of
    // their users.
    CTestPgCluster cluster;
    QTemporaryDir dir;
    CSqliteDB sqlite;
    CPgDB admin;
    QString readerPassword, writerPassword;
};

void TstCPgSchema::initTestCase()
{
    // A check that fails in initTestCase makes Qt Test skip the other tests, so none of them has
    // to ask again whether the server runs.
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    QVERIFY(admin.Open(cluster.Conninfo()));
    // MARLEK_SCHEMA must be a macro that expands to a string literal, the path of the SQLite
    // schema script.
    QFile script(QStringLiteral(MARLEK_SCHEMA));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QString path = dir.filePath(QStringLiteral("cache.dat"));
    QVERIFY(CSqliteDB::Create(path) && sqlite.Open(path, QString(), false, false));
    QVERIFY(sqlite.ExecStmt(QString::fromUtf8(script.readAll())));
    // The server's schema holds figure tables as well, so without these tablesMatchSqliteSchema
    // would find the two lists of tables different.
    QVERIFY(sqlite.ExecStmt(CFigureTables::CreateSql()));
    QVERIFY(sqlite.ExecStmt(fixture()));

    // Nothing is put into sess_b. It has to exist so that the roles of sess_a are refused there
    // for want of a privilege, and not because the schema is unknown.
    for (const QString &name : {QStringLiteral("sess_a"), QStringLiteral("sess_b")}) {
        CPgSchema schema(&admin, name);
        QVERIFY2(schema.Migrate(), qPrintable(schema.ErrorString()));
        QCOMPARE(schema.Version(), CPgSchema::CurrentVersion());
    }
    // The fixture's table names carry no schema, so search_path leads them to sess_a. It is put
    // back because the other tests use the same connection.
    QVERIFY(admin.ExecStmt(QStringLiteral("set search_path = sess_a; ") + fixture() +
                           QStringLiteral("; reset search_path")));
    readerPassword = CTestPgCluster::NewPassword();
    writerPassword = CTestPgCluster::NewPassword();
    // Create role takes its password as a literal and not as a bound parameter, hence
    // QuoteLiteral. Both are filled in by one arg call, so a percent sign in the first password
    // can't be taken for the second place.
    QVERIFY(admin.ExecStmt(
        QStringLiteral("create role reader_a login password %1; create role writer_a login password %2")
            .arg(admin.QuoteLiteral(readerPassword), admin.QuoteLiteral(writerPassword))));
    QVERIFY(cluster.AddPassword(QStringLiteral("reader_a"), readerPassword));
    QVERIFY(cluster.AddPassword(QStringLiteral("writer_a"), writerPassword));
    // The grants come last, since the schema, its tables and both login roles have to exist by
    // then. A fresh CPgSchema for the same name will do, as it finds the schema on the server.
    CPgSchema schema(&admin, QStringLiteral("sess_a"));
    QVERIFY(schema.GrantReader(QStringLiteral("reader_a"), ReaderTimeoutMs));
    QVERIFY(schema.GrantWriter(QStringLiteral("writer_a")));
}

bool TstCPgSchema::login(CPgDB *db, const QString &role)
{
    return db->Open(cluster.Conninfo(role));
}

// Every table and column of the SQLite schema, in order, with the type its tag and declaration
// give on the server.
void TstCPgSchema::tablesMatchSqliteSchema()
{
    // SQLite sorts by bytes, so the query on the server asks for collate "C" to get the same
    // order. The table schema_version is left out there because it has no counterpart in SQLite.
    QVariantList tables;
    QVERIFY(sqlite.ExecStmt(
        QStringLiteral("select lower(name) from sqlite_master where type = 'table' order by 1"), &tables));
    QVariantList onServer =
        rowsOf(admin, QStringLiteral("select lower(table_name) from information_schema.tables "
                                     "where table_schema = 'sess_a' and table_name <> "
                                     "'schema_version' order by lower(table_name) collate \"C\""));
    QCOMPARE(onServer, tables);
    // Days and times stay text on the server, which is why the statements below can compare them
    // as text ranges. A declared type that isn't listed here gives an empty string, which equals
    // no type of the server, so the test fails until the type is added.
    const QHash<QString, QString> types{{QStringLiteral("integer"), QStringLiteral("bigint")},
                                        {QStringLiteral("real"), QStringLiteral("double precision")},
                                        {QStringLiteral("text"), QStringLiteral("text")},
                                        {QStringLiteral("date"), QStringLiteral("text")},
                                        {QStringLiteral("datetime"), QStringLiteral("text")}};
    // An answer of one column comes as plain values and one of several columns as a list per row,
    // hence toString() for the table and toList() for its columns.
    for (const QVariant &table : tables) {
        QVariantList columns, expected;
        QVERIFY(sqlite.ExecStmt(
            QStringLiteral("select name, lower(type) from pragma_table_info('%1') order by cid")
                .arg(table.toString()),
            &columns));
        // The outer QVariant keeps the row together: appending a bare QVariantList would add its
        // two elements one by one. Column names are compared as written, so the SQLite script has
        // to spell them in lower case, as the server folds unquoted names.
        for (const QVariant &column : columns)
            expected << QVariant(
                QVariantList{column.toList()[0], types.value(column.toList()[1].toString())});
        // Both sides list the columns by position, so a column added in a different place fails as
        // well. The inserts without column names depend on that order.
        QCOMPARE(rowsOf(admin, QStringLiteral(
                                   "select column_name, data_type from information_schema.columns where "
                                   "table_schema = 'sess_a' and table_name = '%1' order by ordinal_position")
                                   .arg(table.toString())),
                 expected);
    }
}

// The pages' kinds of statement: sums by store and day, refunds, text ranges of days and times,
// byte-ordered names.
void TstCPgSchema::rowsAsOnSqlite_data()
{
    // Each statement is run word for word on both databases, so it may use only SQL that the two
    // share. Where several rows come back, an order by has to settle their order.
    QTest::addColumn<QString>("stmt");
    QTest::newRow("sums by store")
        << "select tas_id_strid, count(*), sum(tas_n_sum) as s_n_sum, sum(tas_n_quan) as "
           "s_n_qty from Transactions group by tas_id_strid order by tas_id_strid";
    // Refund lines are stored with negative sums, so the minus shows them as positive. The first
    // line of receipt 17, one piece back at 6.29, is stored as -6.29 and adds 6.29 to f_n_ret of
    // 25 May.
    QTest::newRow("sales and refunds by day")
        << "select d.doc_dt_date, sum(case when t.tas_n_type = 12 then -t.tas_n_sum else 0 end) as f_n_ret, "
           "sum(case when t.tas_n_type = 11 then t.tas_n_sum else 0 end) as f_n_sales from Transactions t "
           "join "
           "Documents d on d.doc_id_docid = t.tas_id_docid group by d.doc_dt_date order by d.doc_dt_date";
    QTest::newRow("receipt sums")
        << "select sum(doc_n_sum) as d_n_sum, avg(doc_n_sum) as d_n_avg from Documents";
    // Seven days of ten receipts make 70, of which those from 13:00 on, with a number ending in 3
    // to 9, leave 50.
    QTest::newRow("day range as text")
        << "select count(*), min(doc_dt_date), max(doc_dt_time) from Documents where "
           "doc_dt_date between '2024-05-25' and '2024-05-31' and doc_dt_time >= '13:00:00'";
    // By bytes the order is Apple, Postage, apple, éclair fee, Яблоко twice, яблоко; a language's
    // rules would put the two apples side by side. The code settles the order of the two equal
    // names, B1 before B3.
    QTest::newRow("names in byte order")
        << "select itm_s_name, itm_s_mqcode from Items order by itm_s_name, itm_s_mqcode";
    // Stores and cashiers are joined without a condition, so the cashier without a name brings a
    // NULL to each of the three stores. The short names are text and sort as 12, 3, 7.
    QTest::newRow("store names and nulls")
        << "select str_s_short, str_s_name, chs_s_name from Stores, Cashiers "
           "order by str_s_short, chs_n_code";
    QTest::newRow("zero prices") << "select count(*), sum(tas_n_price) as p_n_sum from Transactions where "
                                    "tas_n_price = 0";
}

void TstCPgSchema::rowsAsOnSqlite()
{
    QFETCH(QString, stmt);
    QVariantList expected;
    QVERIFY(sqlite.ExecStmt(stmt, &expected));
    // Two empty answers would agree and prove nothing, so the statement has to find rows in the
    // fixture.
    QVERIFY(!expected.isEmpty());
    const QVariantList rows = rowsOf(admin, QStringLiteral("set search_path = sess_a; ") + stmt);
    // The servers may add doubles in a different order, so sums can differ in their last digits;
    // the tolerance lets that pass.
    const QString difference = rowsDiffer(rows, expected, 1e-9);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(admin.ExecStmt(QStringLiteral("reset search_path")));
}

void TstCPgSchema::migratesFromVersionOne()
{
    CPgSchema schema(&admin, QStringLiteral("sess_old"));
    // A schema that doesn't exist yet counts as version 0, and asking for its version is no error.
    QCOMPARE(schema.Version(), 0);
    QVERIFY2(schema.Migrate(1), qPrintable(schema.ErrorString()));
    QCOMPARE(schema.Version(), 1);
    // The id is left out, so the server has to number the row itself; it is read back as 1 below.
    QVERIFY(
        admin.ExecStmt(QStringLiteral("insert into sess_old.Stores (str_dt_incdate, str_s_name, str_s_short) "
                                      "values ('2024-06-01T08:00:00', 'first', 'S1')")));
    // The function to_regclass gives null for a table that isn't there, where a select from it
    // would fail. This shows that version 1 really lacks what a later step adds.
    QCOMPARE(rowsOf(admin, QStringLiteral("select to_regclass('sess_old.figdocs') is null")),
             QVariantList{QStringLiteral("t")});
    QVERIFY2(schema.Migrate(), qPrintable(schema.ErrorString()));
    QCOMPARE(schema.Version(), CPgSchema::CurrentVersion());
    // The row written at version 1 has to come through the later steps with its id.
    QCOMPARE(rowsOf(admin, QStringLiteral("select str_id_strid, str_s_name from sess_old.Stores")),
             QVariantList{QVariant(QVariantList{QStringLiteral("1"), QStringLiteral("first")})});
    // The tables of the later step are the writer's, and the reader may select from them.
    QCOMPARE(rowsOf(admin, QStringLiteral(
                               "select tableowner, has_table_privilege('sess_old_reader', "
                               "'sess_old.figdocs', 'select') from pg_tables where schemaname = 'sess_old' "
                               "and tablename = 'figdocs'")),
             QVariantList{QVariant(QVariantList{QStringLiteral("sess_old_writer"), QStringLiteral("t")})});
    // Again changes nothing.
    QVERIFY(schema.Migrate());
    QCOMPARE(schema.Version(), CPgSchema::CurrentVersion());
}

// A schema whose figures were complete before the item's sums per cashier and per till existed
// gets them summed from its rows per store, till and cashier, and their mark; one whose figures
// were not gets neither mark, as its next import builds everything whole.
void TstCPgSchema::migrationSumsItemStaffOfCompleteFigures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("after");
    // With marks 1 to 4 in place the migration adds mark 5.
    QTest::newRow("complete") << "sess_staff_complete"
                              << "(1), (2), (3), (4)"
                              << "1,2,3,4,5";
    // Without mark 4 no mark is added. The sums themselves are expected in this case too, as the
    // test compares them for both rows.
    QTest::newRow("before the figures per item") << "sess_staff_before"
                                                 << "(1), (2), (3)"
                                                 << "1,2,3";
}

void TstCPgSchema::migrationSumsItemStaffOfCompleteFigures()
{
    QFETCH(QString, name);
    QFETCH(QString, marks);
    QFETCH(QString, after);
    CPgSchema schema(&admin, name);
    // Stops at version 5, where FigItemStaff exists and the tables summed from it are still to be
    // filled.
    QVERIFY2(schema.Migrate(5), qPrintable(schema.ErrorString()));
    QVERIFY(admin.ExecStmt(
        QStringLiteral(
            "set search_path = %1; insert into FigStatus values %2; insert into FigItemStaff values "
            "(7, 1, 'A', 1, 20, 2, 1, 3, 10.5, 2, 8.5), (7, 1, 'B', 2, 20, 1, 0, 1, null, null, "
            "null), (7, 2, 'A', 1, 20, 1, 0, 2, 4, 0, 4), (7, 1, 'A', 1, 21, 1, 0, 1, 1, 0, 1), "
            "(8, 1, null, null, 20, 1, 1, 1, 0, 3, -3); reset search_path")
            .arg(name, marks)));
    QVERIFY2(schema.Migrate(), qPrintable(schema.ErrorString()));
    // Turns each row into one text with bars between its cells, so that expected rows can be
    // written briefly. NULL and an empty text both become an empty cell, so a query that must tell
    // them apart uses coalesce.
    const auto rows = [this, &name](const QString &stmt) {
        QStringList texts;
        for (const QVariant &row :
             rowsOf(admin, QStringLiteral("set search_path = %1; %2").arg(name, stmt))) {
            QStringList cells;
            for (const QVariant &cell : row.type() == QVariant::List ? row.toList() : QVariantList{row})
                cells << cell.toString();
            texts << cells.join(QLatin1Char('|'));
        }
        return texts;
    };
    QCOMPARE(rows(QStringLiteral("select fgs_n_version from FigStatus order by 1")).join(QLatin1Char(',')),
             after);
    // Tills are added together here. Item 7 of cashier 20 in store 1 has 2 receipts at till A and
    // 1 at till B, which gives 3, and 3 + 1 = 4 lines. The NULL sums of till B are passed over, so
    // 10.5, 2 and 8.5 stay.
    QCOMPARE(rows(QStringLiteral("select * from FigItemCashiers order by 1, 2, 3")),
             (QStringList{"7|20|1|3|1|4|10.5|2|8.5", "7|20|2|1|0|2|4|0|4", "7|21|1|1|0|1|1|0|1",
                          "8|20|1|1|1|1|0|3|-3"}));
    // Cashiers are added together here: till A of store 1 sold 10.5 with cashier 20 and 1 with
    // cashier 21, so 11.5. Till B had nothing but NULL, which must stay NULL and not become 0;
    // coalesce shows it as -1. Item 8 has no till, and its row still has to be kept.
    QCOMPARE(rows(QStringLiteral("select tas_id_itmid, coalesce(doc_s_wp, '-'), doc_id_strid, "
                                 "coalesce(doc_n_wpid, 0), fiw_n_docs, fiw_n_retdocs, fiw_n_lines, "
                                 "coalesce(fiw_n_sales, -1), coalesce(fiw_n_rev, -1) from FigItemTills "
                                 "order by 1, 2, 3")),
             (QStringList{"7|A|1|1|3|1|4|11.5|9.5", "7|A|2|1|1|0|2|4|4", "7|B|1|2|1|0|1|-1|-1",
                          "8|-|1|0|1|1|1|0|-3"}));
}

void TstCPgSchema::refusesNewerSchemaAndBadNames()
{
    CPgSchema newer(&admin, QStringLiteral("sess_newer"));
    QVERIFY(newer.Migrate());
    QVERIFY(admin.ExecStmt(QStringLiteral("update sess_newer.schema_version set version = 99")));
    // Migrate has to refuse and leave the version alone: the 99 read back below shows that it
    // wasn't set to the program's own.
    QVERIFY(!newer.Migrate());
    QVERIFY2(newer.ErrorString().contains(QStringLiteral("newer than this program")),
             qPrintable(newer.ErrorString()));
    QCOMPARE(rowsOf(admin, QStringLiteral("select version from sess_newer.schema_version")),
             QVariantList{QStringLiteral("99")});
    // In turn a capital letter, the prefix that PostgreSQL keeps for itself, a character that
    // would end the statement, a leading digit, and a name of 49 letters, which is too long.
    for (const QString &name : {QStringLiteral("Sess"), QStringLiteral("pg_x"), QStringLiteral("a;drop"),
                                QStringLiteral("9a"), QString(49, QLatin1Char('a'))}) {
        CPgSchema bad(&admin, name);
        QVERIFY2(!bad.Migrate(), qPrintable(name));
        QVERIFY(bad.ErrorString().contains(QStringLiteral("no session schema name")));
    }
}

void TstCPgSchema::readerRefused_data()
{
    QTest::addColumn<bool>("readWrite"); // the reader first switches its read-only default off
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<QString>("state");
    // One insert under both settings: at first the read-only transaction refuses it with 25006,
    // and with that switched off the missing privilege does, with 42501. The default is a setting
    // the role can change itself, so the privileges have to hold without it.
    const QString insert = QStringLiteral("insert into sess_a.Stores values (9, 'x', 'y', 'z')");
    QTest::newRow("insert") << false << insert << "25006";
    QTest::newRow("insert read-write") << true << insert << "42501";
    QTest::newRow("create in the session") << true << "create table sess_a.mine (i integer)"
                                           << "42501";
    QTest::newRow("create in public") << true << "create table public.mine (i integer)"
                                      << "42501";
    QTest::newRow("alter a table") << true << "alter table sess_a.Stores add column x integer"
                                   << "42501";
    QTest::newRow("another session") << false << "select count(*) from sess_b.Stores"
                                     << "42501";
    QTest::newRow("become the writer") << false << "set role sess_a_writer"
                                       << "42501";
    QTest::newRow("read a server file") << false << "select pg_read_file('/etc/hostname')"
                                        << "42501";
    QTest::newRow("run a program") << true << "copy sess_a.Stores from program 'id'"
                                   << "42501";
    QTest::newRow("write a server file") << false << "copy (select 1) to '/tmp/marlek-reader-copy'"
                                         << "42501";
    QTest::newRow("import a server file") << true << "select lo_import('/etc/hostname')"
                                          << "42501";
}

void TstCPgSchema::readerRefused()
{
    QFETCH(bool, readWrite);
    QFETCH(QString, stmt);
    QFETCH(QString, state);
    // Each case gets its own connection, so a read-only default switched off in one doesn't carry
    // over to the next.
    CPgDB reader;
    QVERIFY(login(&reader, QStringLiteral("reader_a")));
    // The setting counts for transactions that start after it, so it is sent as a statement of its
    // own before the one under test.
    if (readWrite)
        QVERIFY(reader.ExecStmt(QStringLiteral("set default_transaction_read_only = off")));
    QVERIFY(!reader.ExecStmt(stmt));
    QCOMPARE(QString::fromLatin1(reader.LastErrorCode()), state);
    // The fixture's three stores must still be there, and no more, whatever was tried.
    QCOMPARE(rowsOf(admin, QStringLiteral("select count(*) from sess_a.Stores")),
             QVariantList{QStringLiteral("3")});
}

void TstCPgSchema::readerReadsOnlyWithinTime()
{
    CPgDB reader;
    QVERIFY(login(&reader, QStringLiteral("reader_a")));
    QCOMPARE(rowsOf(reader, QStringLiteral("show default_transaction_read_only")),
             QVariantList{QStringLiteral("on")});
    QCOMPARE(rowsOf(reader, QStringLiteral("show statement_timeout")),
             QVariantList{QStringLiteral("1500ms")});
    // A column with _n_ in its name is read as a number, hence 120.0 here, while the plain
    // count(*) in readerRefused comes back as the text 3.
    QCOMPARE(rowsOf(reader, QStringLiteral("select count(*) as c_n_docs from sess_a.Documents")),
             QVariantList{120.0});
    // The sleep is far longer than the limit, so the server must cancel it; 57014 is its code for
    // a cancelled query.
    QVERIFY(!reader.ExecStmt(QStringLiteral("select pg_sleep(60)")));
    QCOMPARE(reader.LastErrorCode(), QByteArray("57014"));
}

void TstCPgSchema::writerWritesOwnSessionOnly()
{
    CPgDB writer;
    QVERIFY(login(&writer, QStringLiteral("writer_a")));
    QVERIFY(writer.ExecStmt(QStringLiteral("insert into sess_a.SrvImport (srvimp_dt_start, srvimp_dt_stop, "
                                           "srvimp_s_filename) values ('2024-06-01T08:00:00', "
                                           "'2024-06-01T08:00:05', 'sales.txt')")));
    // One row is expected, so no other test may write to SrvImport of sess_a.
    QCOMPARE(rowsOf(writer, QStringLiteral("select srvimp_s_filename from sess_a.SrvImport")),
             QVariantList{QStringLiteral("sales.txt")});
    // The schema sess_b exists and has the table, so 42501 speaks of the privilege alone.
    QVERIFY(!writer.ExecStmt(QStringLiteral("select count(*) from sess_b.Stores")));
    QCOMPARE(writer.LastErrorCode(), QByteArray("42501"));
}

QTEST_GUILESS_MAIN(TstCPgSchema)
#include "tst_cpgschema.moc"
