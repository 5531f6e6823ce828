#include "web/yvanalysisview.h"

#include "web/ccontentpackages.h"
#include "web/yvnetworkaccessmanager.h"
#include "web/yvwebpage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebSettings>
#include <QWebView>

#include <cstring>

YVAnalysisView::YVAnalysisView(QWebView *view, const QString &dataDir, QObject *managerParent,
                               const PageFactory &makePage)
    : QObject(view), m_view(view), m_dataDir(dataDir), m_makePage(makePage)
{
    if (!m_makePage)
        m_makePage = [](QWebView *owner) { return new yvWebPage(owner); };
    m_page = m_makePage(m_view);
    m_view->setPage(m_page);
    m_manager = new YVNetworkAccessManager(m_page->networkAccessManager(), managerParent);
    m_manager->setArcs(CContentPackages::list(m_dataDir));
    installPage();
    connect(m_view, &QWebView::loadFinished, this, &YVAnalysisView::loadFinished);
}

YVAnalysisView::~YVAnalysisView()
{
    dropScriptConnections();
}

QString YVAnalysisView::defaultDataDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../data"));
}

QUrl YVAnalysisView::pageUrl(int page)
{
    return QUrl(QStringLiteral("file:///p%1.html").arg(page));
}

int YVAnalysisView::pageNumber(const QUrl &url)
{
    static const QRegularExpression form(QStringLiteral("^/p([0-9]+)\\.html$"));
    const QRegularExpressionMatch match = form.match(url.path());
    return url.scheme() == QLatin1String("file") && match.hasMatch() ? match.captured(1).toInt() : 0;
}

void YVAnalysisView::setBridge(QObject *bridge)
{
    dropScriptConnections();
    m_bridge = bridge;
}

// The engine keeps every handler a page script connects to a bridge signal, after the document
// that connected it is gone and even after its page is deleted: each answer would run the
// handlers of every page shown before, and those of a deleted page crash. They are cut off from
// the bridge when their document goes; the engine still owns (and deletes) the objects.
// The engine is built without run-time type information, which the undefined-behaviour
// sanitizer's check of member calls needs, so that check is off for this loop over its objects.
__attribute__((no_sanitize("vptr"))) void YVAnalysisView::dropScriptConnections()
{
    if (!m_bridge)
        return;
    const QObjectList children = m_bridge->children();
    for (QObject *child : children) {
        // The meta-object is asked here, not through QObject::inherits, whose own check would run.
        const QMetaObject *meta = child->metaObject();
        if (std::strcmp(meta->className(), "JSC::Bindings::QtConnectionObject") == 0)
            QObject::disconnect(m_bridge, nullptr, child, nullptr);
    }
}

void YVAnalysisView::setLocalStoragePath(const QString &path)
{
    QWebSettings *settings = QWebSettings::globalSettings();
    if (path.isEmpty()) {
        settings->setAttribute(QWebSettings::LocalStorageEnabled, false);
        m_storagePath.clear();
        return;
    }
    settings->setLocalStoragePath(path);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
    if (path == m_storagePath)
        return;
    m_storagePath = path;
    dropScriptConnections();
    // The view deletes the page it had at once.
    m_page = m_makePage(m_view);
    m_view->setPage(m_page);
    installPage();
}

void YVAnalysisView::installPage()
{
    m_page->setNetworkAccessManager(m_manager);
    connect(m_page->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &YVAnalysisView::addJavaScriptObject);
}

void YVAnalysisView::addJavaScriptObject()
{
    qDebug() << "YVAnalysisView::addJavaScriptObject()";
    dropScriptConnections();
    if (m_bridge)
        m_page->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("yvDataBridge"), m_bridge);
}

void YVAnalysisView::load(int page)
{
    m_requested = page;
    m_view->load(pageUrl(page));
}

namespace
{
const char kLeavingMark[] = "data-mk-leaving";
const char kReadyClass[] = "mk-ready";
} // namespace

void YVAnalysisView::markLeaving()
{
    m_page->mainFrame()->documentElement().setAttribute(QLatin1String(kLeavingMark), QStringLiteral("1"));
}

bool YVAnalysisView::isReady() const
{
    const QWebElement root = m_page->mainFrame()->documentElement();
    return !root.hasAttribute(QLatin1String(kLeavingMark)) &&
           root.classes().contains(QLatin1String(kReadyClass));
}

bool YVAnalysisView::waitUntilReady(int timeoutMs, int pollMs)
{
    if (isReady())
        return true;
    QEventLoop loop;
    QTimer poll, timeout;
    bool ready = false;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        ready = isReady();
        if (ready)
            loop.quit();
    });
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(pollMs);
    timeout.setSingleShot(true);
    timeout.start(timeoutMs);
    loop.exec();
    return ready;
}

bool YVAnalysisView::waitUntilReadyAndDrawAll(int timeoutMs)
{
    if (!waitUntilReady(timeoutMs))
        return false;
    m_page->mainFrame()->evaluateJavaScript(
        QStringLiteral("typeof marlekDrawAll === 'function' && marlekDrawAll()"));
    return true;
}

QString YVAnalysisView::pageErrors() const
{
    return m_page->mainFrame()
        ->evaluateJavaScript(QStringLiteral("window.marlekErrors ? marlekErrors.join('; ') : ''"))
        .toString();
}

QString YVAnalysisView::pendingWidgets() const
{
    return m_page->mainFrame()
        ->evaluateJavaScript(QStringLiteral(
            "typeof marlekPending === 'function' ? marlekPending().join(', ') : 'no report library'"))
        .toString();
}

void YVAnalysisView::loadFinished(bool ok)
{
    // A load that another one replaced also ends unsuccessfully; only the page asked for last counts.
    if (!ok && m_requested > 0 && m_page->mainFrame()->requestedUrl() == pageUrl(m_requested))
        emit pageLoadFailed(m_requested);
}
