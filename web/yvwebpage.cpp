#include "web/yvwebpage.h"

#include "web/yvzipnetworkreply.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebFrame>

namespace
{
// Sockets and workers open connections of their own, past the network access manager that
// serves the packages and refuses everything else: a page gets neither. Run in every frame before
// any of its scripts, on the window and everything it inherits from.
const char kLockDown[] = R"JS((function () {
  var names = ['WebSocket', 'Worker', 'SharedWorker'];
  for (var object = window; object; object = Object.getPrototypeOf(object)) {
    names.forEach(function (name) {
      if (Object.prototype.hasOwnProperty.call(object, name))
        Object.defineProperty(object, name, {value: undefined, writable: false, configurable: false});
    });
  }
})();)JS";

// A bar at the top of the page with the text; textContent, so entry names stay text.
const char kNotice[] = R"JS((function (text) {
  var bar = document.createElement('div');
  bar.id = 'yv-content-error';
  bar.setAttribute('role', 'alert');
  bar.style.cssText = 'position:fixed;top:0;left:0;right:0;z-index:2147483647;padding:10px 16px;' +
    'background:#b3261e;color:#fff;font:14px sans-serif;';
  bar.textContent = text;
  (document.body || document.documentElement).appendChild(bar);
})(%1[0]);)JS";

void lockDown(QWebFrame *frame)
{
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, frame,
                     [frame] { frame->evaluateJavaScript(QString::fromLatin1(kLockDown)); });
}

// Without its scripts or styles a page shows empty or broken widgets; a damaged entry of any kind
// means a damaged package.
bool isNeededContent(const QNetworkReply *reply)
{
    const QString scheme = reply->url().scheme();
    if (scheme != QLatin1String("file") && scheme != QLatin1String("yvz"))
        return false;
    const QString path = reply->url().path();
    return reply->error() == QNetworkReply::ContentAccessDenied || path.endsWith(QLatin1String(".js")) ||
           path.endsWith(QLatin1String(".css"));
}
} // namespace

yvWebPage::yvWebPage(QObject *parent) : QWebPage(parent)
{
    lockDown(mainFrame());
    connect(this, &QWebPage::frameCreated, this, &lockDown);
    connect(this, &QWebPage::loadFinished, this, &yvWebPage::reportFailedContent);
}

// A page replaced while it loads (a session launched right after another) is deleted at once: the
// engine ends its load and its requests while QWebPage destroys itself, when this part of the
// object is already gone, and must call none of its slots then.
yvWebPage::~yvWebPage()
{
    disconnect(this, nullptr, this, nullptr);
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
}

// Long statements and charts keep the page busy on purpose; never ask the user to stop them.
bool yvWebPage::shouldInterruptJavaScript()
{
    return false;
}

// Every navigation of the main frame starts a new page: its requests are watched from here on.
bool yvWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    if (frame == mainFrame()) {
        m_failedContent.clear();
        m_watched = networkAccessManager();
        connect(m_watched, &QNetworkAccessManager::finished, this, &yvWebPage::noteReply,
                Qt::UniqueConnection);
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

void yvWebPage::noteReply(QNetworkReply *reply)
{
    if (reply->error() == QNetworkReply::NoError || !isNeededContent(reply))
        return;
    const QString entry = YVZipNetworkReply::entryName(reply->url());
    if (!m_failedContent.contains(entry))
        m_failedContent << entry;
}

void yvWebPage::reportFailedContent(bool loaded)
{
    if (!loaded || m_failedContent.isEmpty())
        return;
    qWarning() << "yvWebPage: content missing or damaged in the packages -" << m_failedContent;
    const QString text = tr("This page could not load %1 from the content packages, so it may be incomplete "
                            "or empty. The packages are missing or damaged: reinstall the program.")
                             .arg(m_failedContent.join(QStringLiteral(", ")));
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    mainFrame()->evaluateJavaScript(QString::fromLatin1(kNotice).arg(quoted));
}
