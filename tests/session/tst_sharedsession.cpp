// Sessions shared on a server: creating one (the schema made or attached to, and each refusal a
// user can meet), opening it (pages read from the server as a reader), other managers' imports
// reaching the open session, a read server that lags, a cancelled statement, and marlek-cli.
#include "base/csettings.h"
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "session/cyvcache.h"
#include "tests/db/pg/pgtestrows.h"
#include "tests/support/ctestpgcluster.h"
#include "web/yvanalysisview.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

namespace
{
// The schema most tests share. It holds two stores from initTestCase() on, and several tests count
// them to show that nothing was deleted.
const char Schema[] = "marlek_chain";

// A run that did not finish has exit -1 and the reason in err, so a check for 0 or 1 fails with a
// readable message.
struct CliRun {
    int exit;
    QString out;
    QString err;
};

CliRun cli(const QStringList &args)
{
    QProcess process;
    // The program is taken from the directory named by the environment, not from the search path.
    process.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"), args);
    // This also returns false when the program could not be started at all.
    if (!process.waitForFinished(60000))
        return {-1, QString(), QStringLiteral("marlek-cli did not finish")};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
} // namespace

// All tests share one server, one superuser connection, one session key and one temporary folder,
// set up by initTestCase(). Each test makes its sessions under folder names of its own, so that
// they do not meet on disk.
class TstSharedSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void create_data();
    void create();
    void openReadsFromServerAsReader();
    void openFailures_data();
    void openFailures();
    void otherManagersImportReachesPages();
    void lostServerIsTold();
    void cancelStopsLongStatement();
    void pageStatementsKeepTheReadersBounds();
    void laggingReadServerIsNamed();
    void commandLine();
    void commandLineImportCountsTheServersRows();

private:
    // Gives a path only; the folder itself is made by whoever creates the session.
    QString session(const QString &name) const { return dir.filePath(name); }
    // A new login with a password in the cluster's password file.
    void addLogin(const QString &login, const QString &attributes = QString());
    // A session of the schema made by the superuser, attached to by the manager's login.
    QString managerSession(const QString &name, const QStringList &readers = QStringList());
    bool addImport(const QString &stop);

    CTestPgCluster cluster;
    // Started and stopped by the lagging test alone, as a replica of the cluster above.
    CTestPgCluster standby;
    // The superuser's connection, used to prepare and break things and to see the server's state
    // independently of the session under test.
    CPgDB admin;
    QTemporaryDir dir;
    QString key;
};

void TstSharedSession::initTestCase()
{
    QVERIFY2(cluster.Start(), qPrintable(cluster.ErrorString()));
    QVERIFY(admin.Open(cluster.Conninfo()));
    key = CSettings::sessionKeyText();
    // The logins have to exist before GrantReader() below can name one. "manager" becomes a reader
    // of the schema, while "plain" gets no right at all and serves the refusals.
    addLogin(QStringLiteral("manager"));
    addLogin(QStringLiteral("plain"));
    CPgSchema schema(&admin, QLatin1String(Schema));
    QVERIFY2(schema.Migrate(), qPrintable(schema.ErrorString()));
    QVERIFY(schema.GrantReader(QStringLiteral("manager"), 30000));
    QVERIFY(admin.ExecStmt(QStringLiteral("insert into marlek_chain.Stores values (1, '2024-06-01T08:00:00', "
                                          "'Central', '7'), (2, '2024-06-01T08:00:00', 'North', '12')")));
}

void TstSharedSession::addLogin(const QString &login, const QString &attributes)
{
    const QString password = CTestPgCluster::NewPassword();
    // The three values are filled in by one arg() call, so a percent sign inside a value is not
    // taken for another placeholder.
    QVERIFY(admin.ExecStmt(QStringLiteral("create role %1 login %2 password %3")
                               .arg(admin.QuoteIdentifier(login), attributes, admin.QuoteLiteral(password))));
    // With the password in the password file, the connection strings need not hold one, which a
    // session description would refuse.
    QVERIFY(cluster.AddPassword(login, password));
}

QString TstSharedSession::managerSession(const QString &name, const QStringList &readers)
{
    CServerSession server;
    server.primary = cluster.Conninfo(QStringLiteral("manager"));
    server.readers = readers;
    server.schema = QLatin1String(Schema);
    CYvCache cache;
    QString error;
    // A failure is only logged here, as the function has to return a path. The caller's check of
    // OpenWorkingDirectory() is what then fails.
    if (!cache.CreateSharedWorkingDirectory(session(name), key, name, server, &error))
        qWarning() << "managerSession():" << error;
    return session(name);
}

bool TstSharedSession::addImport(const QString &stop)
{
    // The row and the notification share one transaction, and PostgreSQL delivers a notification
    // at commit, so a listener that is told of the import can already see its row. The one
    // argument fills all three places: start, stop and file name.
    return admin.ExecStmt(QStringLiteral("begin; insert into marlek_chain.SrvImport (srvimp_dt_start, "
                                         "srvimp_dt_stop, srvimp_s_filename) values ('%1', '%1', 'f%1.txt'); "
                                         "select pg_notify('marlek_chain_import', (select "
                                         "max(srvimp_id_impid) from marlek_chain.SrvImport)::text); commit")
                              .arg(stop));
}

void TstSharedSession::create_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("server"); // %1 the port, %2 the login, %3 the password file
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("password"); // typed for this connection
    QTest::addColumn<QString>("failure");  // empty: created
    const QString tcp = QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=postgres passfile=%3");
    // The schema does not exist yet, so this row covers making it, while the next one attaches to
    // the schema made by initTestCase().
    QTest::newRow("a superuser makes the schema")
        << CTestPgCluster::AdminUser() << tcp << "marlek_made" << QString() << QString();
    QTest::newRow("a second manager attaches") << "manager" << tcp << Schema << QString() << QString();
    QTest::newRow("as a URI") << "manager"
                              << "postgresql://%2@127.0.0.1:%1/postgres?passfile=%3" << Schema << QString()
                              << QString();
    // The login has no right to create schemas in the database, and the schema named does not
    // exist, so there is nothing to attach to.
    QTest::newRow("a login that may not make schemas")
        << "plain" << tcp << "marlek_other" << QString() << "may not make the schema marlek_other";
    // The refusal has to contain the very statement an administrator must run, with both names
    // quoted.
    QTest::newRow("a login that is no reader")
        << "plain" << tcp << Schema << QString() << "GRANT \"marlek_chain_reader\" TO \"plain\"";
    QTest::newRow("a newer schema") << CTestPgCluster::AdminUser() << tcp << "marlek_newer" << QString()
                                    << "newer than this program knows";
    QTest::newRow("a bad sslmode") << "manager" << tcp + QStringLiteral(" sslmode=verify-all") << Schema
                                   << QString() << "sslmode takes disable, allow";
    // libpq holds the connection to verify-full: this server offers no TLS at all.
    QTest::newRow("verify-full honoured") << "manager" << tcp + QStringLiteral(" sslmode=verify-full")
                                          << Schema << QString() << "the secure connection to";
    QTest::newRow("a password in the text")
        << "manager" << tcp + QStringLiteral(" password=x") << Schema << QString() << "holds a password";
    QTest::newRow("no server there") << "manager"
                                     << "host=127.0.0.1 port=1 user=%2 connect_timeout=5" << Schema
                                     << QString() << "does not answer";
    // The password file named does not exist, so libpq has no password to offer when the server
    // asks for one.
    QTest::newRow("a password asked") << "manager"
                                      << "host=127.0.0.1 port=%1 user=%2 passfile=/nonexistent" << Schema
                                      << QString() << "asks for a password";
    // The same connection with a password typed: the server now refuses the login, which must be
    // told apart from having no password.
    QTest::newRow("a wrong password typed")
        << "manager"
        << "host=127.0.0.1 port=%1 user=%2 passfile=/nonexistent" << Schema << "wrong"
        << "refused the login";
}

void TstSharedSession::create()
{
    QFETCH(QString, login);
    QFETCH(QString, server);
    QFETCH(QString, schema);
    QFETCH(QString, password);
    QFETCH(QString, failure);
    // Only this row needs a schema from a later program, so it is made here: migrated as usual,
    // then marked with a version above the current one.
    if (schema == QLatin1String("marlek_newer")) {
        CPgSchema newer(&admin, schema);
        QVERIFY(newer.Migrate());
        QVERIFY(admin.ExecStmt(QStringLiteral("update marlek_newer.schema_version set version = 99")));
    }
    CServerSession description;
    description.primary = server.arg(cluster.Port()).arg(login, cluster.PassFile());
    description.schema = schema;
    // The row's name becomes the folder's name, as in "as_a_URI", so each row creates its session
    // in a fresh place.
    const QString path =
        session(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    CYvCache cache;
    // Given before the creation, which is what connects. In all rows but the last it is empty.
    cache.SetServerPassword(password);
    QString error;
    const bool created =
        cache.CreateSharedWorkingDirectory(path, key, QStringLiteral("Chain"), description, &error);
    if (!failure.isEmpty()) {
        QVERIFY(!created);
        QVERIFY2(error.contains(failure), qPrintable(error));
        // The typed password must not show up in the message.
        QVERIFY(!error.contains(QLatin1String("wrong")));
        // A refused creation must not leave a folder that looks like a session.
        QVERIFY(!cache.CanUseWorkingDirectory(path));
        // Only the missing password may lead to a prompt; a refused one or any other failure must
        // not report that a password is needed.
        QCOMPARE(cache.ServerPasswordNeeded(), failure == QLatin1String("asks for a password"));
        return;
    }
    QVERIFY2(created, qPrintable(error));
    // Holds for a schema just made and for one attached to: either way it ends at the version this
    // program knows.
    QCOMPARE(CPgSchema(&admin, schema).Version(), CPgSchema::CurrentVersion());
    // The list's probe reads info.dat alone.
    QVERIFY(cache.OpenWorkingDirectory(path, key, true, true));
    QCOMPARE(cache.info.value(CYvCache::InfoShared).toString(), QStringLiteral("1"));
    // The server is shown as host, port and database, without the login or the password file.
    QCOMPARE(cache.info.value(CYvCache::InfoServer).toString(),
             QStringLiteral("127.0.0.1:%1/postgres").arg(cluster.Port()));
    cache.CloseWorkingDirectory();
    // The folder is an ordinary one: a wrong key does not open it, and removing it leaves the schema.
    QVERIFY(!cache.OpenWorkingDirectory(path, QStringLiteral("another key"), false, true));
    QVERIFY(cache.RemoveWorkingDirectory(path));
    QCOMPARE(CPgSchema(&admin, schema).Version(), CPgSchema::CurrentVersion());
}

void TstSharedSession::openReadsFromServerAsReader()
{
    const QString path = managerSession(QStringLiteral("reader"));
    CYvCache cache;
    QVERIFY2(cache.OpenWorkingDirectory(path, key, false, true), qPrintable(cache.OpenError()));
    QVERIFY(cache.IsShared());
    // The table is named without its schema, so the connection has to resolve it to the session's
    // own. Values arrive as texts, hence "2" and not a number.
    QCOMPARE(cache.RunSqlStmtSync(QStringLiteral("select count(*) from Stores")),
             QVariantList{QStringLiteral("2")});
    QCOMPARE(cache.RunSqlStmtSync(QStringLiteral("show default_transaction_read_only")),
             QVariantList{QStringLiteral("on")});
    // PostgreSQL shows a time in the largest unit that fits evenly, so a limit of 30 seconds reads
    // back as 30s.
    QCOMPARE(cache.RunSqlStmtSync(QStringLiteral("show statement_timeout")),
             QVariantList{QStringLiteral("%1s").arg(CSettings::stmtTimeLimit())});
    QSignalSpy solved(&cache, &CYvCache::StmtSolved);
    QVERIFY(cache.RunSqlStmtAsync(QStringLiteral("stores"),
                                  QStringLiteral("select str_s_name from Stores order by 1")));
    QVERIFY(cache.RunSqlStmtAsync(QStringLiteral("write"), QStringLiteral("delete from Stores")));
    QSignalSpy failed(&cache, &CYvCache::StmtFailed);
    // The two statements may finish in either order, so the wait is for their sum. The checks
    // below then find one in each list.
    QTRY_COMPARE(solved.count() + failed.count(), 2);
    QCOMPARE(solved.first().at(0).toString(), QStringLiteral("stores"));
    QCOMPARE(solved.first().at(1).toList(),
             (QVariantList{QStringLiteral("Central"), QStringLiteral("North")}));
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("write"));
    // Asked through the superuser's connection, so the count does not rest on what the reading
    // session reports.
    QCOMPARE(rowsOf(admin, QStringLiteral("select count(*) from marlek_chain.Stores")),
             QVariantList{QStringLiteral("2")});
}

void TstSharedSession::openFailures_data()
{
    // SQL that the superuser runs after the session was created and before it is opened.
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("failure");
    QTest::newRow("schema dropped") << "drop schema marlek_gone cascade"
                                    << "has no schema marlek_gone";
    // The manager reads through its membership in this role, so taking the role's right is enough
    // to shut the login out.
    QTest::newRow("reader's right taken") << "revoke usage on schema marlek_gone from marlek_gone_reader"
                                          << "may not read the session's schema marlek_gone";
    QTest::newRow("schema made newer") << "update marlek_gone.schema_version set version = 99"
                                       << "newer than this program knows";
}

void TstSharedSession::openFailures()
{
    QFETCH(QString, breakage);
    QFETCH(QString, failure);
    // Each row migrates the schema afresh, because the row before dropped it in its last step.
    CPgSchema gone(&admin, QStringLiteral("marlek_gone"));
    QVERIFY(gone.Migrate());
    QVERIFY(gone.GrantReader(QStringLiteral("manager"), 30000));
    CServerSession server;
    server.primary = cluster.Conninfo(QStringLiteral("manager"));
    server.schema = QStringLiteral("marlek_gone");
    const QString path =
        session(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    CYvCache cache;
    QString error;
    // The creation has to succeed while the schema is whole; only then does the breakage test the
    // open and not the creation.
    QVERIFY2(cache.CreateSharedWorkingDirectory(path, key, QStringLiteral("Gone"), server, &error),
             qPrintable(error));
    QVERIFY(admin.ExecStmt(breakage));
    QVERIFY(!cache.OpenWorkingDirectory(path, key, false, true));
    QVERIFY2(cache.OpenError().contains(failure), qPrintable(cache.OpenError()));
    // A failed open must not leave the cache holding a half-opened folder.
    QVERIFY(!cache.HasWorkingDirectory());
    // The first row has already dropped the schema, hence "if exists". The reader role belongs to
    // the whole cluster and outlasts the drop.
    QVERIFY(admin.ExecStmt(QStringLiteral("drop schema if exists marlek_gone cascade")));
}

void TstSharedSession::otherManagersImportReachesPages()
{
    const QString path = managerSession(QStringLiteral("notified"));
    CYvCache cache;
    QVERIFY2(cache.OpenWorkingDirectory(path, key, false, true), qPrintable(cache.OpenError()));
    // The spy is attached before the import so that no signal can be missed. Its wait() runs the
    // event loop, through which the notification arrives.
    QSignalSpy imported(&cache, &CYvCache::DataImported);
    QVERIFY(addImport(QStringLiteral("2024-06-02T09:00:00")));
    QVERIFY(imported.wait(10000));
    // One import gives one signal.
    QCOMPARE(imported.count(), 1);
    QVERIFY(cache.ServerNote().isEmpty());
    // A notification of another channel is no import of this session.
    QVERIFY(admin.ExecStmt(QStringLiteral("select pg_notify('marlek_other_import', '1')")));
    // Here the timeout is the success: half a second passes without a signal.
    QVERIFY(!imported.wait(500));
}

void TstSharedSession::lostServerIsTold()
{
    const QString path = managerSession(QStringLiteral("lost"));
    CYvCache cache;
    QVERIFY2(cache.OpenWorkingDirectory(path, key, false, true), qPrintable(cache.OpenError()));
    QSignalSpy state(&cache, &CYvCache::ServerStateChanged);
    // Ends every connection of the manager's login, so nothing is left for the session to go on
    // with.
    QVERIFY(admin.ExecStmt(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                          "usename = 'manager'")));
    QVERIFY(state.wait(10000));
    QVERIFY2(cache.ServerState().contains(QLatin1String("stopped answering")),
             qPrintable(cache.ServerState()));
    // The window shows it on one line: the library's message breaks and indents its own.
    QVERIFY2(!cache.ServerState().contains(QLatin1Char('\n')) &&
                 !cache.ServerState().contains(QLatin1Char('\t')),
             qPrintable(cache.ServerState()));
}

void TstSharedSession::cancelStopsLongStatement()
{
    const QString path = managerSession(QStringLiteral("cancel"));
    CYvCache cache;
    QVERIFY2(cache.OpenWorkingDirectory(path, key, false, true), qPrintable(cache.OpenError()));
    QSignalSpy solved(&cache, &CYvCache::StmtSolved);
    QSignalSpy failed(&cache, &CYvCache::StmtFailed);
    QVERIFY(cache.RunWovenStmtAsync(QStringLiteral("long"), QStringLiteral("select pg_sleep(30)")));
    // The text is compared whole, so the session must send the statement unchanged for it to be
    // found.
    const QString running =
        QStringLiteral("select count(*) from pg_stat_activity where usename = 'manager' and "
                       "query = 'select pg_sleep(30)' and state = 'active'");
    // Cancelling before the server runs the statement would only empty a queue. Waiting for it to
    // be active makes sure that a running one is cancelled.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(admin, running), QVariantList{QStringLiteral("1")}, 10000);
    QElapsedTimer clock;
    clock.start();
    cache.CancelAllStmts();
    // Well under the 30 seconds of the sleep, so the call cannot have waited for the statement to
    // end by itself.
    QVERIFY(clock.elapsed() < 10000);
    // The server, too, must stop working on it before the sleep would have ended.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(admin, running), QVariantList{QStringLiteral("0")}, 10000);
    // The next statement runs on the new swarm.
    QVERIFY(cache.RunWovenStmtAsync(QStringLiteral("after"), QStringLiteral("select count(*) from Stores")));
    QTRY_COMPARE(solved.count(), 1);
    QCOMPARE(solved.first().at(0).toString(), QStringLiteral("after"));
    // A cancelled statement reports neither a result nor a failure; the single solved one is the
    // statement that came after.
    QVERIFY(failed.isEmpty());
}

// What a page's statement sets on the reading connection does not outlast it: a transaction it
// opens (holding locks an import waits for) is rolled back, and a time limit it lifts still holds.
void TstSharedSession::pageStatementsKeepTheReadersBounds()
{
    const QString path = managerSession(QStringLiteral("bounds"));
    CYvCache cache;
    // Set before the open, so that the reading connection is made with this short limit.
    cache.LimitStmtTime(1000);
    QVERIFY2(cache.OpenWorkingDirectory(path, key, false, true), qPrintable(cache.OpenError()));
    // No commit follows, so without a rollback by the session its share lock would stay on the
    // table.
    cache.RunSqlStmtSync(QStringLiteral("begin; lock table Stores in access share mode; select 1"));
    // An exclusive lock conflicts even with the weakest share lock. The lock timeout of 2000 ms
    // turns a lock still held into a failure instead of a hang.
    QVERIFY(admin.ExecStmt(
        QStringLiteral("begin; set local lock_timeout = 2000; lock table marlek_chain.Stores in "
                       "access exclusive mode; rollback")));
    cache.RunSqlStmtSync(QStringLiteral("set statement_timeout = 0"));
    QElapsedTimer clock;
    clock.start();
    // An empty list means that the statement failed; had the sleep run to its end there would be
    // one row.
    QCOMPARE(cache.RunSqlStmtSync(QStringLiteral("select pg_sleep(20)")), QVariantList());
    QVERIFY(clock.elapsed() < 10000);
    // The connection has to serve further statements after the time limit struck.
    QCOMPARE(cache.RunSqlStmtSync(QStringLiteral("select 1")), QVariantList{QStringLiteral("1")});
}

void TstSharedSession::laggingReadServerIsNamed()
{
    QVERIFY2(standby.StartStandby(cluster), qPrintable(standby.ErrorString()));
    // Gives the standby a known latest import before its replay is paused, which is the one the
    // note has to name.
    QVERIFY(addImport(QStringLiteral("2024-06-03T10:15:00")));
    CPgDB standbyAdmin;
    QVERIFY(standbyAdmin.Open(standby.Conninfo()));
    const QString caughtUp =
        QStringLiteral("select count(*) from marlek_chain.SrvImport where srvimp_dt_stop = "
                       "'2024-06-03T10:15:00'");
    // Replication takes its time, so the row is awaited on the standby itself before the session
    // is created.
    QTRY_COMPARE_WITH_TIMEOUT(rowsOf(standbyAdmin, caughtUp), QVariantList{QStringLiteral("1")}, 20000);
    // The first read server does not answer, the second is the standby. The open has to pass over
    // the dead one and still succeed.
    const QString path = managerSession(
        QStringLiteral("lagging"), {QStringLiteral("host=127.0.0.1 port=1 user=manager connect_timeout=5"),
                                    standby.Conninfo(QStringLiteral("manager"))});
    CYvCache cache;
    QVERIFY2(cache.OpenWorkingDirectory(path, key, false, true), qPrintable(cache.OpenError()));
    // The open queues its first look at the read server: run it, then a caught-up one says nothing.
    QCoreApplication::sendPostedEvents(&cache, QEvent::MetaCall);
    QCOMPARE(cache.ServerNote(), QString());
    // The standby goes on receiving changes but stops applying them, so it falls behind at a known
    // point.
    QVERIFY(standbyAdmin.ExecStmt(QStringLiteral("select pg_wal_replay_pause()")));
    QSignalSpy note(&cache, &CYvCache::ServerNoteChanged);
    QSignalSpy imported(&cache, &CYvCache::DataImported);
    // Written on the primary, and the notification comes from there as well. The session thus
    // learns of an import that its read server cannot show yet.
    QVERIFY(addImport(QStringLiteral("2024-06-04T11:30:00")));
    QVERIFY(note.wait(10000));
    // The import of 3 June is the last one the standby has applied; the one of 4 June is held
    // back.
    QCOMPARE(cache.ServerNote(), QStringLiteral("figures up to the import of 3 Jun 2024, 10:15"));
    // Every page says so above its content while it lasts.
    QWebView view;
    YVAnalysisView analysis(&view, qEnvironmentVariable("MARLEK_DATA_DIR"), &view);
    analysis.setBridge(&cache);
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    analysis.load(1);
    QVERIFY(loaded.wait(30000));
    // When the element is absent the expression is undefined and converts to an empty string, so
    // the same script serves both checks.
    const QString shown = QStringLiteral("(document.querySelector('.mk-servernote') || {}).textContent");
    QTRY_COMPARE(view.page()->mainFrame()->evaluateJavaScript(shown).toString(), cache.ServerNote());
    QVERIFY(standbyAdmin.ExecStmt(QStringLiteral("select pg_wal_replay_resume()")));
    QTRY_VERIFY_WITH_TIMEOUT(cache.ServerNote().isEmpty(), 20000);
    QTRY_COMPARE(view.page()->mainFrame()->evaluateJavaScript(shown).toString(), QString());
    // Once for the notification, once more when the read server has the import.
    QTRY_COMPARE(imported.count(), 2);
    // The session is closed before its read server stops, so it does not see that server vanish.
    cache.CloseWorkingDirectory();
    standby.Stop();
}

void TstSharedSession::commandLine()
{
    const QString path = session(QStringLiteral("cli"));
    // Carries no password; the command line tool finds it through the password file, as the other
    // sessions do.
    const QString server = cluster.Conninfo(QStringLiteral("manager"));
    CliRun run = cli({QStringLiteral("create"), QStringLiteral("--server"), server,
                      QStringLiteral("--schema"), QLatin1String(Schema), path, QStringLiteral("Chain")});
    QVERIFY2(run.exit == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QLatin1String("leaves the schema on the server")), qPrintable(run.out));
    run = cli({QStringLiteral("sql"), path, QStringLiteral("select str_s_name from Stores order by 1")});
    QVERIFY2(run.exit == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("Central\nNorth\n"));
    // The path may also name cache.dat inside the folder. The refusal here is the tool's own,
    // whereas with --write below it is the server that refuses.
    run = cli(
        {QStringLiteral("sql"), path + QStringLiteral("/cache.dat"), QStringLiteral("delete from Stores")});
    QCOMPARE(run.exit, 1);
    QVERIFY2(run.err.contains(QLatin1String("without --write the session's schema is only read")),
             qPrintable(run.err));
    // The manager's own login with --write: a reader's login still reads only.
    run = cli({QStringLiteral("sql"), QStringLiteral("--write"), path, QStringLiteral("delete from Stores")});
    QCOMPARE(run.exit, 1);
    QVERIFY2(run.err.contains(QLatin1String("read-only transaction")), qPrintable(run.err));
    run = cli({QStringLiteral("create"), QStringLiteral("--server"),
               server + QStringLiteral(" sslmode=sometimes"), session(QStringLiteral("cli2")),
               QStringLiteral("Chain")});
    QCOMPARE(run.exit, 1);
    QVERIFY2(run.err.contains(QLatin1String("sslmode takes")), qPrintable(run.err));
    // Both attempts to delete left the two stores in place.
    QCOMPARE(rowsOf(admin, QStringLiteral("select count(*) from marlek_chain.Stores")),
             QVariantList{QStringLiteral("2")});
}

// The import's totals are the schema's on the server, not those of the folder's cache.dat (which
// holds no data).
void TstSharedSession::commandLineImportCountsTheServersRows()
{
    const QString path = session(QStringLiteral("cli-import"));
    const QString reports = session(QStringLiteral("cli-reports"));
    // Connects as the superuser, since this session makes a schema of its own and writes to it.
    // The shared schema and its two stores stay untouched.
    CliRun run =
        cli({QStringLiteral("create"), QStringLiteral("--server"), cluster.Conninfo(),
             QStringLiteral("--schema"), QStringLiteral("cli_import"), path, QStringLiteral("Chain")});
    QVERIFY2(run.exit == 0, qPrintable(run.err));
    // Makes the report files to import, for 2 stores over 3 days.
    run = cli({QStringLiteral("sample"), reports, QStringLiteral("--stores"), QStringLiteral("2"),
               QStringLiteral("--days"), QStringLiteral("3")});
    QVERIFY2(run.exit == 0, qPrintable(run.err));
    run = cli({QStringLiteral("import"), QStringLiteral("--no-pace"), path, reports});
    QVERIFY2(run.exit == 0, qPrintable(run.err));
    // Counted on the server directly, to have figures that do not come from the tool's own output.
    const QString documents =
        rowsOf(admin, QStringLiteral("select count(*) from cli_import.Documents")).value(0).toString();
    const QString lines =
        rowsOf(admin, QStringLiteral("select count(*) from cli_import.Transactions")).value(0).toString();
    // Without this, an import that stored nothing and printed zeros would pass the comparison
    // below.
    QVERIFY(documents.toInt() > 0);
    QVERIFY2(run.out.contains(QStringLiteral("documents: %1\ntransactions: %2\n").arg(documents, lines)),
             qPrintable(run.out));
}

// The lagging test shows a page in a QWebView, which needs a full QApplication; the guiless main
// would not provide one.
QTEST_MAIN(TstSharedSession)
#include "tst_sharedsession.moc"
