#ifndef YVNETWORKACCESSMANAGER_H
#define YVNETWORKACCESSMANAGER_H

#include "web/ccontentpackages.h"

#include <QNetworkAccessManager>

// Serves the web view from the content packages: get requests of the schemes "file" and "yvz" are
// answered from the packages; every other request goes on with an empty URL, so pages reach neither
// the network nor the local disk.
class YVNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // Takes over the cache, cookie jar and proxy of previous (the page's manager until now).
    YVNetworkAccessManager(QNetworkAccessManager *previous, QObject *parent = nullptr);
    ~YVNetworkAccessManager() override;

    // The packages in search order; empty until set.
    void setArcs(const YVArcList &arcs);
    const YVArcList &arcs() const;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    YVArcList m_arcs;
};

#endif
