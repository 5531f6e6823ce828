// The session info file "info.dat": a small XML document with one element per info field.
#include "session/cyvcache.h"

#include "base/sessionfiles.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <new>

namespace
{
const QMap<QString, int> &infoKeys()
{
    static const QMap<QString, int> keys{{QStringLiteral("name"), CYvCache::InfoName},
                                         {QStringLiteral("description"), CYvCache::InfoDescription},
                                         {QStringLiteral("lastpage"), CYvCache::InfoLastPage},
                                         {QStringLiteral("importcounter"), CYvCache::InfoImportCounter},
                                         {QStringLiteral("dataf"), CYvCache::InfoDataF},
                                         {QStringLiteral("firstday"), CYvCache::InfoFirstDay},
                                         {QStringLiteral("lastday"), CYvCache::InfoLastDay},
                                         {QStringLiteral("receipts"), CYvCache::InfoReceipts},
                                         {QStringLiteral("stores"), CYvCache::InfoStores},
                                         {QStringLiteral("lastimport"), CYvCache::InfoLastImport}};
    return keys;
}

const QString kRoot = QStringLiteral("yvinfo");
const QString kVersionAttribute = QStringLiteral("version");
const QString kVersion = QStringLiteral("1.0");
} // namespace

bool CYvCache::readInfoFile(const QString &path, QMap<int, QVariant> *info)
{
    qDebug("CYvCache::readInfoFile()");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("CYvCache::readInfoFile(): info file doesn't exists");
        return false;
    }
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement()) {
        if (xml.name() != kRoot || xml.attributes().value(kVersionAttribute) != kVersion) {
            xml.raiseError(tr("The file is not an yvInfo version 1.0 file."));
            return false;
        }
        while (xml.readNextStartElement()) {
            const auto key = infoKeys().constFind(xml.name().toString());
            if (key == infoKeys().constEnd()) {
                xml.skipCurrentElement();
                continue;
            }
            const QString text = xml.readElementText();
            if (xml.hasError())
                break;
            info->insert(key.value(), text);
        }
    }
    return !xml.hasError();
}

void CYvCache::writeInfo(QXmlStreamWriter &writer, QIODevice *device, const QMap<int, QVariant> &fields)
{
    writer.setDevice(device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDTD(QStringLiteral("<!DOCTYPE yvinfo>"));
    writer.writeStartElement(kRoot);
    writer.writeAttribute(kVersionAttribute, kVersion);
    for (auto field = fields.constBegin(); field != fields.constEnd(); ++field) {
        // An index without an element name would make the file unreadable; it is not stored.
        const QString name = infoKeys().key(field.key());
        if (!name.isEmpty())
            writer.writeTextElement(name, field.value().toString());
    }
    writer.writeEndDocument();
}

bool CYvCache::writeInfoFile()
{
    if (!HasWorkingDirectory())
        return false;
    qDebug("CYvCache::writeInfoFile()");
    infoWriter = new (std::nothrow) QXmlStreamWriter;
    if (!infoWriter) {
        qWarning("CYvCache::writeInfoFile(): can't spawn writer");
        return false;
    }
    // Written beside the old file and renamed over it, so a failed write keeps the old file.
    QSaveFile file(wdPath + SessionFiles::Info);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        writeInfo(*infoWriter, &file, info);
        written = !infoWriter->hasError() && file.commit();
    }
    delete infoWriter;
    infoWriter = nullptr;
    if (!written)
        qDebug("CYvCache::writeInfoFile(): can't write info file");
    return written;
}
