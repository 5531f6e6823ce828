// The session info file "info.dat": a small XML document with one element per info field.
#include "session/cyvcache.h"

#include "base/cfilewriter.h"
#include "base/sessionfiles.h"
#include "session/csessionsummary.h"

#include <QDebug>
#include <QFile>
#include <QLockFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <new>

namespace
{
// Serves both directions: readInfoFile looks an index up by element name, writeInfo finds the name
// by index. Each index may therefore stand here once only, and a renamed element makes the field
// in existing files unknown, so it is skipped on reading.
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
                                         {QStringLiteral("lastimport"), CYvCache::InfoLastImport},
                                         {QStringLiteral("server"), CYvCache::InfoServer},
                                         {QStringLiteral("shared"), CYvCache::InfoShared}};
    return keys;
}

// Another program rewrites the file within milliseconds; waiting longer means it hangs.
const int InfoLockWaitMs = 5000;
// A program killed between creating the lock file and writing its process id into it leaves an
// empty file that only its age can show to be stale: the next import, started at once, must not
// wait for it longer than the lock is ever held.
const int InfoLockStaleMs = 2000;

// The stale age (2000) has to stay below the wait (5000), so that one call outlasts an abandoned
// empty lock file and still gets the lock.
bool lockInfo(QLockFile &lock)
{
    lock.setStaleLockTime(InfoLockStaleMs);
    return lock.tryLock(InfoLockWaitMs);
}
// Reading compares the root name and the version exactly; changing either makes existing info
// files unreadable.
const QString kRoot = QStringLiteral("yvinfo");
const QString kVersionAttribute = QStringLiteral("version");
const QString kVersion = QStringLiteral("1.0");
} // namespace

// Adds to *info without clearing it, so fields the file lacks keep what the caller had there. On
// false, *info may already hold the fields read before the error; an empty file counts as an error
// too.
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
            // An element nested inside a field is an error here and fails the whole file, unlike
            // an unknown field, which is skipped.
            const QString text = xml.readElementText();
            if (xml.hasError())
                break;
            // Values from the file are always strings, whatever type was written; a repeated
            // element overwrites the earlier one.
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

bool CYvCache::saveInfo(const QString &path, QXmlStreamWriter &writer, const QMap<int, QVariant> &fields)
{
    CFileWriter file(path);
    if (file.open()) {
        writeInfo(writer, file.device(), fields);
        // The writer is the caller's and outlives the local file, so it must not keep pointing at
        // that file's device.
        writer.setDevice(nullptr);
        if (file.commit())
            return true;
    }
    qWarning() << "CYvCache::saveInfo():" << file.errorString();
    return false;
}

// A three-way merge with infoAsRead as the common base. With the counter at 3 in info and
// infoAsRead and 4 on disk, 4 stays; with the last page read as 2, now 5 in info, 5 wins, even if
// the disk value changed as well.
QMap<int, QVariant> CYvCache::mergedInfo(const QMap<int, QVariant> &onDisk) const
{
    QMap<int, QVariant> merged = DefaultInfo();
    for (auto field = onDisk.constBegin(); field != onDisk.constEnd(); ++field)
        merged.insert(field.key(), field.value());
    // A key in both maps comes up twice, which is harmless as the second pass repeats the same
    // result. The keys of infoAsRead are needed to notice fields removed from info.
    const QList<int> keys = info.keys() + infoAsRead.keys();
    for (const int key : keys) {
        // Compared as text because a field set as the number 5 comes back from the file as "5".
        // The contains() test tells an empty field from an absent one.
        if (info.value(key).toString() == infoAsRead.value(key).toString() &&
            info.contains(key) == infoAsRead.contains(key))
            continue;
        if (info.contains(key))
            merged.insert(key, info.value(key));
        else
            merged.remove(key);
    }
    return merged;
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
    // Held from the read to the replacement, so no import can raise the counter in between and
    // have it overwritten.
    QLockFile lock(wdPath + SessionFiles::InfoLock);
    bool written = lockInfo(lock);
    QMap<int, QVariant> onDisk;
    // Without a readable file there is nothing to merge with, and info is written as it stands.
    const QMap<int, QVariant> fields =
        readInfoFile(wdPath + SessionFiles::Info, &onDisk) ? mergedInfo(onDisk) : info;
    written = written && saveInfo(wdPath + SessionFiles::Info, *infoWriter, fields);
    delete infoWriter;
    infoWriter = nullptr;
    if (!written) {
        qDebug("CYvCache::writeInfoFile(): can't write info file");
        return false;
    }
    // Only after a successful write do both maps move on; after a failure the changes still differ
    // from infoAsRead and go into the next attempt.
    info = fields;
    infoAsRead = fields;
    return true;
}

bool CYvCache::RefreshInfo()
{
    QMap<int, QVariant> onDisk;
    if (!HasWorkingDirectory() || !readInfoFile(wdPath + SessionFiles::Info, &onDisk))
        return false;
    info = mergedInfo(onDisk);
    // The base becomes the disk's fields, not the merged ones, so unsaved changes still count as
    // this cache's own at the next write.
    infoAsRead = onDisk;
    return true;
}

bool CYvCache::RecordImport(const QString &path, const QString &key)
{
    // The lock lasts until return: two imports ending together would otherwise both read 3 and
    // both write 4.
    QLockFile lock(path + SessionFiles::InfoLock);
    QMap<int, QVariant> fields;
    if (!lockInfo(lock) || !readInfoFile(path + SessionFiles::Info, &fields)) {
        qWarning() << "CYvCache::RecordImport(" << path << "): can't read info file";
        return false;
    }
    // A missing or non-numeric counter counts as 0 and becomes 1.
    fields.insert(InfoImportCounter, fields.value(InfoImportCounter).toInt() + 1);
    // The figures are a convenience of the list; the counter is what makes the session usable.
    CSessionSummary::update(path, key, &fields);
    QXmlStreamWriter writer;
    if (!saveInfo(path + SessionFiles::Info, writer, fields)) {
        qWarning() << "CYvCache::RecordImport(" << path << "): can't write info file";
        return false;
    }
    return true;
}
