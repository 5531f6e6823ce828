/*
 * These tests pin down which requests the network manager answers from packages and what its
 * replies look like. Two small encrypted packages are built once, and their ordered list is handed
 * to a fresh manager for each request made through finishedReply. Table-driven tests cover served
 * entries, failing packages and requests that must get nothing. Two tests build a
 * YVZipNetworkReply directly to check its reading behaviour, and the last one checks what a new
 * manager takes from the one it replaces.
 */
#include "testpackages.h"
#include "web/ccontentpackages.h"
#include "web/yvnetworkaccessmanager.h"
#include "web/yvzipnetworkreply.h"

#include <QBuffer>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace TestPackages;

// Qt Test runs initTestCase once before the other slots, and a slot ending in _data supplies the
// rows for the slot of the same name without that ending. The package list set up first can
// therefore be used in the _data slots too.
class tst_YVNetworkAccessManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serves_data();
    void serves();
    void readsLikeADevice();
    void emptyEntry();
    void failures_data();
    void failures();
    void everythingElseGetsNothing_data();
    void everythingElseGetsNothing();
    void takesOverFromPrevious();

private:
    std::unique_ptr<QNetworkReply> finishedReply(QNetworkAccessManager::Operation operation, const QUrl &url,
                                                 const YVArcList &arcs);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // The order matters: common.pkg comes first, so it answers for names that both packages hold.
    YVArcList m_arcs;
    QByteArray m_big;
};

void tst_YVNetworkAccessManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The values step by 138 modulo 251 (0, 138, 25, ...) and repeat only every 251 bytes, so a
    // chunk that is lost, repeated or shifted by a few bytes shows up in the comparison.
    for (int i = 0; i < 10000; ++i)
        m_big.append(static_cast<char>((i * 7919) % 251));
    // p1.html is in both packages with different text, which lets a test tell from the content
    // which package answered. p2.html is only in the second one.
    QVERIFY(writeTree(path(QStringLiteral("common")),
                      {{QStringLiteral("p1.html"), "common p1"}, {QStringLiteral("css/s.css"), "body{}"}}));
    QVERIFY(writeTree(path(QStringLiteral("web")), {{QStringLiteral("p1.html"), "web p1"},
                                                    {QStringLiteral("p2.html"), "web p2"},
                                                    {QStringLiteral("big.bin"), m_big},
                                                    {QStringLiteral("empty.txt"), QByteArray()}}));
    // The two packages have different passwords, so serving from both proves that each is opened
    // with the text paired with it in the list.
    const QString commonText = CContentPackages::encodePassword(QStringLiteral("common-pass"));
    const QString webText = CContentPackages::encodePassword(QStringLiteral("web-password-24-chars!!"));
    QVERIFY(pack(path(QStringLiteral("common.pkg")), path(QStringLiteral("common")), commonText));
    QVERIFY(pack(path(QStringLiteral("web.pkg")), path(QStringLiteral("web")), webText));
    m_arcs = {{path(QStringLiteral("common.pkg")), commonText}, {path(QStringLiteral("web.pkg")), webText}};
}

// Sends one request through a manager that lives only for this call and returns the reply once it
// has finished. A timeout is not reported here: the caller then gets an unfinished reply, and its
// own checks have to catch that.
std::unique_ptr<QNetworkReply>
tst_YVNetworkAccessManager::finishedReply(QNetworkAccessManager::Operation operation, const QUrl &url,
                                          const YVArcList &arcs)
{
    YVNetworkAccessManager manager(nullptr);
    manager.setArcs(arcs);
    QBuffer body;
    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply> reply;
    switch (operation) {
    case QNetworkAccessManager::GetOperation:
        reply.reset(manager.get(request));
        break;
    case QNetworkAccessManager::PostOperation:
        reply.reset(manager.post(request, &body));
        break;
    case QNetworkAccessManager::PutOperation:
        reply.reset(manager.put(request, &body));
        break;
    case QNetworkAccessManager::HeadOperation:
        reply.reset(manager.head(request));
        break;
    // Stands for DeleteOperation, the only other operation the tests pass in.
    default:
        reply.reset(manager.deleteResource(request));
        break;
    }
    reply->setParent(nullptr); // outlives the manager
    // Waiting on a reply that already counts as finished could cost the full five seconds if its
    // signal has gone by, so the state is asked first.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        finished.wait(5000);
    }
    return reply;
}

void tst_YVNetworkAccessManager::serves_data()
{
    // An empty missing column means the entry must be served. Otherwise it holds the entry name
    // expected in the warning and the error text.
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("missing");
    QTest::newRow("common wins") << QUrl(QStringLiteral("file:///p1.html")) << QByteArray("common p1")
                                 << QString();
    QTest::newRow("second package") << QUrl(QStringLiteral("file:///p2.html")) << QByteArray("web p2")
                                    << QString();
    QTest::newRow("folder") << QUrl(QStringLiteral("file:///css/s.css")) << QByteArray("body{}") << QString();
    QTest::newRow("yvz scheme") << QUrl(QStringLiteral("yvz:///p2.html")) << QByteArray("web p2")
                                << QString();
    QTest::newRow("no leading slash")
        << QUrl(QStringLiteral("yvz:p2.html")) << QByteArray("web p2") << QString();
    // %32 is the character 2, so the path decodes to p2.html before the lookup.
    QTest::newRow("encoded path") << QUrl(QStringLiteral("file:///p%32.html")) << QByteArray("web p2")
                                  << QString();
    // Only one leading slash is dropped: the path //p2.html becomes /p2.html, which no package
    // holds.
    QTest::newRow("two slashes") << QUrl(QStringLiteral("file:////p2.html")) << QByteArray() << "/p2.html";
    // Entry names are matched case-sensitively, whatever the file system does.
    QTest::newRow("other case") << QUrl(QStringLiteral("file:///P1.html")) << QByteArray() << "P1.html";
    QTest::newRow("missing") << QUrl(QStringLiteral("file:///p9.html")) << QByteArray() << "p9.html";
}

void tst_YVNetworkAccessManager::serves()
{
    QFETCH(QUrl, url);
    QFETCH(QByteArray, content);
    QFETCH(QString, missing);
    // The expectation has to be registered before the request, since the warning comes while the
    // reply is constructed. Qt Test also fails the row if the message never appears.
    if (!missing.isEmpty())
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(
                QStringLiteral("YVZipNetworkReply::YVZipNetworkReply(): can't find \"%1\"").arg(missing)));
    const auto reply = finishedReply(QNetworkAccessManager::GetOperation, url, m_arcs);
    // The reply keeps the URL as requested, including percent escapes and scheme, and not the
    // entry name derived from it.
    QCOMPARE(reply->url(), url);
    if (missing.isEmpty()) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(content.size()));
        // The reply states a length but no content type, so whoever loads it has to work out the
        // type.
        QVERIFY(!reply->header(QNetworkRequest::ContentTypeHeader).isValid());
        QCOMPARE(reply->readAll(), content);
    } else {
        QCOMPARE(reply->error(), QNetworkReply::ContentNotFoundError);
        QCOMPARE(reply->errorString(), QStringLiteral("ContentNotFoundError: ") + missing);
        QVERIFY(!reply->isOpen());
    }
}

void tst_YVNetworkAccessManager::readsLikeADevice()
{
    // Built without a manager so that the slots can be connected before the event loop has a
    // chance to deliver the queued signals.
    YVZipNetworkReply reply(m_arcs, QUrl(QStringLiteral("file:///big.bin")));
    QStringList order;
    connect(&reply, &QNetworkReply::readyRead, [&order] { order << QStringLiteral("readyRead"); });
    connect(&reply, &QNetworkReply::finished, [&order] { order << QStringLiteral("finished"); });
    reply.abort(); // changes nothing
    QVERIFY(reply.isSequential());
    QCOMPARE(reply.bytesAvailable(), qint64(m_big.size()));
    QByteArray read;
    char chunk[999];
    // 10000 bytes in chunks of 999 make ten full reads and a last one of 10 bytes, so a short read
    // is covered too. After each, bytesAvailable must have dropped by exactly what was read.
    for (qint64 n; (n = reply.read(chunk, sizeof(chunk))) > 0;) {
        read.append(chunk, static_cast<int>(n));
        QCOMPARE(reply.bytesAvailable(), qint64(m_big.size() - read.size()));
    }
    QCOMPARE(read, m_big);
    // On a sequential device 0 would mean that no data is there yet, while -1 tells the reader
    // that the end is reached.
    QCOMPARE(reply.read(chunk, sizeof(chunk)), qint64(-1));
    QVERIFY(order.isEmpty()); // queued: nothing before the event loop runs
    // The macro runs the event loop while it waits. The data signal must come before finished.
    QTRY_COMPARE(order, QStringList({QStringLiteral("readyRead"), QStringLiteral("finished")}));
}

// An entry of zero bytes is a success and not a missing file: the reply is open, has no error and
// states a length of 0. Its first read already reports the end.
void tst_YVNetworkAccessManager::emptyEntry()
{
    YVZipNetworkReply reply(m_arcs, QUrl(QStringLiteral("file:///empty.txt")));
    QCOMPARE(reply.error(), QNetworkReply::NoError);
    QVERIFY(reply.isOpen());
    QCOMPARE(reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(0));
    QCOMPARE(reply.bytesAvailable(), qint64(0));
    char byte;
    QCOMPARE(reply.read(&byte, 1), qint64(-1));
}

void tst_YVNetworkAccessManager::failures_data()
{
    QTest::addColumn<YVArcList>("arcs");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // web.pkg is put first with a wrong password, and common.pkg follows with the right one. Both
    // hold p1.html, so the row shows that the search stops at the first package that has the name,
    // even when it can't be decrypted, and doesn't fall back to the next.
    const YVArcList wrongKey{
        {path(QStringLiteral("web.pkg")), CContentPackages::encodePassword(QStringLiteral("nope"))},
        m_arcs.at(0)};
    // One path doesn't exist and the other is a folder. Neither counts as an access error; the
    // entry is simply not found.
    const YVArcList missing{{path(QStringLiteral("none.pkg")), m_arcs.at(0).second},
                            {path(QStringLiteral("common")), m_arcs.at(0).second}};
    // An empty list has its own error code, distinct from a name that is absent from the packages.
    QTest::newRow("no arcs") << YVArcList() << "YVZipNetworkReply::YVZipNetworkReply(): no arcs"
                             << int(QNetworkReply::HostNotFoundError) << "HostNotFoundError";
    QTest::newRow("wrong key, first holder answers")
        << wrongKey << "YVZipNetworkReply::YVZipNetworkReply(): can't extract \"p1.html\""
        << int(QNetworkReply::ContentAccessDenied)
        << QStringLiteral("ContentAccessDenied: ") + path(QStringLiteral("web.pkg")) +
               QStringLiteral(", p1.html");
    QTest::newRow("packages missing")
        << missing << "YVZipNetworkReply::YVZipNetworkReply(): can't find \"p1.html\""
        << int(QNetworkReply::ContentNotFoundError) << "ContentNotFoundError: p1.html";
}

// Each row asks for p1.html, so only the package list decides the outcome. A failed reply must
// stay closed with nothing to read, whatever the cause.
void tst_YVNetworkAccessManager::failures()
{
    QFETCH(YVArcList, arcs);
    QFETCH(QString, warning);
    QFETCH(int, code);
    QFETCH(QString, text);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    const auto reply =
        finishedReply(QNetworkAccessManager::GetOperation, QUrl(QStringLiteral("file:///p1.html")), arcs);
    QCOMPARE(int(reply->error()), code);
    QCOMPARE(reply->errorString(), text);
    QVERIFY(!reply->isOpen());
    QCOMPARE(reply->bytesAvailable(), qint64(0));
}

void tst_YVNetworkAccessManager::everythingElseGetsNothing_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QUrl>("url");
    const auto get = int(QNetworkAccessManager::GetOperation);
    // The network rows point at port 9 of the local machine, so a request that did get through
    // would stay on it.
    QTest::newRow("http") << get << QUrl(QStringLiteral("http://127.0.0.1:9/p1.html"));
    QTest::newRow("https") << get << QUrl(QStringLiteral("https://127.0.0.1:9/p1.html"));
    QTest::newRow("ftp") << get << QUrl(QStringLiteral("ftp://127.0.0.1:9/p1.html"));
    // Unlike the rows above, data and qrc URLs need no network, and a stock QNetworkAccessManager
    // would answer them itself. They show that these schemes are refused as well.
    QTest::newRow("data") << get << QUrl(QStringLiteral("data:text/plain,leak"));
    QTest::newRow("qrc") << get
                         << QUrl(QStringLiteral("qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png"));
    // A GET for these URLs would be served, so here it is the operation alone that leads to the
    // refusal.
    QTest::newRow("post") << int(QNetworkAccessManager::PostOperation)
                          << QUrl(QStringLiteral("file:///p1.html"));
    QTest::newRow("put") << int(QNetworkAccessManager::PutOperation)
                         << QUrl(QStringLiteral("yvz:///p1.html"));
    QTest::newRow("head") << int(QNetworkAccessManager::HeadOperation)
                          << QUrl(QStringLiteral("file:///p1.html"));
    QTest::newRow("delete") << int(QNetworkAccessManager::DeleteOperation)
                            << QUrl(QStringLiteral("file:///p1.html"));
}

void tst_YVNetworkAccessManager::everythingElseGetsNothing()
{
    QFETCH(int, operation);
    QFETCH(QUrl, url);
    const auto reply = finishedReply(QNetworkAccessManager::Operation(operation), url, m_arcs);
    // finishedReply ignores a timeout, so this check is what catches a refusal that never
    // finishes.
    QVERIFY(reply->isFinished());
    // The refused reply carries no URL at all, unlike a reply for a missing entry, which keeps the
    // requested one.
    QVERIFY(reply->url().isEmpty());
    QCOMPARE(reply->error(), QNetworkReply::ProtocolUnknownError);
    QVERIFY(reply->readAll().isEmpty());
}

void tst_YVNetworkAccessManager::takesOverFromPrevious()
{
    // These are plain pointers because ownership moves during the test: previous owns the cache
    // and the jar once they are set, and the new manager must own them afterwards.
    auto *previous = new QNetworkAccessManager;
    auto *cache = new QNetworkDiskCache;
    cache->setCacheDirectory(path(QStringLiteral("cache")));
    auto *jar = new QNetworkCookieJar;
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.invalid"), 3128);
    previous->setCache(cache);
    previous->setCookieJar(jar);
    previous->setProxy(proxy);

    YVNetworkAccessManager manager(previous);
    QCOMPARE(manager.cache(), static_cast<QAbstractNetworkCache *>(cache));
    QCOMPARE(manager.cookieJar(), jar);
    QCOMPARE(manager.proxy(), proxy);
    // The package list is not part of what is taken over; it starts empty until setArcs is called.
    QVERIFY(manager.arcs().isEmpty());
    delete previous; // as the page does when it gets the new manager
    // Had the jar or the cache still belonged to previous, it would be gone by now. Calling into
    // both checks that they outlived it, which comparing pointers can't show.
    QVERIFY(manager.cookieJar()->cookiesForUrl(QUrl(QStringLiteral("http://a.invalid/"))).isEmpty());
    QCOMPARE(manager.cache()->cacheSize(), qint64(0));
}

// No window system is needed, but the application object is: the waits above depend on its event
// loop.
QTEST_GUILESS_MAIN(tst_YVNetworkAccessManager)
#include "tst_yvnetworkaccessmanager.moc"
