// The description of the figure tables: the schema it creates is the one sessions already have,
// the marks it reads of a session, and which table a page statement reads under which filters.
#include "db/csqlitedb.h"
#include "query/cfiguretables.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace
{
// Builds one constraint in the map form that choice() later hands to CFigureTables::Choose. The
// same text goes in as Table and Stmt. With range false the values are alternatives, such as items
// 5 and 6; with range true the callers pass two bounds, such as the first and last day of a
// period.
QVariantMap filter(const QString &stmt, const QVariantList &values, bool range = false)
{
    return {{QStringLiteral("Table"), stmt},
            {QStringLiteral("Stmt"), stmt},
            {QStringLiteral("Data"), values},
            {QStringLiteral("Range"), range}};
}

// The same constraint with Not set, so the listed values are left out and whatever else there is
// passes. This matters for counting: leaving out item 5 can still let many items of one receipt
// through.
QVariantMap excluding(const QString &stmt, const QVariantList &values)
{
    QVariantMap c = filter(stmt, values);
    c.insert(QStringLiteral("Not"), true);
    return c;
}

// These texts serve both as grouping keys and as filter statements, so a test that groups and
// filters by the same column uses identical text for both.
const QString store = QStringLiteral("doc_id_strid");
const QString item = QStringLiteral("tas_id_itmid");
const QString day = QStringLiteral("doc_dt_date");
// SQLite counts weekdays from 0 for Sunday, so the filter value "1" used below means Monday.
const QString weekday = QStringLiteral("strftime('%w', doc_dt_date)");
// Takes the two leading characters of the time, so a time of 10:30 gives "10". Filters use this
// expression, while the key lists name the same thing with the plain word "hour".
const QString hour = QStringLiteral("substr(doc_dt_time, 1, 2)");

// A file that can't be opened gives an empty string, just like an empty file. schemaAsBefore()
// therefore checks both texts before it uses them; otherwise running nothing would count as
// success.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs a whole script of statements. SQLite stops at the first one that fails and the earlier ones
// stay in effect unless the script opened a transaction, so a false result can leave a half-built
// schema.
bool exec(sqlite3 *db, const QString &sql)
{
    char *message = nullptr;
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        qWarning("%s", message);
    // SQLite allocates the message, so it has to be released here; on success it is still null,
    // which sqlite3_free accepts.
    sqlite3_free(message);
    return ok;
}

// Every object of the schema with its SQL as SQLite keeps it, blanks and case aside.
QStringList schemaOf(sqlite3 *db)
{
    QStringList objects;
    sqlite3_stmt *stmt = nullptr;
    // Sorting by type and name makes two schemas comparable even if their objects were created in
    // a different order. Indexes that SQLite makes by itself have no SQL, hence the coalesce.
    sqlite3_prepare_v2(db, "select type, name, tbl_name, coalesce(sql, '') from sqlite_master order by 1, 2",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < 4; ++c)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
        // Only the SQL is normalised: "create table T (a int)" becomes "createtablet(aint)". Type
        // and name keep their case, which the search for "Fig" in schemaAsBefore() relies on.
        row[3] = row[3].toLower().remove(QRegularExpression(QStringLiteral("\\s")));
        objects << row.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    return objects;
}

// Returns the first column of the first row. The start value -1 survives a statement that doesn't
// compile or gives no row, so a broken query can't pass for a count of 0.
int countOf(sqlite3 *db, const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// Owns a private in-memory database for the length of a scope. The destructor closes it even when
// a failed QVERIFY or QCOMPARE returns early from the test.
struct Memory {
    Memory() { sqlite3_open(":memory:", &db); }
    ~Memory() { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table of rows first,
// and the slot of the same name without the ending then runs once per row, reading the row with
// QFETCH.
class tst_FigureTables : public QObject
{
    Q_OBJECT

private slots:
    void schemaAsBefore();
    void status_data();
    void status();
    void choice_data();
    void choice();
};

// Sessions made before the figure tables were described in code, or before their latest measures,
// have figure tables that lack columns: they read as outdated, and dropping them gives the schema
// of a new session, with the figures per item and receipt, per item and hour and per item and
// cashier added.
void tst_FigureTables::schemaAsBefore()
{
    const QString before = readFile(QStringLiteral(MARLEK_SCHEMA_BEFORE));
    const QString script = readFile(QStringLiteral(MARLEK_SCHEMA));
    QVERIFY(!before.isEmpty() && !script.isEmpty());
    // old stands for a session with the earlier figure tables, made for one created now. Both
    // start from the same base script, so differences between them come from the figure tables.
    Memory old, made;
    QVERIFY(exec(old.db, script) && exec(old.db, before));
    QVERIFY(exec(made.db, script) && exec(made.db, CFigureTables::CreateSql()));
    // Checks the starting point: tables and indexes starting with Fig are counted together. If the
    // older schema text changed or lost a statement, the comparisons below would no longer test
    // what they are meant to.
    QCOMPARE(schemaOf(old.db).filter(QRegularExpression(QStringLiteral("^(table|index)\\|Fig"))).size(), 17);
    // Tables just created must not read as outdated, or the marks of a new session would be thrown
    // away.
    QCOMPARE(countOf(made.db, CFigureTables::OutdatedSql()), 0);
    // Every table but the five per item alone, which the older session does not have.
    QCOMPARE(countOf(old.db, CFigureTables::OutdatedSql()), int(CFigureTables::Tables().size()) - 5);
    // Dropping has to remove the old tables completely, since a leftover one with missing columns
    // would show up as a difference in the comparison of the full schemas.
    QVERIFY(exec(old.db, CFigureTables::DropSql()) && exec(old.db, CFigureTables::CreateSql()));
    QCOMPARE(schemaOf(old.db), schemaOf(made.db));
    // Both scripts run a second time on a database that already has everything. They must succeed
    // and leave the schema unchanged, so creating the tables again on an existing session does no
    // harm.
    QVERIFY(exec(made.db, script) && exec(made.db, CFigureTables::CreateSql()));
    QCOMPARE(schemaOf(made.db), schemaOf(old.db));
}

// setup is SQL run on a fresh session, marks is the expected result joined by commas, and calendar
// tells whether the calendar is expected to cover the days that have figures.
void tst_FigureTables::status_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("calendar");
    // Figures exist for the 1st and the 3rd but not for the 2nd. The gap is deliberate: it shows
    // whether coverage is judged by the whole span of days or just by the days with figures.
    const QString days =
        QStringLiteral("insert into FigHours values ('2024-01-01', '10', 1, 0, 1, 1, 0, 1, 1, 0, 1, 1);"
                       "insert into FigHours values ('2024-01-03', '10', 1, 0, 1, 1, 0, 1, 1, 0, 1, 1);");
    // The calendar holds the 1st, 2nd and 3rd without a gap, which is the covering case; the rows
    // below delete one day from it.
    const QString calendar =
        QStringLiteral("insert into Calendar values (1, '2024-01-01', 2024, 'January', 1, 'Monday');"
                       "insert into Calendar values (2, '2024-01-02', 2024, 'January', 2, 'Tuesday');"
                       "insert into Calendar values (3, '2024-01-03', 2024, 'January', 3, 'Wednesday');");
    // Without the table of marks, reading the status must give no marks instead of failing.
    QTest::newRow("before the figures") << "drop table FigStatus;"
                                        << "" << false;
    QTest::newRow("no marks") << ""
                              << "" << false;
    QTest::newRow("all marks") << "insert into FigStatus values (1), (2), (3), (4), (5);"
                               << "1,2,3,4,5" << false;
    QTest::newRow("before the item's sums per cashier and per till")
        << "insert into FigStatus values (1), (2), (3), (4);"
        << "1,2,3,4" << false;
    QTest::newRow("before the figures per item and receipt") << "insert into FigStatus values (1), (2), (3);"
                                                             << "1,2,3" << false;
    // The marks 1 to 4 are there, but FigDocs is replaced by one with just two columns. One
    // outdated table is enough to make all the marks void.
    QTest::newRow("tables of an older program")
        << "insert into FigStatus values (1), (2), (3), (4); drop table "
           "FigDocs; create table FigDocs (fdc_id_docid integer "
           "primary key, fdc_n_qty real);"
        << "" << false;
    // Mark 1 is the base for the others: 2 and 3 without it read as no marks at all.
    QTest::newRow("later marks count only with the first") << "insert into FigStatus values (2), (3);"
                                                           << "" << false;
    // Marks need not be consecutive: 1 and 3 are both kept although 2 is missing.
    QTest::newRow("calendar covers") << "insert into FigStatus values (1), (3);" + days + calendar << "1,3"
                                     << true;
    // No figures exist for the 2nd, yet the calendar stops covering once that day is gone, because
    // it must have no gap between the first and last day with figures.
    QTest::newRow("calendar lacks a day") << "insert into FigStatus values (1);" + days + calendar +
                                                 "delete from Calendar where cld_id_datid = 2;"
                                          << "1" << false;
    // Here the calendar has no gap but ends on the 2nd, while the figures go on to the 3rd.
    QTest::newRow("figures outside the calendar") << "insert into FigStatus values (1);" + days + calendar +
                                                         "delete from Calendar where cld_id_datid = 3;"
                                                  << "1" << false;
}

void tst_FigureTables::status()
{
    QFETCH(QString, setup);
    QFETCH(QString, marks);
    QFETCH(bool, calendar);
    // Declared before the database object, so it is destroyed after it, and the directory is
    // removed once the object using the file is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.dat"));
    CSqliteDB db;
    QVERIFY(CSqliteDB::Create(path) && db.Open(path, QString(), false, false));
    QVERIFY(db.ExecStmt(readFile(QStringLiteral(MARLEK_SCHEMA))) && db.ExecStmt(CFigureTables::CreateSql()));
    // An empty setup is skipped, so the row without marks doesn't depend on how ExecStmt treats an
    // empty text.
    QVERIFY(setup.isEmpty() || db.ExecStmt(setup));
    const CFigureTables::Status status = CFigureTables::ReadStatus(db);
    // The marks are joined in the order they are iterated, so a row passes only if they come out
    // ascending, as in "1,2,3".
    QStringList read;
    for (int mark : status.marks)
        read << QString::number(mark);
    QCOMPARE(read.join(QLatin1Char(',')), marks);
    QCOMPARE(status.calendarCovers, calendar);
}

// marks is a string with one digit per mark, so "13" means marks 1 and 3. An empty table means the
// statement reads the lines themselves. page is the condition expected for reading day by day, and
// "true" means no such restriction.
void tst_FigureTables::choice_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("measures");
    QTest::addColumn<QVariantList>("filters");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("calendar");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("page");

    const QStringList none;
    const QStringList kpis{"docs", "rev", "lines", "retdocs"};
    const QStringList seven{"docs", "retdocs", "lines", "sales", "ret", "rev", "qty"};
    const QVariantList unfiltered;
    const QVariantList byStore{filter(store, {3})};
    const QVariantList oneItem{filter(item, {5})};
    const QVariantList twoItems{filter(item, {5, 6})};
    // There are two ways to list the days for reading day by day: from the figures or from the
    // calendar. The calendar is expected when it covers the days; if not, the days come from
    // FigHours.
    const QString everyDay = QStringLiteral("doc_dt_date in (select doc_dt_date from FigHours)");
    const QString calendarDay = QStringLiteral("doc_dt_date in (select cld_dt_date from Calendar)");

    QTest::newRow("no figures: the lines") << none << kpis << unfiltered << "" << false << ""
                                           << "true";
    // The same rule as when the marks are read: 2 and 3 count for nothing without 1.
    QTest::newRow("later marks alone: the lines") << none << kpis << unfiltered << "23" << false << ""
                                                  << "true";
    QTest::newRow("totals") << none << kpis << unfiltered << "123" << false << "FigHours"
                            << "true";
    QTest::newRow("per day") << QStringList{day} << kpis << unfiltered << "123" << false << "FigHours"
                             << "true";
    QTest::newRow("per receipt") << QStringList{"doc_id_docid", "doc_dt_time", store}
                                 << QStringList{"lines", "rev", "retlines"} << unfiltered << "123" << false
                                 << "FigDocs"
                                 << "true";
    QTest::newRow("per receipt under a store: day by day")
        << QStringList{"doc_id_docid"} << QStringList{"rev"} << byStore << "123" << true << "FigDocs"
        << calendarDay;
    // The table per receipt offers no receipt count, so asking for it falls back to the lines,
    // even though the key is the receipt.
    QTest::newRow("receipts are not counted per receipt")
        << QStringList{"doc_id_docid"} << QStringList{"docs"} << unfiltered << "123" << false << ""
        << "true";
    // Return lines are to be had from the figures when the receipt is a key, as in the row "per
    // receipt"; as a total they come from the lines.
    QTest::newRow("return lines only per receipt")
        << none << QStringList{"retlines"} << unfiltered << "123" << false << ""
        << "true";
    QTest::newRow("per item") << QStringList{item} << QStringList{"rev", "qty", "docs"} << unfiltered << "123"
                              << false << "FigItemDays"
                              << "true";
    // Two items are harmless here because the item is a key: each result row belongs to one item,
    // so no receipt is counted twice within a row.
    QTest::newRow("per item, two items filtered") << QStringList{item} << QStringList{"rev", "qty", "docs"}
                                                  << twoItems << "123" << false << "FigItemDays"
                                                  << "true";
    QTest::newRow("per store") << QStringList{store} << QStringList{"rev", "docs"} << unfiltered << "123"
                               << false << "FigStoreDays"
                               << "true";
    QTest::newRow("per store under a store, calendar whole")
        << QStringList{store} << QStringList{"rev", "docs"} << byStore << "123" << true << "FigStoreDays"
        << calendarDay;
    QTest::newRow("per store under a store, calendar short")
        << QStringList{store} << QStringList{"rev", "docs"} << byStore << "123" << false << "FigStoreDays"
        << everyDay;
    // A filter on the day already limits what is read, so no page condition is added although the
    // store filter alone would bring one. A period does the same in the next row.
    QTest::newRow("per store under a store and a day")
        << QStringList{store} << QStringList{"rev"}
        << QVariantList{filter(store, {3}), filter(day, {"2024-01-02"})} << "123" << true << "FigStoreDays"
        << "true";
    QTest::newRow("per store under a period")
        << QStringList{store} << QStringList{"rev"}
        << QVariantList{filter(store, {3}), filter(day, {"2024-01-01", "2024-01-31"}, true)} << "123" << true
        << "FigStoreDays"
        << "true";
    // A weekday is no limit of that kind, as its days are spread over the whole time, so this
    // stays day by day.
    QTest::newRow("per store under a weekday and a store: day by day")
        << QStringList{store} << QStringList{"rev"}
        << QVariantList{filter(weekday, {"1"}), filter(store, {3})} << "123" << true << "FigStoreDays"
        << calendarDay;
    QTest::newRow("per store under an item")
        << QStringList{store} << QStringList{"rev", "docs"} << oneItem << "123" << false << "FigStoreItems"
        << "true";
    // Mark 2 is absent, so FigStoreItems from the row before can't be used and FigItems takes its
    // place.
    QTest::newRow("per store under an item, per day only")
        << QStringList{store} << QStringList{"rev", "docs"} << oneItem << "13" << false << "FigItems"
        << "true";
    // Receipt counts don't add up over items: a receipt with items 5 and 6 has a row under each,
    // and the sum would be 2 for one receipt. The same goes for returned and sales receipts below.
    QTest::newRow("receipts per store under two items: the lines")
        << QStringList{store} << QStringList{"rev", "docs"} << twoItems << "123" << false << ""
        << "true";
    QTest::newRow("returned receipts per store under two items: the lines")
        << QStringList{store} << QStringList{"retdocs"} << twoItems << "123" << false << ""
        << "true";
    QTest::newRow("sales receipts per store under two items: the lines")
        << QStringList{store} << QStringList{"saledocs"} << twoItems << "123" << false << ""
        << "true";
    QTest::newRow("sales receipts and net quantity per store under an item")
        << QStringList{store} << QStringList{"saledocs", "netqty"} << oneItem << "123" << false
        << "FigStoreItems"
        << "true";
    // An item left out lets every other item through: as many items as there are.
    QTest::newRow("receipts per store without one item: the lines")
        << QStringList{store} << QStringList{"rev", "docs"} << QVariantList{excluding(item, {5})} << "123"
        << false << ""
        << "true";
    QTest::newRow("sales receipts per store without one item: the lines")
        << QStringList{store} << QStringList{"saledocs"} << QVariantList{excluding(item, {5})} << "123"
        << false << ""
        << "true";
    // Revenue does add up over items, so the figures can serve where the receipt counts above
    // could not.
    QTest::newRow("revenue per store without one item")
        << QStringList{store} << QStringList{"rev"} << QVariantList{excluding(item, {5})} << "123" << false
        << "FigStoreItems"
        << "true";
    QTest::newRow("per store without a store: day by day")
        << QStringList{store} << QStringList{"rev", "docs"} << QVariantList{excluding(store, {3})} << "123"
        << true << "FigStoreDays" << calendarDay;
    // FigHours would fit the keys, but the filter needs a column for the cashier, so the choice
    // must take the filters into account and not just the keys.
    QTest::newRow("heat map without a cashier: a table with cashiers")
        << QStringList{day, "hour"} << QStringList{"rev", "docs"}
        << QVariantList{excluding(QStringLiteral("doc_id_chsid"), {"7"})} << "123" << false << "FigReceipts"
        << "true";
    QTest::newRow("revenue per store under two items")
        << QStringList{store} << QStringList{"rev"} << twoItems << "123" << false << "FigStoreItems"
        << "true";
    QTest::newRow("per store and item under two items")
        << QStringList{store, item} << QStringList{"rev", "docs"} << twoItems << "123" << false
        << "FigStoreItems"
        << "true";
    QTest::newRow("per cashier") << QStringList{"doc_id_chsid", store} << seven << unfiltered << "123"
                                 << false << "FigStaff"
                                 << "true";
    QTest::newRow("per cashier, per day only")
        << QStringList{"doc_id_chsid", store} << seven << unfiltered << "13" << false << "FigStaffDays"
        << "true";
    // FigStaff serves the same kind of keys without a filter; as soon as a day is filtered, the
    // table per day is needed even with mark 2 present.
    QTest::newRow("per till under a day")
        << QStringList{"doc_s_wp", "doc_n_wpid", store} << seven << QVariantList{filter(day, {"2024-01-02"})}
        << "123" << false << "FigStaffDays"
        << "true";
    QTest::newRow("per cashier under an hour")
        << QStringList{"doc_id_chsid"} << seven << QVariantList{filter(hour, {"10"})} << "123" << false
        << "FigReceipts"
        << "true";
    QTest::newRow("heat map") << QStringList{day, "hour"} << QStringList{"rev", "docs"} << unfiltered << "123"
                              << false << "FigHours"
                              << "true";
    QTest::newRow("heat map under a store") << QStringList{day, "hour"} << QStringList{"rev", "docs"}
                                            << byStore << "123" << false << "FigStoreHours" << everyDay;
    // Mark 3 is absent, so FigStoreHours is out and FigReceipts is read instead; with the calendar
    // whole, the days come from there.
    QTest::newRow("heat map under a store without its table")
        << QStringList{day, "hour"} << QStringList{"rev", "docs"} << byStore << "12" << true << "FigReceipts"
        << calendarDay;
    // With marks 1 to 3 no table has both item and hour, so even plain revenue comes from the
    // lines. Mark 4 changes that in the rows below.
    QTest::newRow("heat map under an item")
        << QStringList{day, "hour"} << QStringList{"rev"} << oneItem << "123" << false << ""
        << "true";
    // The receipt-level figures of a single item: from its rows per receipt, never per item and day.
    const QStringList receiptList{"doc_id_docid", day, "doc_dt_time", store, "doc_s_wp", "doc_id_chsid"};
    const QStringList staffFigures{"rev", "docs", "ret", "retdocs", "sales"};
    QTest::newRow("heat map under an item alone") << QStringList{day, "hour"} << QStringList{"rev", "docs"}
                                                  << oneItem << "1234" << false << "FigItemHours"
                                                  << "true";
    QTest::newRow("heat map per item under two items")
        << QStringList{item, day, "hour"} << QStringList{"rev", "docs"} << twoItems << "1234" << false
        << "FigItemHours"
        << "true";
    QTest::newRow("revenue by hour under two items")
        << QStringList{"hour"} << QStringList{"rev"} << twoItems << "1234" << false << "FigItemHours"
        << "true";
    QTest::newRow("heat map under an item and a weekday")
        << QStringList{day, "hour"} << QStringList{"rev", "docs"}
        << QVariantList{filter(item, {5}), filter(weekday, {"1"})} << "1234" << false << "FigItemHours"
        << "true";
    QTest::newRow("heat map under two items: the lines")
        << QStringList{day, "hour"} << QStringList{"rev", "docs"} << twoItems << "1234" << false << ""
        << "true";
    // FigItemHours can't answer a store filter, so the rows per item and receipt are summed. The
    // item narrows them, and no page condition is expected although a store is filtered.
    QTest::newRow("heat map under an item and a store")
        << QStringList{day, "hour"} << QStringList{"rev", "docs"}
        << QVariantList{filter(store, {3}), filter(item, {5})} << "1234" << true << "FigItemDocs"
        << "true";
    QTest::newRow("per cashier under an item") << QStringList{"doc_id_chsid", store} << staffFigures
                                               << oneItem << "12345" << false << "FigItemCashiers"
                                               << "true";
    // Without mark 5 the sums per cashier are not available, and the table that has cashiers and
    // tills together is summed instead.
    QTest::newRow("per cashier under an item, sums per cashier not yet made")
        << QStringList{"doc_id_chsid", store} << staffFigures << oneItem << "1234" << false << "FigItemStaff"
        << "true";
    QTest::newRow("per till under an item") << QStringList{"doc_s_wp", "doc_n_wpid", store} << staffFigures
                                            << oneItem << "12345" << false << "FigItemTills"
                                            << "true";
    // Even with mark 5 neither the sums per cashier nor those per till can split by both, so the
    // combined table is needed.
    QTest::newRow("per till and cashier under an item")
        << QStringList{"doc_s_wp", "doc_id_chsid", store} << staffFigures << oneItem << "12345" << false
        << "FigItemStaff"
        << "true";
    QTest::newRow("per cashier and item under two items")
        << QStringList{"doc_id_chsid", store, item} << staffFigures << twoItems << "12345" << false
        << "FigItemCashiers"
        << "true";
    // The receipt counts among staffFigures rule this out, as one receipt may hold both items.
    // With the item as a key, as in the row before, it works.
    QTest::newRow("per cashier under two items: the lines")
        << QStringList{"doc_id_chsid", store} << staffFigures << twoItems << "12345" << false << ""
        << "true";
    QTest::newRow("per cashier under an item and an hour")
        << QStringList{"doc_id_chsid", store} << staffFigures
        << QVariantList{filter(item, {5}), filter(hour, {"10"})} << "1234" << false << "FigItemDocs"
        << "true";
    QTest::newRow("per till and item under two items")
        << QStringList{"doc_s_wp", "doc_n_wpid", store, item} << staffFigures << twoItems << "1234" << false
        << "FigItemStaff"
        << "true";
    // FigItemStaff serves this without the period; filtering by day takes the rows per receipt.
    QTest::newRow("per till under an item and a period")
        << QStringList{"doc_s_wp", "doc_n_wpid", store} << staffFigures
        << QVariantList{filter(item, {5}), filter(day, {"2024-01-01", "2024-01-31"}, true)} << "1234" << false
        << "FigItemDocs"
        << "true";
    // seven asks for lines and qty on top of staffFigures. One measure that can't be had is enough
    // to send the whole statement to the lines.
    QTest::newRow("per cashier under an item, quantity: the lines")
        << QStringList{"doc_id_chsid", store} << seven << oneItem << "1234" << false << ""
        << "true";
    QTest::newRow("receipts under an item") << receiptList << QStringList{"lines", "rev", "retlines"}
                                            << oneItem << "1234" << false << "FigItemDocs"
                                            << "true";
    QTest::newRow("receipts under an item and an hour")
        << receiptList << QStringList{"lines", "rev", "retlines"}
        << QVariantList{filter(item, {5}), filter(hour, {"10"})} << "1234" << false << "FigItemDocs"
        << "true";
    QTest::newRow("receipts under two items: the lines")
        << receiptList << QStringList{"lines", "rev", "retlines"} << twoItems << "1234" << false << ""
        << "true";
    // Mark 4 is present, but without a key the smaller question is still answered per item and day
    // and not from the rows per receipt.
    QTest::newRow("key figures under an item, per item and day")
        << none << kpis << oneItem << "1234" << false << "FigItemDays"
        << "true";
    // The full time is a key that works along with the receipt, as in "per receipt"; alone it
    // finds no table, since the figures by hour don't keep minutes.
    QTest::newRow("the whole time") << QStringList{"doc_dt_time"} << QStringList{"rev"} << unfiltered << "123"
                                    << false << ""
                                    << "true";
    QTest::newRow("a column no figure has")
        << QStringList{"tas_n_price"} << QStringList{"rev"} << unfiltered << "123" << false << ""
        << "true";
}

void tst_FigureTables::choice()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, measures);
    QFETCH(QVariantList, filters);
    QFETCH(QString, marks);
    QFETCH(bool, calendar);
    QFETCH(QString, table);
    QFETCH(QString, page);
    CFigureTables::Status status;
    // One digit becomes one mark, so "123" gives 1, 2 and 3. A mark of 10 or more could not be
    // written this way.
    for (const QChar &mark : marks)
        status.marks << mark.digitValue();
    status.calendarCovers = calendar;
    CConstraintStack::ConstraintList constraints;
    // The test table carries the constraints as plain variants; they are turned back into maps
    // here.
    for (const QVariant &f : filters)
        constraints << f.toMap();
    const CFigureTables::Source chosen = CFigureTables::Choose(keys, measures, constraints, status, false);
    QCOMPARE(chosen.table, table);
    QCOMPARE(chosen.page, page);
    // Whichever table is chosen, it must supply an expression for every measure asked for,
    // including when the lines are read.
    for (const QString &m : measures)
        QVERIFY2(!chosen.measures.value(m).isEmpty(), qPrintable(m));
    // The table name and the source text must agree; with no table chosen, the source has to be
    // Transactions.
    QVERIFY(chosen.from.contains(table.isEmpty() ? QStringLiteral("Transactions") : table));
    // Rows per item and receipt are read as they are only by a statement per receipt.
    if (table == QLatin1String("FigItemDocs"))
        QCOMPARE(chosen.perReceipt, keys.contains(QStringLiteral("doc_id_docid")));
    // Asked for the lines, the lines it is.
    QCOMPARE(CFigureTables::Choose(keys, measures, constraints, status, true).table, QString());
}

// Runs the tests with a core application and no GUI. The moc file is included after it because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_FigureTables)
#include "tst_figuretables.moc"
