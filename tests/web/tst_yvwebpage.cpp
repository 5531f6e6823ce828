#include "testpackages.h"
#include "web/ccontentpackages.h"
#include "web/yvanalysisview.h"
#include "web/yvnetworkaccessmanager.h"
#include "web/yvwebpage.h"

#include <QApplication>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>
#include <QtTest>

using namespace TestPackages;

// A bridge with one signal, which page script answers in the page's title.
class CTestBridge : public QObject
{
    Q_OBJECT
public:
    int handlers() const { return receivers(SIGNAL(answered(QString))); }
signals:
    void answered(QString value);
};

// The analysis view as the program sets it up, over packages made from a small page set.
class tst_yvWebPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsPageFromPackages();
    void reachesNothingOutside();
    void longScriptRunsToTheEnd();
    void storageIsPerFolderAndKept();
    void pageReplacedWhileLoading();
    void missingPageIsReported();
    void scriptHandlersGoWithTheirDocument();
    void unservedContentIsShown_data();
    void unservedContentIsShown();

private:
    bool load(const QString &url);
    bool loadPage(int page);
    QVariant evaluate(const QString &script)
    {
        return m_view.page()->mainFrame()->evaluateJavaScript(script);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QWebView m_view;
    YVAnalysisView *m_analysis = nullptr;
    CTestBridge m_bridge;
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
    QVERIFY(pack(path(QStringLiteral("common.pkg")), pages + QStringLiteral("/common"), commonText));
    QVERIFY(pack(path(QStringLiteral("web.pkg")), web, webText));

    // Real files a page must not get at.
    const QString outside = path(QStringLiteral("outside"));
    QVERIFY(writeTree(outside, {{QStringLiteral("secret.txt"), "SECRET"},
                                {QStringLiteral("leak.js"), "window.leaked = true;"}}));
    QVERIFY(picture.save(outside + QStringLiteral("/pic.png")));

    m_analysis = new YVAnalysisView(&m_view, m_dir.path(), &m_view);
    m_analysis->manager()->setArcs(
        {{path(QStringLiteral("common.pkg")), commonText}, {path(QStringLiteral("web.pkg")), webText}});
    m_bridge.setObjectName(QStringLiteral("bridge"));
    m_analysis->setBridge(&m_bridge);
    // Let the engine pass every request on, so the manager alone decides.
    QWebSettings::globalSettings()->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
    QWebSettings::globalSettings()->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, true);
    m_view.resize(400, 300);
    m_view.show();
}

bool tst_yvWebPage::load(const QString &url)
{
    QSignalSpy finished(&m_view, &QWebView::loadFinished);
    m_view.load(QUrl(url));
    return finished.wait(30000) && finished.first().first().toBool();
}

bool tst_yvWebPage::loadPage(int page)
{
    QSignalSpy finished(&m_view, &QWebView::loadFinished);
    m_analysis->load(page);
    return finished.wait(30000) && finished.first().first().toBool();
}

void tst_yvWebPage::loadsPageFromPackages()
{
    QVERIFY(load(QStringLiteral("file:///p1.html")));
    QTRY_COMPARE(m_view.title(), QStringLiteral("ok:7:rgb(1, 2, 3)"));
    QCOMPARE(m_analysis->page()->failedContent(), QStringList());
    QVERIFY(!evaluate(QStringLiteral("!!document.getElementById('yv-content-error')")).toBool());
}

void tst_yvWebPage::reachesNothingOutside()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QList<QByteArray> requests;
    connect(&server, &QTcpServer::newConnection, [&] {
        ++connections;
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, [&requests, socket] { requests << socket->readAll(); });
    });
    const QString query =
        QString::number(server.serverPort()) + QLatin1Char('|') + path(QStringLiteral("outside"));
    if (!load(QStringLiteral("file:///p2.html?") + QString::fromLatin1(QUrl::toPercentEncoding(query))))
        QFAIL("isolation page did not load");
    QWebFrame *frame = m_view.page()->mainFrame();
    QTRY_COMPARE_WITH_TIMEOUT(frame->evaluateJavaScript(QStringLiteral("results.pending")).toInt(), 0, 20000);
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("results.leaks.join(', ')")).toString(), QString());
    QVERIFY(!frame->evaluateJavaScript(QStringLiteral("window.leaked === true")).toBool());
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("results.control")).toString(),
             QStringLiteral("#box { color: rgb(1, 2, 3); }\n"));
    QTest::qWait(200);
    QCOMPARE(requests, QList<QByteArray>());
    QCOMPARE(connections, 0);
}

void tst_yvWebPage::longScriptRunsToTheEnd()
{
    bool answer = true;
    QVERIFY(QMetaObject::invokeMethod(m_analysis->page(), "shouldInterruptJavaScript",
                                      Q_RETURN_ARG(bool, answer)));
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

// Two storage folders in one run, as two sessions launched one after the other: each page sees
// only its own folder's values, which are on disk in that folder.
void tst_yvWebPage::storageIsPerFolderAndKept()
{
    const QString first = path(QStringLiteral("first/wk.ls"));
    const QString second = path(QStringLiteral("second/wk.ls"));
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
    struct Step {
        QString folder;
        QString found;
        QString store;
    };
    const QList<Step> steps{{first, QStringLiteral("bridge:-"), QStringLiteral("first-value")},
                            {second, QStringLiteral("bridge:-"), QStringLiteral("second-value")},
                            {first, QStringLiteral("bridge:first-value"), QString()},
                            {second, QStringLiteral("bridge:second-value"), QString()}};
    for (const Step &step : steps) {
        m_analysis->setLocalStoragePath(step.folder);
        QVERIFY(loadPage(4));
        QCOMPARE(m_view.title(), step.found);
        if (!step.store.isEmpty())
            evaluate(QStringLiteral("localStorage.setItem('marlek.test', '%1')").arg(step.store));
    }
    // The engine writes its storage in the background, a little after the change.
    const auto holds = [](const QString &folder, const QString &value) {
        const QByteArray utf16(reinterpret_cast<const char *>(value.utf16()), value.size() * 2);
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files)) {
            QFile data(file.filePath());
            if (data.open(QIODevice::ReadOnly) && data.readAll().contains(utf16))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holds(first, QStringLiteral("first-value")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(holds(second, QStringLiteral("second-value")), 10000);
    QVERIFY(!holds(first, QStringLiteral("second-value")));

    m_analysis->setLocalStoragePath(QString());
    QVERIFY(loadPage(4));
    QCOMPARE(m_view.title(), QStringLiteral("bridge:no storage"));
}

// Two sessions launched quickly one after the other: the page of the first is replaced (and
// deleted) while it still loads. The engine ends that load and its requests as the page goes,
// and nothing of the page may be called back then; the next page loads as usual.
void tst_yvWebPage::pageReplacedWhileLoading()
{
    for (int step = 0; step < 6; ++step) {
        m_analysis->load(1);
        // From at once to while its script and style sheet are on their way.
        QTest::qWait(step);
        m_analysis->setLocalStoragePath(path(QStringLiteral("quick%1/wk.ls").arg(step % 2)));
    }
    QVERIFY(loadPage(1));
    QTRY_COMPARE(m_view.title(), QStringLiteral("ok:7:rgb(1, 2, 3)"));
    QCOMPARE(m_analysis->page()->failedContent(), QStringList());
}

void tst_yvWebPage::missingPageIsReported()
{
    QSignalSpy failed(m_analysis, &YVAnalysisView::pageLoadFailed);
    QSignalSpy finished(&m_view, &QWebView::loadFinished);
    m_analysis->load(9);
    QVERIFY(finished.wait(30000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toInt(), 9);
    // A load that a newer one replaces is no failure of the page asked for.
    m_analysis->load(9);
    m_analysis->load(1);
    QTRY_COMPARE(m_view.title(), QStringLiteral("ok:7:rgb(1, 2, 3)"));
    QTest::qWait(200);
    QCOMPARE(failed.size(), 1);
}

// A handler a page connects to the bridge lives as long as its document: reloading does not
// pile handlers up, and a page replaced for another storage folder leaves none behind.
void tst_yvWebPage::scriptHandlersGoWithTheirDocument()
{
    for (int load = 0; load < 3; ++load)
        QVERIFY(loadPage(5));
    QCOMPARE(m_bridge.handlers(), 1);
    emit m_bridge.answered(QStringLiteral("once"));
    QCOMPARE(m_view.title(), QStringLiteral("answered:once"));

    m_analysis->setLocalStoragePath(path(QStringLiteral("third/wk.ls")));
    QCOMPARE(m_bridge.handlers(), 0);
    emit m_bridge.answered(QStringLiteral("nobody"));
    QVERIFY(loadPage(5));
    QCOMPARE(m_bridge.handlers(), 1);
    emit m_bridge.answered(QStringLiteral("again"));
    QCOMPARE(m_view.title(), QStringLiteral("answered:again"));
}

void tst_yvWebPage::unservedContentIsShown_data()
{
    QTest::addColumn<bool>("withCommon");
    QTest::addColumn<QByteArray>("damaged"); // an entry of web.pkg
    QTest::addColumn<QStringList>("failed");
    QTest::newRow("damaged script") << true << QByteArray("js/p1.js") << QStringList{"js/p1.js"};
    QTest::newRow("missing style sheet") << false << QByteArray() << QStringList{"css/style.css"};
    QTest::newRow("damaged picture") << true << QByteArray("img/pic.png") << QStringList{"img/pic.png"};
}

// A page whose script or style the packages could not serve says so on itself, and the page
// object names the entries (marlek-cli report fails on them).
void tst_yvWebPage::unservedContentIsShown()
{
    QFETCH(bool, withCommon);
    QFETCH(QByteArray, damaged);
    QFETCH(QStringList, failed);
    const YVArcList arcs = m_analysis->manager()->arcs();
    const QString web = path(QStringLiteral("damaged-web.pkg"));
    QFile::remove(web);
    QVERIFY(QFile::copy(arcs.at(1).first, web));
    if (!damaged.isEmpty())
        QVERIFY(damageEntry(web, damaged));
    YVArcList changed{{web, arcs.at(1).second}};
    if (withCommon)
        changed.prepend(arcs.at(0));
    m_analysis->manager()->setArcs(changed);
    QWebSettings::clearMemoryCaches(); // the entries were served before, from the sound packages
    const bool loaded = load(QStringLiteral("file:///p1.html"));
    m_analysis->manager()->setArcs(arcs);
    QVERIFY(loaded);
    QCOMPARE(m_analysis->page()->failedContent(), failed);
    const QString notice =
        evaluate(QStringLiteral("document.getElementById('yv-content-error').textContent")).toString();
    QVERIFY2(notice.contains(failed.first()) && notice.contains(QStringLiteral("reinstall")),
             qPrintable(notice));
    QVERIFY(load(QStringLiteral("file:///p1.html")));
    QCOMPARE(m_analysis->page()->failedContent(), QStringList());
}

QTEST_MAIN(tst_yvWebPage)
#include "tst_yvwebpage.moc"
