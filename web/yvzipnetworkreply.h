#ifndef YVZIPNETWORKREPLY_H
#define YVZIPNETWORKREPLY_H

#include "web/ccontentpackages.h"

#include <QNetworkReply>

// The answer to one page request, read whole from the first content package holding the entry.
// Complete when constructed; its readyRead (on success) and finished arrive queued.
class YVZipNetworkReply : public QNetworkReply
{
    Q_OBJECT
public:
    YVZipNetworkReply(const YVArcList &arcs, const QUrl &url);
    ~YVZipNetworkReply() override;

    bool isSequential() const override;
    qint64 bytesAvailable() const override;
    void abort() override;

    // The URL's decoded path less one leading "/".
    static QString entryName(const QUrl &url);

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    void serve(const QString &entry);
    void fail(NetworkError code, const QString &text);

    QByteArray m_data;
    qint64 m_pos = 0;
    YVArcList m_arcs;
};

#endif
