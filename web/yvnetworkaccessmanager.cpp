#include "web/yvnetworkaccessmanager.h"

#include "web/yvzipnetworkreply.h"

#include <QNetworkProxy>
#include <QNetworkRequest>

YVNetworkAccessManager::YVNetworkAccessManager(QNetworkAccessManager *previous, QObject *parent)
    : QNetworkAccessManager(parent)
{
    if (!previous)
        return;
    // Cache and cookie jar are reparented to this manager. A proxy factory stays with previous: a
    // manager deletes its factory when it is destroyed, and the page destroys the manager it replaces.
    setCache(previous->cache());
    setCookieJar(previous->cookieJar());
    setProxy(previous->proxy());
}

YVNetworkAccessManager::~YVNetworkAccessManager() = default;

void YVNetworkAccessManager::setArcs(const YVArcList &arcs)
{
    m_arcs = arcs;
}

const YVArcList &YVNetworkAccessManager::arcs() const
{
    return m_arcs;
}

QNetworkReply *YVNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest &request,
                                                     QIODevice *outgoingData)
{
    const QString scheme = request.url().scheme();
    if (operation == GetOperation && (scheme == QLatin1String("yvz") || scheme == QLatin1String("file")))
        return new YVZipNetworkReply(m_arcs, request.url());
    return QNetworkAccessManager::createRequest(operation, QNetworkRequest(), outgoingData);
}
