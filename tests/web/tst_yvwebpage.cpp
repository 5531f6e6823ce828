#include "testpackages.h"
#include "web/ccontentpackages.h"
#include "web/yvnetworkaccessmanager.h"
#include "web/yvwebpage.h"

#include <QApplication>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>
#include <QtTest>

using namespace TestPackages;

// The analysis view as the program sets it up, over packages made from a small page set.
class tst_yvWebPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsPageFromPackages();
    void reachesNothingOutside();
    void longScriptRunsToTheEnd();

private:
    bool load(const QString &url);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QWebView m_view;
    yvWebPage *m_page = nullptr;
};

void tst_yvWebPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString pages = QStringLiteral(MARLEK_TEST_PAGES);
    const QString web = path(QStringLiteral("web"));
    QCOMPARE(run(QStringLiteral("cp"), {QStringLiteral("-r"), pages + QStringLiteral("/web"), web}), 0);
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(QDir().mkpath(web + QStringLiteral("/img")));
    QVERIFY(picture.save(web + QStringLiteral("/img/pic.png")));
    const QString commonText = CContentPackages::encodePassword(QStringLiteral("common-pass"));
    const QString webText = CContentPackages::encodePassword(QStringLiteral("web-pass"));
    QCOMPARE(pack(path(QStringLiteral("common.pkg")), pages + QStringLiteral("/common"), commonText), 0);
    QCOMPARE(pack(path(QStringLiteral("web.pkg")), web, webText), 0);

    // Real files a page must not get at.
    const QString outside = path(QStringLiteral("outside"));
    QVERIFY(writeTree(outside, {{QStringLiteral("secret.txt"), "SECRET"},
                                {QStringLiteral("leak.js"), "window.leaked = true;"}}));
    QVERIFY(picture.save(outside + QStringLiteral("/pic.png")));

    m_page = new yvWebPage(&m_view);
    m_view.setPage(m_page);
    auto *manager = new YVNetworkAccessManager(m_page->networkAccessManager(), &m_view);
    manager->setArcs(
        {{path(QStringLiteral("common.pkg")), commonText}, {path(QStringLiteral("web.pkg")), webText}});
    m_page->setNetworkAccessManager(manager);
    // Let the engine pass every request on, so the manager alone decides.
    m_page->settings()->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
    m_page->settings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, true);
    m_view.resize(400, 300);
    m_view.show();
}

bool tst_yvWebPage::load(const QString &url)
{
    QSignalSpy finished(m_page, &QWebPage::loadFinished);
    m_view.load(QUrl(url));
    return finished.wait(30000) && finished.first().first().toBool();
}

void tst_yvWebPage::loadsPageFromPackages()
{
    QVERIFY(load(QStringLiteral("file:///p1.html")));
    QTRY_COMPARE(m_view.title(), QStringLiteral("ok:7:rgb(1, 2, 3)"));
}

void tst_yvWebPage::reachesNothingOutside()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString query =
        QString::number(server.serverPort()) + QLatin1Char('|') + path(QStringLiteral("outside"));
    if (!load(QStringLiteral("file:///p2.html?") + QString::fromLatin1(QUrl::toPercentEncoding(query))))
        QFAIL("isolation page did not load");
    QWebFrame *frame = m_page->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(frame->evaluateJavaScript(QStringLiteral("results.pending")).toInt(), 0, 20000);
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("results.leaks.join(', ')")).toString(), QString());
    QVERIFY(!frame->evaluateJavaScript(QStringLiteral("window.leaked === true")).toBool());
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("results.control")).toString(),
             QStringLiteral("#box { color: rgb(1, 2, 3); }\n"));
    QTest::qWait(200);
    QCOMPARE(connections, 0);
}

void tst_yvWebPage::longScriptRunsToTheEnd()
{
    bool answer = true;
    QVERIFY(QMetaObject::invokeMethod(m_page, "shouldInterruptJavaScript", Q_RETURN_ARG(bool, answer)));
    QVERIFY(!answer);

    // A question box would run its own event loop; record and close whatever modal window shows up.
    QStringList dialogs;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&dialogs] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            dialogs << QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    watch.start(200);
    QVERIFY(load(QStringLiteral("file:///p3.html")));
    QCOMPARE(m_view.title(), QStringLiteral("done:true"));
    QCOMPARE(dialogs, QStringList());
}

QTEST_MAIN(tst_yvWebPage)
#include "tst_yvwebpage.moc"
