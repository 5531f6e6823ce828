// A page from a replaced package, in the analysis view the program uses, against a real session:
// whatever statements it sends through the bridge, the session file stays as it was, nothing is
// written elsewhere and the program survives. And marlek-cli report refuses a damaged package.
#include "base/csettings.h"
#include "db/csqlitedb.h"
#include "session/cyvcache.h"
#include "testpackages.h"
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
    void bridgeStatementsCannotChangeOrLeaveTheSession();
    void reportRefusesDamagedPackage();
    void cleanupTestCase();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_session;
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
}

void tst_HostilePage::bridgeStatementsCannotChangeOrLeaveTheSession()
{
    const QString database = m_session + QStringLiteral("/cache.dat");
    QFile file(database);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QVERIFY(m_cache.OpenWorkingDirectory(m_session, m_key, false, true));
    QWebView view;
    YVAnalysisView analysis(&view, path(QStringLiteral("data")), &view);
    analysis.setBridge(&m_cache);
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    analysis.load(1);
    QVERIFY(loaded.wait(30000));
    QWebFrame *frame = view.page()->mainFrame();
    const QString result = frame
                               ->evaluateJavaScript(QStringLiteral("run(%1)").arg(
                                   QLatin1Char('\'') + m_dir.path() + QLatin1Char('\'')))
                               .toString();
    QCOMPARE(result, QStringLiteral("{\"sync\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],\"control\":[\"2\"]}"));
    QTRY_VERIFY_WITH_TIMEOUT(
        frame->evaluateJavaScript(QStringLiteral("answers.indexOf('control') >= 0")).toBool(), 20000);
    QTest::qWait(300); // room for any answer that should not come
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("answers.join(',')")).toString(),
             QStringLiteral("control"));
    m_cache.CloseWorkingDirectory();

    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == before, "the session file changed");
    QVERIFY(!QFile::exists(path(QStringLiteral("copy.db"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("other.db"))));
    CSqliteDB db;
    QVERIFY(db.Open(database, m_key, true, false));
    QVariantList rows;
    QVERIFY(db.ExecStmt(QStringLiteral("select count(*) from Stores"), &rows));
    QCOMPARE(rows, QVariantList{QStringLiteral("2")});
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
    m_cache.CloseWorkingDirectory();
}

QTEST_MAIN(tst_HostilePage)
#include "tst_hostilepage.moc"
