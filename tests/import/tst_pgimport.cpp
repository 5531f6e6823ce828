// The import into a shared session's schema on a server against the import into a session's own
// database: the same generated reports give the same tables row for row, in one batch, month by
// month and imported twice; the importers' lock, the schema's versions, the writer role, the
// announcement at commit and a cancel.
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgimportlock.h"
#include "db/pg/cpgschema.h"
#include "import/cimportrun.h"
#include "import/cmarleksource.h"
#include "import/cpgrawsink.h"
#include "import/crecordbatch.h"
#include "import/creportreader.h"
#include "session/cserversession.h"
#include "session/csessionsummary.h"
#include "session/cyvcache.h"
#include "tests/db/pg/pgtestrows.h"
#include "tests/import/reportfixture.h"
#include "tests/support/ctestpgcluster.h"
#include "tools/sample/csamplegenerator.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <libpq-fe.h>

namespace
{
// The login that sharedSession() grants the writer role in each schema it migrates, and the one
// its sessions connect as by default. initTestCase() creates the role, so the name must stay a
// plain SQL identifier.
const char Importer[] = "importer";
// The clock of each import, which the two runs cannot share.
const QStringList ClockColumns{QStringLiteral("str_dt_incdate"), QStringLiteral("chs_dt_incdate"),
                               QStringLiteral("doc_dt_incdate"), QStringLiteral("itm_dt_incdate"),
                               QStringLiteral("tas_dt_incdate"), QStringLiteral("srvimp_dt_start"),
                               QStringLiteral("srvimp_dt_stop")};

// Callback for CImportRun::Run that ignores both strings and answers true to every call, so no
// test's outcome depends on what Run passes to it.
bool counted(const QString &, const QString &)
{
    return true;
}

// Imports a folder into a local or a shared session alike; what the session's folder holds decides
// where the rows go. The options are copied so that pacing can be switched off whatever the caller
// passed, and each call gets its own CMarlekSource, so no source state carries over from one
// import to the next.
CImportSummary importInto(const QString &session, const QString &folder,
                          const CImportOptions &options = CImportOptions())
{
    CImportOptions unpaced = options;
    unpaced.paced = false;
    CMarlekSource source(unpaced);
    return CImportRun::Run(source, session, QString(), folder, &counted);
}

QString summaryText(const CImportSummary &summary)
{
    return summary.text().join(QLatin1Char('\n'));
}
} // namespace

// Runs the real import against a throwaway PostgreSQL cluster. The cluster, the admin connection
// and the generated samples are made once in initTestCase() and shared by the tests, while each
// test or data row works in schemas of its own name, so what one commits does not show up in
// another's counts. A new test needs a schema name not yet used here.
class TstPgImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsLocalSession_data();
    void sameAsLocalSession();
    void secondImporterWaitsThenIsTold();
    void olderSchemaMigratedNewerRefused();
    void loginWithoutWriterRole();
    void cancelKeepsNothing();
    void freeDiskOnlyForTemporaryFiles();
    void rawTextsAsSqliteStoresThem_data();
    void rawTextsAsSqliteStoresThem();
    void droppedFileKeepsTheNumbering();

private:
    QString sharedSession(const QString &schema, const QString &login = QLatin1String(Importer));
    QString localSession();
    QString folderOf(const QString &name, const QStringList &files);
    void compareTables(const QString &local, const QString &schema);

    // Declared before the admin connection because members are destroyed in reverse order: the
    // connection object goes first, then the cluster it talks to.
    CTestPgCluster cluster;
    CPgDB admin;
    QTemporaryDir dir;
    QString samples;
    // Bare file names within the samples folder, not paths; folderOf() puts the folder in front
    // when it copies them.
    QStringList january, february;
};

// A check that fails here makes Qt Test skip the test functions, so they can rely on the cluster,
// both logins and a non-empty list of files for each month.
void TstPgImport::initTestCase()
{
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    QVERIFY(admin.Open(cluster.Conninfo()));
    // Both logins can connect, but sharedSession() grants the writer role to the importer alone,
    // which leaves the stranger as the login that must be refused. The password goes in as a
    // quoted literal because PostgreSQL takes no bound parameters in "create role".
    for (const QString &login : {QString::fromLatin1(Importer), QStringLiteral("stranger")}) {
        const QString password = CTestPgCluster::NewPassword();
        QVERIFY(admin.ExecStmt(
            QStringLiteral("create role %1 login password %2").arg(login, admin.QuoteLiteral(password))));
        QVERIFY(cluster.AddPassword(login, password));
    }
    // Four stores, the first far above the rest, over January and the first half of February: the
    // last month is cut by the data's last day.
    samples = dir.filePath(QStringLiteral("samples"));
    QVERIFY(QDir().mkpath(samples));
    QString error;
    // 45 days are the 31 of January and the first 14 of February, for 4 stores.
    QVERIFY2(CSampleGenerator(11, 4).writeDirectory(samples, 45, &error) > 0, qPrintable(error));
    // A name containing "_202401" counts as January and any other name as February, so a longer
    // sample would put March among February's files. The check below catches a change of the
    // naming that leaves one of the lists empty.
    for (const QString &name : QDir(samples).entryList(QDir::Files, QDir::Name))
        (name.contains(QStringLiteral("_202401")) ? january : february) << name;
    QVERIFY(!january.isEmpty() && !february.isEmpty());
}

// Builds both halves of a shared session: the schema on the server, migrated and granted through
// the admin connection, and a local folder whose cache.dat holds just the description of that
// server. The login decides who connects, not who is granted, so passing "stranger" gives a
// session whose login lacks the writer role. Returns the folder's path, or an empty string if any
// step failed, which callers must check.
QString TstPgImport::sharedSession(const QString &schema, const QString &login)
{
    CPgSchema pg(&admin, schema);
    if (!pg.Migrate() || !pg.GrantWriter(QString::fromLatin1(Importer)))
        return QString();
    const QString session = dir.filePath(schema);
    CSqliteDB db;
    CServerSession server;
    server.primary = cluster.Conninfo(login);
    server.schema = schema;
    QString error;
    // The order matters: the folder must exist before the file, the file before it is opened, and
    // the open database before the description is written. The chain stops at the first step that
    // fails.
    if (!QDir().mkpath(session) || !CSqliteDB::Create(session + QStringLiteral("/cache.dat")) ||
        !db.Open(session + QStringLiteral("/cache.dat"), QString(), false, false) ||
        !server.Write(db, &error))
        return QString();
    return session;
}

// Makes an empty folder and no database. The static counter gives each call a new one, local1,
// local2 and so on, so every data row starts from a session without earlier imports.
QString TstPgImport::localSession()
{
    static int made = 0;
    const QString session = dir.filePath(QStringLiteral("local%1").arg(++made));
    return QDir().mkpath(session) ? session : QString();
}

// Copies the named samples into a folder of their own. QFile::copy does not overwrite, so calling
// this again with the same name and files leaves the folder as it was and returns the same path;
// the tests use that to import the same reports a second time.
QString TstPgImport::folderOf(const QString &name, const QStringList &files)
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    for (const QString &file : files)
        QFile::copy(samples + QLatin1Char('/') + file, folder + QLatin1Char('/') + file);
    return folder;
}

// Every table of the local session, sorted by all of its columns, the import's clock left out.
void TstPgImport::compareTables(const QString &local, const QString &schema)
{
    // A failed check returns from this helper alone: the test is marked as failed, but the calling
    // loop goes on with its next step.
    CSqliteDB lite;
    QVERIFY(lite.Open(local + QStringLiteral("/cache.dat"), QString(), false, false));
    CPgDB pg;
    QVERIFY(pg.Open(cluster.Conninfo()));
    // With the schema on the search path, the same unqualified select text runs on both databases.
    QVERIFY(pg.ExecStmt(QStringLiteral("set search_path = ") + schema));
    QVariantList tables;
    // The local database supplies the list of tables, so a table that exists on the server alone
    // is not compared. Names starting with "sqlite" are SQLite's own bookkeeping.
    QVERIFY(lite.ExecStmt(QStringLiteral("select name from sqlite_master where type = 'table' and name not "
                                         "like 'sqlite%' order by name"),
                          &tables));
    // Without a lower bound, an empty or nearly empty list would let the loop below pass having
    // compared nothing.
    QVERIFY(tables.size() >= 20);
    for (const QVariant &table : tables) {
        QVariantList info;
        QVERIFY(lite.ExecStmt(
            QStringLiteral("select name from pragma_table_info('%1')").arg(table.toString()), &info));
        QStringList columns, order;
        // The sort names each compared column so that the order does not depend on how either
        // database stores its rows. "nulls first" has to be explicit: in an ascending sort SQLite
        // puts NULL first by default and PostgreSQL puts it last, so equal tables would otherwise
        // come out in different orders.
        for (const QVariant &column : info)
            if (!ClockColumns.contains(column.toString())) {
                columns << column.toString();
                order << column.toString() + QStringLiteral(" nulls first");
            }
        const QString select =
            QStringLiteral("select %1 from %2 order by %3")
                .arg(columns.join(QLatin1String(", ")), table.toString(), order.join(QLatin1String(", ")));
        QVariantList expected;
        QVERIFY(lite.ExecStmt(select, &expected));
        // rowsDiffer() gives an empty text when the rows agree, otherwise the text that goes into
        // the failure message after the table's name.
        const QString differs = rowsDiffer(rowsOf(pg, select), expected, 1e-9);
        QVERIFY2(differs.isEmpty(), qPrintable(table.toString() + QStringLiteral(": ") + differs));
    }
}

// Each row has its own schema, whose name also prefixes its report folders, so the rows share
// neither server tables nor files. The batch names "jan", "feb" and "all" are matched in the
// test's loop; an unknown name would be taken for "all".
void TstPgImport::sameAsLocalSession_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QStringList>("batches");
    QTest::newRow("one batch") << "sess_whole" << QStringList{QStringLiteral("all")};
    QTest::newRow("month by month") << "sess_months"
                                    << QStringList{QStringLiteral("jan"), QStringLiteral("feb")};
    // The second pass has b = 1 and the same batch name as the first, so the test expects no new
    // receipts from it. In "month by month" the second name differs from the first, and new
    // receipts are expected both times.
    QTest::newRow("imported twice") << "sess_twice"
                                    << QStringList{QStringLiteral("all"), QStringLiteral("all")};
}

// The batches of reports go into a local session and into a schema; after each, the tables and
// what the summaries tell agree. A receipt opened in January's reports and closed in February's
// is left out of both, for the opening of another import.
void TstPgImport::sameAsLocalSession()
{
    QFETCH(QString, schema);
    QFETCH(QStringList, batches);
    const QString shared = sharedSession(schema);
    QVERIFY(!shared.isEmpty());
    const QString local = localSession();
    // Receipt 77001 is cut across two files: its opening goes to the January folder, its item and
    // closing to the February one. All three lines carry the date 31.01.2024, so it is the files
    // that divide the receipt, not the day.
    fixture::Line opening = fixture::open(900001, 77001);
    fixture::Line line = fixture::item(900002, 77001, QStringLiteral("100"));
    fixture::Line closing = fixture::close(900003, 77001);
    for (fixture::Line *l : {&opening, &line, &closing})
        l->date = QStringLiteral("31.01.2024");
    const QString jan = folderOf(schema + QStringLiteral("_jan"), january);
    const QString feb = folderOf(schema + QStringLiteral("_feb"), february);
    QVERIFY(fixture::writeReport(jan + QStringLiteral("/split_a.txt"), {opening.text()}));
    QVERIFY(fixture::writeReport(feb + QStringLiteral("/split_b.txt"), {line.text(), closing.text()}));
    // Built from the lists of sample names, so the split receipt's two files are not in it; they
    // take part in "month by month" alone.
    const QString all = folderOf(schema + QStringLiteral("_all"), january + february);

    // The listener must be registered before the first import, since PostgreSQL delivers a
    // notification to sessions already listening when it is sent. The channel is the schema's name
    // with "_import", for instance sess_whole_import.
    CPgDB listener;
    QVERIFY(listener.Open(cluster.Conninfo()));
    QVERIFY(listener.ExecStmt(QStringLiteral("listen %1_import").arg(schema)));
    for (int b = 0; b < batches.size(); ++b) {
        const QString &batch = batches.at(b);
        const QString folder = batch == QLatin1String("jan")   ? jan
                               : batch == QLatin1String("feb") ? feb
                                                               : all;
        // Both sessions read the very same folder, so a difference in the counts or tables below
        // comes from where the import writes and not from its input.
        const CImportSummary mine = importInto(local, folder);
        const CImportSummary theirs = importInto(shared, folder);
        QVERIFY2(mine.kept(), qPrintable(summaryText(mine)));
        QVERIFY2(theirs.kept(), qPrintable(summaryText(theirs)));
        QCOMPARE(theirs.loaded, mine.loaded);
        QCOMPARE(theirs.receipts, mine.receipts);
        QCOMPARE(theirs.lines, mine.lines);
        QCOMPARE(theirs.leftOut, mine.leftOut);
        QCOMPARE(theirs.farDated, mine.farDated);
        compareTables(local, schema);
        // February's files bring the item and closing of receipt 77001 without its opening, so at
        // least one entry must be counted as left out for that reason.
        if (batch == QLatin1String("feb"))
            QVERIFY(mine.leftOut[int(LeftOut::Opening)] >= 1);
        // The second time, everything is in the session already.
        QCOMPARE(mine.receipts > 0, b == 0 || batch != batches.first());
        // Heard by a listener once the import committed, with the newest import's number.
        const QVariantList newest =
            rowsOf(admin, QStringLiteral("select max(srvimp_id_impid) from %1.SrvImport").arg(schema));
        QString payload;
        // A statement's round trip reads what the server has sent in between.
        const auto heard = [&listener, &payload] {
            // Once a payload has arrived it is kept and nothing more is read. PQnotifies returns
            // null when no notification is queued; the payload then stays empty and the next try
            // asks again. The notification is the caller's to release, and PQfreemem accepts null.
            if (payload.isEmpty() && listener.ExecStmt(QStringLiteral("select 1"))) {
                PGnotify *notice = PQnotifies(listener.GetHandle());
                payload = notice ? QString::fromUtf8(notice->extra) : QString();
                PQfreemem(notice);
            }
            return !payload.isEmpty();
        };
        // QTRY_VERIFY calls heard() repeatedly until it is true or the timeout runs out, as the
        // notification may arrive some time after the import has returned.
        QTRY_VERIFY(heard());
        QCOMPARE(payload, newest.value(0).toString());
    }
    // The session list's figures, which the import counter's update reads, come from the server.
    QMap<int, QVariant> mine, theirs;
    QVERIFY(CSessionSummary::update(local, QString(), &mine));
    QVERIFY(CSessionSummary::update(shared, QString(), &theirs));
    for (int field :
         {CYvCache::InfoFirstDay, CYvCache::InfoLastDay, CYvCache::InfoReceipts, CYvCache::InfoStores})
        QCOMPARE(theirs.value(field), mine.value(field));
    // The time of the last import differs between the two runs, so it is checked for being present
    // and not for being equal.
    QVERIFY(!theirs.value(CYvCache::InfoLastImport).toString().isEmpty());
}

// The lock is held on a separate connection that logs in as the importer, so the import meets a
// genuine competitor. It must first report that it waits, then give up and name the holder, and
// succeed once the lock is free.
void TstPgImport::secondImporterWaitsThenIsTold()
{
    const QString shared = sharedSession(QStringLiteral("sess_busy"));
    QVERIFY(!shared.isEmpty());
    CPgDB other;
    // The application name is appended to the connection string because the refusal is expected to
    // quote it after the login.
    QVERIFY(other.Open(cluster.Conninfo(QLatin1String(Importer)) +
                       QStringLiteral(" application_name='Marlek import'")));
    CPgImportLock held(&other, QStringLiteral("sess_busy"));
    QVERIFY(held.Acquire(0));
    QVERIFY(other.ExecStmt(QStringLiteral("begin; select 1")));
    CImportOptions options;
    options.paced = false;
    // Bounds the wait to 300 ms, since the holder does not let go while this import runs and a
    // long wait would only slow the test.
    options.serverLockWaitMs = 300;
    CMarlekSource source(options);
    QSignalSpy progress(&source, &CSource::ImportStateChanged);
    const CImportSummary refused =
        CImportRun::Run(source, shared, QString(), folderOf(QStringLiteral("busy"), january), &counted);
    QCOMPARE(refused.outcome, CImportSummary::ServerRefused);
    QVERIFY2(refused.reason.contains(QStringLiteral("The login importer (Marlek import")),
             qPrintable(refused.reason));
    QVERIFY2(refused.reason.contains(QStringLiteral("is importing into this session on the server since 20")),
             qPrintable(refused.reason));
    QVERIFY2(refused.reason.endsWith(QStringLiteral("try again when it has finished.")),
             qPrintable(refused.reason));
    bool waited = false;
    // The text is the signal's second argument. One matching message among all those recorded is
    // enough.
    for (const QList<QVariant> &signal : progress)
        waited =
            waited || signal.value(1).toString().startsWith(QStringLiteral("Waiting for another import"));
    QVERIFY(waited);
    QVERIFY(other.ExecStmt(QStringLiteral("commit")));
    held.Release();
    // The folder is the one from the refused attempt, so this also shows that the refusal did not
    // keep the session from importing those reports later.
    QVERIFY(importInto(shared, folderOf(QStringLiteral("busy"), january)).kept());
}

// Two schemas with opposite outcomes: one left at version 1, which the import itself must bring up
// to the current version, and one marked as a version above the current, which it must refuse
// without recording an import.
void TstPgImport::olderSchemaMigratedNewerRefused()
{
    CPgSchema older(&admin, QStringLiteral("sess_old"));
    QVERIFY(older.Migrate(1));
    const QString shared = sharedSession(QStringLiteral("sess_new"));
    QVERIFY(!shared.isEmpty());
    // The older one's session: the same description, another schema.
    QVERIFY(older.GrantWriter(QString::fromLatin1(Importer)));
    // The session is put together by hand because sharedSession() would migrate the schema to the
    // current version and leave nothing for the import to do.
    const QString oldSession = dir.filePath(QStringLiteral("sess_old"));
    {
        // The block destroys the database object before the import opens the same cache.dat.
        CSqliteDB db;
        CServerSession server;
        server.primary = cluster.Conninfo(QLatin1String(Importer));
        server.schema = QStringLiteral("sess_old");
        QString error;
        QVERIFY(QDir().mkpath(oldSession) && CSqliteDB::Create(oldSession + QStringLiteral("/cache.dat")) &&
                db.Open(oldSession + QStringLiteral("/cache.dat"), QString(), false, false) &&
                server.Write(db, &error));
    }
    const QString folder = folderOf(QStringLiteral("versions"), february);
    const CImportSummary migrated = importInto(oldSession, folder);
    QVERIFY2(migrated.kept(), qPrintable(summaryText(migrated)));
    QCOMPARE(older.Version(), CPgSchema::CurrentVersion());

    // One above whatever the current version is, so the test keeps its meaning when the schema
    // gains a version. Just the number is changed; the tables stay as the current version made
    // them.
    const int newer = CPgSchema::CurrentVersion() + 1;
    QVERIFY(admin.ExecStmt(QStringLiteral("update sess_new.schema_version set version = %1").arg(newer)));
    const CImportSummary refused = importInto(shared, folder);
    QCOMPARE(refused.outcome, CImportSummary::ServerRefused);
    QVERIFY2(
        refused.reason.contains(QStringLiteral("is version %1, newer than this program knows (version %2)")
                                    .arg(newer)
                                    .arg(CPgSchema::CurrentVersion())),
        qPrintable(refused.reason));
    QCOMPARE(rowsOf(admin, QStringLiteral("select count(*) as n_n_rows from sess_new.SrvImport")),
             QVariantList{0.0});
}

// The schema is complete and the login is valid, but the writer role went to the importer. The
// refusal must spell out the grant that is missing, with the role named after the schema, and the
// same reason must appear in the summary's text.
void TstPgImport::loginWithoutWriterRole()
{
    const QString shared = sharedSession(QStringLiteral("sess_closed"), QStringLiteral("stranger"));
    QVERIFY(!shared.isEmpty());
    const CImportSummary refused = importInto(shared, folderOf(QStringLiteral("closed"), february));
    QCOMPARE(refused.outcome, CImportSummary::ServerRefused);
    QVERIFY2(refused.reason.contains(QStringLiteral("grant sess_closed_writer to stranger")),
             qPrintable(refused.reason));
    QVERIFY(summaryText(refused).contains(refused.reason));
}

// A cancel while the steps run rolls back what the import wrote, the raw rows included.
void TstPgImport::cancelKeepsNothing()
{
    const QString shared = sharedSession(QStringLiteral("sess_cancel"));
    QVERIFY(!shared.isEmpty());
    CImportOptions options;
    options.paced = false;
    CMarlekSource source(options);
    // The cancel comes from within the import's own progress signal, when a message ending in
    // "(5/6)" is sent, so it falls at a known step and not at a moment set by a timer.
    connect(&source, &CSource::ImportStateChanged, &source, [&source](int, const QString &text) {
        if (text.endsWith(QStringLiteral("(5/6)")))
            source.Cancel();
    });
    const CImportSummary cancelled =
        CImportRun::Run(source, shared, QString(), folderOf(QStringLiteral("cancel"), january), &counted);
    QCOMPARE(cancelled.outcome, CImportSummary::Cancelled);
    // Counts cannot be negative, so a sum of 0 proves that each of the three tables is empty.
    QCOMPARE(rowsOf(admin,
                    QStringLiteral("select (select count(*) from sess_cancel.Documents) + (select count(*) "
                                   "from sess_cancel.Stores) + (select count(*) from sess_cancel.SrvImport) "
                                   "as n_n_rows")),
             QVariantList{0.0});
    // The same reports go into the same session afterwards, which would fail if the cancelled run
    // still held the importers' lock.
    QVERIFY(importInto(shared, folderOf(QStringLiteral("cancel"), january)).kept());
}

// A shared session's database does not grow: 100 MB free is too little for a local session's import
// (its database and the temporary files, about 128 MB and twice the reports), enough for it.
void TstPgImport::freeDiskOnlyForTemporaryFiles()
{
    const QString shared = sharedSession(QStringLiteral("sess_space"));
    QVERIFY(!shared.isEmpty());
    const QString local = localSession();
    const QString folder = folderOf(QStringLiteral("space"), january);
    // 100 << 20 is 104857600 bytes. The variable stands in for the disk's real free space, so the
    // result does not depend on the machine.
    qputenv("MARLEK_TEST_FREE_BYTES", QByteArray::number(100 << 20));
    CImportSummary own, theirs;
    const bool localRoom = CImportRun::HasRoom(local, folder, own, QString());
    const bool sharedRoom = CImportRun::HasRoom(shared, folder, theirs, QString());
    // Removed before the checks, because a failing check leaves the function at once and the
    // variable would stay set for the tests that follow.
    qunsetenv("MARLEK_TEST_FREE_BYTES");
    QVERIFY(!localRoom);
    QCOMPARE(own.outcome, CImportSummary::NoSpace);
    QVERIFY2(sharedRoom, qPrintable(theirs.reason));
}

// The raw table on the server holds what SQLite's integer and real columns make of a text, and
// what its cast to real reads: NULL stands for a text that stays text there.
void TstPgImport::rawTextsAsSqliteStoresThem_data()
{
    // "\\N" is the text \N, PostgreSQL's default mark for NULL in COPY's text format. The integer
    // and real columns follow SQLite's column affinity, which converts a text only if all of it is
    // a number; the cast takes the leading number instead, or 0 if there is none. So "15kg" gives
    // NULL, NULL and 15.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("integer");
    QTest::addColumn<QByteArray>("real");
    QTest::addColumn<QByteArray>("cast");
    QTest::newRow("integer") << QByteArray("12") << QByteArray("12") << QByteArray("12") << QByteArray("12");
    QTest::newRow("signed") << QByteArray("+7") << QByteArray("7") << QByteArray("7") << QByteArray("7");
    // A real with no fraction becomes an integer in an integer column, so "12.0" gives 12 and, in
    // the next row, "1e3" gives 1000, while "-3.5" has no integer form.
    QTest::newRow("whole real") << QByteArray("12.0") << QByteArray("12") << QByteArray("12")
                                << QByteArray("12");
    QTest::newRow("exponent") << QByteArray("1e3") << QByteArray("1000") << QByteArray("1000")
                              << QByteArray("1000");
    QTest::newRow("fraction") << QByteArray("-3.5") << QByteArray("\\N") << QByteArray("-3.5")
                              << QByteArray("-3.5");
    QTest::newRow("point first") << QByteArray(".5") << QByteArray("\\N") << QByteArray("0.5")
                                 << QByteArray("0.5");
    QTest::newRow("empty") << QByteArray() << QByteArray("\\N") << QByteArray("\\N") << QByteArray("0");
    QTest::newRow("text") << QByteArray("abc") << QByteArray("\\N") << QByteArray("\\N") << QByteArray("0");
    QTest::newRow("number first") << QByteArray("15kg") << QByteArray("\\N") << QByteArray("\\N")
                                  << QByteArray("15");
    // Twenty nines exceed the largest 64-bit integer, 9223372036854775807, so no integer remains,
    // and as a double the value rounds to 1e+20.
    QTest::newRow("too large") << QByteArray("99999999999999999999") << QByteArray("\\N")
                               << QByteArray("1e+20") << QByteArray("1e+20");
}

void TstPgImport::rawTextsAsSqliteStoresThem()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, integer);
    QFETCH(QByteArray, real);
    QFETCH(QByteArray, cast);
    QCOMPARE(CPgRawSink::IntegerText(text.constData(), text.size()), integer);
    QCOMPARE(CPgRawSink::RealText(text.constData(), text.size()), real);
    QCOMPARE(CPgRawSink::CastRealText(text.constData(), text.size()), cast);
}

// A file that fails to load takes its rows and its number with it: the next file kept is the
// import's first.
void TstPgImport::droppedFileKeepsTheNumbering()
{
    const QString path = dir.filePath(QStringLiteral("numbered.txt"));
    QVERIFY(fixture::writeReport(path, fixture::receipt(1, 1, 2)));
    CReportReader reader;
    QVERIFY(reader.open(path));
    CRecordBatch batch;
    batch.read(reader, 0);
    QVector<int> records;
    // Keeps the record indices of the chunks that are data and parsed as a full record; these are
    // what the sink's Add() takes. The receipt with two items yields four: an opening, two items
    // and a closing.
    for (int i = 0; i < batch.count(); ++i)
        if (batch.chunk(i).kind == CRecordBatch::Data && batch.chunk(i).parsed == CExportRecord::Record)
            records << batch.chunk(i).record;
    QCOMPARE(records.size(), 4);
    CPgDB db;
    QVERIFY(db.Open(cluster.Conninfo()));
    // The raw table is made inside a transaction that the test never commits, and the query at the
    // end runs on the same connection, which is the one that can see its rows.
    QVERIFY(db.ExecStmt(QStringLiteral("begin; ") + CPgRawSink::CreateSql()));
    CPgRawSink sink(db);
    // The first file adds one row and is then dropped by EndFile(false), which must set the last
    // row back from 1 to 0.
    QVERIFY(sink.BeginFile() && sink.Add(batch, records.at(0)) && sink.EndFile(false));
    QCOMPARE(sink.LastRow(), 0);
    QVERIFY(sink.BeginFile());
    for (int record : records)
        QVERIFY(sink.Add(batch, record));
    QCOMPARE(sink.LastRow(), 4);
    // The rows are flushed before the query, so that it reads them from the table and not a part
    // still held by the sink.
    QVERIFY(sink.EndFile(true) && sink.Flush());
    // Each entry reads file:row:type:c15. The kept file is number 1 although it was begun second,
    // and its rows run from 1 to 4; had the dropped file used up its numbers, the first entry
    // would not start with 1:1.
    QCOMPARE(
        rowsOf(db, QStringLiteral("select string_agg(rmta_id_file || ':' || rmta_id_row || ':' || "
                                  "rmta_c4_n_type || ':' || c15, ' ' order by rmta_id_row) from RawMTAs")),
        QVariantList{QStringLiteral("1:1:42:10.5 1:2:11:10.5 1:3:11:10.5 1:4:55:10.5")});
}

QTEST_GUILESS_MAIN(TstPgImport)
#include "tst_pgimport.moc"
