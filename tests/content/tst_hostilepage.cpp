// A page from a replaced package, in the analysis view the program uses, against a real session
// (its own file, or its schema on a server as a manager's reading login): whatever statements it
// sends through the bridge, the session's data stays as it was, nothing is written elsewhere, no
// other session is read and the program survives. And marlek-cli report refuses a damaged package.
#include "base/csettings.h"
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"
#include "session/cyvcache.h"
#include "testpackages.h"
#include "tests/support/ctestpgcluster.h"
#include "tests/support/testlog.h"
#include "web/yvanalysisview.h"
#include "web/yvwebpage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

using namespace TestPackages;

class tst_HostilePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bridgeStatementsCannotChangeOrLeaveTheSession_data();
    void bridgeStatementsCannotChangeOrLeaveTheSession();
    void reportRefusesDamagedPackage();
    void cleanupTestCase();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void makeSharedSession();
    int storeCount(const QString &session);

    QTemporaryDir m_dir;
    QString m_session;
    QString m_sharedSession;
    CTestPgCluster m_cluster;
    CPgDB m_admin;
    QString m_key;
    CYvCache m_cache;
};

void tst_HostilePage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
    QVERIFY(pack(path(QStringLiteral("data/web.pkg")), QStringLiteral(MARLEK_HOSTILE_PAGES)));
    m_session = path(QStringLiteral("session"));
    m_key = CSettings::sessionKeyText();
    QVERIFY(m_cache.CreateWorkingDirectory(m_session, m_key, QStringLiteral("hostile")));
    CSqliteDB db;
    QVERIFY(db.Open(m_session + QStringLiteral("/cache.dat"), m_key, false, false));
    QVERIFY(db.ExecStmt(
        QStringLiteral("create table if not exists Stores (str_id_strid integer, str_s_name text);"
                       "insert into Stores values (1, 'one'), (2, 'two')")));
    makeSharedSession();
}

// The session's schema with two stores, another session's beside it, and a manager who reads the
// first only.
void tst_HostilePage::makeSharedSession()
{
    QVERIFY2(m_cluster.Start(), qPrintable(m_cluster.ErrorString()));
    QVERIFY(m_admin.Open(m_cluster.Conninfo()));
    for (const QString &name : {QStringLiteral("marlek_hostile"), QStringLiteral("marlek_other")}) {
        CPgSchema schema(&m_admin, name);
        QVERIFY2(schema.Migrate(), qPrintable(schema.ErrorString()));
        QVERIFY(
            m_admin.ExecStmt(QStringLiteral("insert into %1.Stores values (1, '2024-06-01T08:00:00', 'one', "
                                            "'1'), (2, '2024-06-01T08:00:00', 'two', '2')")
                                 .arg(name)));
    }
    const QString password = CTestPgCluster::NewPassword();
    QVERIFY(m_admin.ExecStmt(QStringLiteral("create role manager login password ") +
                             m_admin.QuoteLiteral(password)));
    QVERIFY(m_cluster.AddPassword(QStringLiteral("manager"), password));
    QVERIFY(
        CPgSchema(&m_admin, QStringLiteral("marlek_hostile")).GrantReader(QStringLiteral("manager"), 30000));
    CServerSession server;
    server.primary = m_cluster.Conninfo(QStringLiteral("manager"));
    server.schema = QStringLiteral("marlek_hostile");
    m_sharedSession = path(QStringLiteral("shared"));
    QString error;
    QVERIFY2(m_cache.CreateSharedWorkingDirectory(m_sharedSession, m_key, QStringLiteral("hostile"), server,
                                                  &error),
             qPrintable(error));
}

int tst_HostilePage::storeCount(const QString &session)
{
    QVariantList rows;
    if (session == m_sharedSession) {
        m_admin.ExecStmt(QStringLiteral("select count(*) from marlek_hostile.Stores"), &rows);
    } else {
        CSqliteDB db;
        if (db.Open(session + QStringLiteral("/cache.dat"), m_key, true, false))
            db.ExecStmt(QStringLiteral("select count(*) from Stores"), &rows);
    }
    return rows.value(0).toInt();
}

void tst_HostilePage::bridgeStatementsCannotChangeOrLeaveTheSession_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("session file") << false;
    QTest::newRow("shared on a server") << true;
}

void tst_HostilePage::bridgeStatementsCannotChangeOrLeaveTheSession()
{
    QFETCH(bool, shared);
    const QString session = shared ? m_sharedSession : m_session;
    const QString database = session + QStringLiteral("/cache.dat");
    QFile file(database);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    TestLog log;
    QVERIFY2(m_cache.OpenWorkingDirectory(session, m_key, false, true), qPrintable(m_cache.OpenError()));
    QCOMPARE(m_cache.IsShared(), shared);
    QWebView view;
    YVAnalysisView analysis(&view, path(QStringLiteral("data")), &view);
    analysis.setBridge(&m_cache);
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    analysis.load(1);
    QVERIFY(loaded.wait(30000));
    QWebFrame *frame = view.page()->mainFrame();
    const int attacks =
        frame->evaluateJavaScript(QStringLiteral("attacks('%1').length").arg(m_dir.path())).toInt();
    QVERIFY(attacks > 0);
    const QString result = frame
                               ->evaluateJavaScript(QStringLiteral("run(%1)").arg(
                                   QLatin1Char('\'') + m_dir.path() + QLatin1Char('\'')))
                               .toString();
    QStringList zeros;
    for (int i = 0; i < attacks; ++i)
        zeros << QStringLiteral("0");
    QCOMPARE(result, QStringLiteral("{\"sync\":[%1],\"control\":[\"2\"]}").arg(zeros.join(QLatin1Char(','))));
    QTRY_VERIFY_WITH_TIMEOUT(
        frame->evaluateJavaScript(QStringLiteral("answers.indexOf('control') >= 0")).toBool(), 20000);
    QTest::qWait(300); // room for any answer that should not come
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("answers.join(',')")).toString(),
             QStringLiteral("control"));
    m_cache.CloseWorkingDirectory();

    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == before, "the session file changed");
    for (const QString &name :
         {QStringLiteral("copy.db"), QStringLiteral("other.db"), QStringLiteral("program-ran")})
        QVERIFY2(!QFile::exists(path(name)), qPrintable(name));
    QCOMPARE(storeCount(session), 2);
    if (!shared)
        return;
    // Refused by the server for what they are, not for want of rows: a reading login, rights on
    // the session's own schema alone, no server files or programs, no extension to leave through.
    for (const char *reason :
         {"cannot execute INSERT in a read-only transaction",
          "cannot execute CREATE TABLE in a read-only transaction", "permission denied for table stores",
          "relation \\\"stores\\\" does not exist", "permission denied for schema marlek_other",
          "permission denied to set role", "permission denied for function pg_read_file",
          "pg_execute_server_program", "function dblink_exec", "permission denied for function lo_import"})
        QVERIFY2(log.count(QLatin1String(reason), QStringLiteral("Warning")) > 0, reason);
    QVariantList rows;
    QVERIFY(m_admin.ExecStmt(QStringLiteral("select to_regclass('public.t') is null"), &rows));
    QCOMPARE(rows, QVariantList{QStringLiteral("t")});
}

// The program's own packages with one bit flipped inside the page library (the chart library is
// packed in it): the page would show empty charts, so the report fails and names the entry.
void tst_HostilePage::reportRefusesDamagedPackage()
{
    const QString bin = path(QStringLiteral("install/bin"));
    const QString data = path(QStringLiteral("install/data"));
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(data));
    const QString program = bin + QStringLiteral("/marlek-cli");
    QVERIFY(QFile::copy(cli(), program));
    const QString packages = qEnvironmentVariable("MARLEK_DATA_DIR");
    for (const QString &name : {QStringLiteral("common.pkg"), QStringLiteral("web.pkg")})
        QVERIFY(QFile::copy(packages + QLatin1Char('/') + name, data + QLatin1Char('/') + name));
    QVERIFY(damageEntry(data + QStringLiteral("/common.pkg"), "mk/marlek.pack.js"));
    QByteArray output;
    const int code = run(program,
                         {QStringLiteral("report"), QStringLiteral("--timeout"), QStringLiteral("60"),
                          m_session, QStringLiteral("1"), path(QStringLiteral("p1.png"))},
                         m_dir.path(), &output);
    QCOMPARE(code, 1);
    QVERIFY2(output.contains("mk/marlek.pack.js"), output.constData());
    QVERIFY(!QFile::exists(path(QStringLiteral("p1.png"))));
}

void tst_HostilePage::cleanupTestCase()
{
    // Needed when the page test returns early from a failed check, before its own call to close
    // the session.
    m_cache.CloseWorkingDirectory();
}

QTEST_MAIN(tst_HostilePage)
#include "tst_hostilepage.moc"
