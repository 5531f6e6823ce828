/*
 * Answers a request from zip packages while still in its constructor. serve looks for the entry
 * package by package and loads it whole into m_data; readData then hands it out, with m_pos
 * marking how far it got. Once constructed, the reply no longer needs the packages.
 */
#include "web/yvzipnetworkreply.h"

#include "web/yvzip.h"

#include <QDebug>

#include <cstring>

YVZipNetworkReply::YVZipNetworkReply(const YVArcList &arcs, const QUrl &url)
    : QNetworkReply(nullptr), m_arcs(arcs)
{
    setUrl(url);
    const QString entry = entryName(url);
    if (m_arcs.isEmpty()) {
        qWarning() << "YVZipNetworkReply::YVZipNetworkReply(): no arcs";
        fail(HostNotFoundError, QStringLiteral("HostNotFoundError"));
    } else {
        serve(entry);
    }
    // Nobody can connect before the constructor returns, so a direct signal would go unheard.
    // Posted after serve, it also arrives after readyRead.
    QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
}

YVZipNetworkReply::~YVZipNetworkReply() = default;

QString YVZipNetworkReply::entryName(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    // A path of /img/a%20b.png becomes "img/a b.png".
    return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

// The first package holding the entry answers, right or wrong; the others are not asked.
void YVZipNetworkReply::serve(const QString &entry)
{
    YVZip zip;
    for (const QPair<QString, QString> &arc : qAsConst(m_arcs)) {
        // A package that doesn't open is passed over like one without the entry, so it can end in
        // ContentNotFoundError.
        if (!zip.open(arc.first, CContentPackages::decodePassword(arc.second)) || !zip.hasFile(entry))
            continue;
        if (!zip.readFile(entry, m_data)) {
            m_data.clear();
            qWarning() << "YVZipNetworkReply::YVZipNetworkReply(): can't extract" << entry;
            fail(ContentAccessDenied,
                 QStringLiteral("ContentAccessDenied: ") + arc.first + QStringLiteral(", ") + entry);
            return;
        }
        // Unbuffered keeps QIODevice from reading ahead into a buffer that bytesAvailable doesn't
        // count.
        open(ReadOnly | Unbuffered);
        setHeader(QNetworkRequest::ContentLengthHeader, m_data.size());
        QMetaObject::invokeMethod(this, "readyRead", Qt::QueuedConnection);
        return;
    }
    qWarning() << "YVZipNetworkReply::YVZipNetworkReply(): can't find" << entry;
    fail(ContentNotFoundError, QStringLiteral("ContentNotFoundError: ") + entry);
}

void YVZipNetworkReply::fail(NetworkError code, const QString &text)
{
    emit errorOccurred(code);
    setError(code, text);
}

bool YVZipNetworkReply::isSequential() const
{
    return true;
}

qint64 YVZipNetworkReply::bytesAvailable() const
{
    return m_data.size() - m_pos;
}

// Loading is over before anyone can call this, so there is nothing to stop.
void YVZipNetworkReply::abort() {}

qint64 YVZipNetworkReply::readData(char *data, qint64 maxSize)
{
    // An empty entry gives -1, the end of the data, on the first read.
    if (m_pos >= m_data.size())
        return -1;
    const qint64 count = qMin(maxSize, m_data.size() - m_pos);
    // The framework asks for zero bytes with a null buffer, which memcpy must never see.
    if (count > 0)
        std::memcpy(data, m_data.constData() + m_pos, static_cast<size_t>(count));
    m_pos += count;
    return count;
}
