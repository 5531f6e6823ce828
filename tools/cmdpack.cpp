// marlek-cli pack: builds a content package from a folder.
#include "tools/ccommand.h"
#include "web/ccontentpackages.h"
#include "web/yvzipcipher.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>
#include <zlib.h>

static int runPack(QStringList args);

static CCommand
    c("pack",
      "pack OUT.pkg SRC_DIR [--encoded TEXT]  (every file below SRC_DIR, deflated and encrypted "
      "under the password decoded from TEXT; default: the build's text for common.pkg or web.pkg)",
      runPack);

namespace
{
// Longer names are never found by the reader.
const int kMaxEntryName = 255;

// Relative paths with "/" separators, sorted so that equal folders give equal packages.
QStringList entriesBelow(const QDir &root)
{
    QStringList entries;
    QDirIterator it(root.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << root.relativeFilePath(it.next());
    entries.sort();
    return entries;
}

zip_fileinfo entryInfo(const QFileInfo &file)
{
    const QDateTime time = file.lastModified();
    zip_fileinfo info = {};
    info.tmz_date.tm_sec = static_cast<uInt>(time.time().second());
    info.tmz_date.tm_min = static_cast<uInt>(time.time().minute());
    info.tmz_date.tm_hour = static_cast<uInt>(time.time().hour());
    info.tmz_date.tm_mday = static_cast<uInt>(time.date().day());
    info.tmz_date.tm_mon = static_cast<uInt>(time.date().month() - 1);
    info.tmz_date.tm_year = static_cast<uInt>(time.date().year());
    return info;
}

// Raw deflate of the whole entry at the best level.
bool deflated(const QByteArray &data, QByteArray *out)
{
    z_stream stream = {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out->resize(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out->data());
    stream.avail_out = static_cast<uInt>(out->size());
    const bool ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out->resize(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return ok;
}

// The entry goes to minizip already compressed and encrypted (the system's minizip encrypts wrongly
// on 64-bit platforms); the flag base marks it encrypted.
bool addEntry(zipFile zip, const QString &entry, const QString &path, const QByteArray &password,
              QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("can't read ") + path;
        return false;
    }
    const QByteArray data = file.readAll();
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()),
                            static_cast<uInt>(data.size()));
    QByteArray body;
    if (!deflated(data, &body)) {
        *error = QStringLiteral("can't compress ") + path;
        return false;
    }
    YVZipCipher cipher(password);
    QByteArray stored = cipher.encryptedHeader(static_cast<quint32>(crc));
    cipher.encrypt(body.data(), body.size());
    stored += body;

    const zip_fileinfo info = entryInfo(QFileInfo(path));
    const QByteArray name = entry.toLocal8Bit();
    const uLong encryptedFlag = 1;
    bool ok = zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_BEST_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, encryptedFlag, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, stored.constData(), static_cast<unsigned>(stored.size())) == ZIP_OK;
    ok = zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(data.size()), crc) == ZIP_OK && ok;
    if (!ok)
        *error = QStringLiteral("can't add ") + entry;
    return ok;
}

bool writePackage(const QString &target, const QDir &root, const QStringList &entries,
                  const QByteArray &password, QString *error)
{
    zipFile zip = zipOpen64(QFile::encodeName(target).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        *error = QStringLiteral("can't create ") + target;
        return false;
    }
    bool ok = true;
    for (const QString &entry : entries) {
        ok = addEntry(zip, entry, root.filePath(entry), password, error);
        if (!ok)
            break;
    }
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        *error = QStringLiteral("can't finish ") + target;
        ok = false;
    }
    return ok;
}

// Written beside the target and moved over it, so a failed run leaves no half package.
bool replaceWith(const QString &part, const QString &out, QString *error)
{
    QFile::remove(out);
    if (QFile::rename(part, out))
        return true;
    *error = QStringLiteral("can't write ") + out;
    return false;
}
} // namespace

static int runPack(QStringList args)
{
    QString encoded, error;
    if (!CCommand::takeValue(args, QStringLiteral("--encoded"), &encoded, &error))
        return c.usageError(error);
    if (args.size() != 2 || args.at(0).startsWith(QLatin1String("--")) ||
        args.at(1).startsWith(QLatin1String("--")))
        return c.usageError(QString());
    const QString out = args.at(0);
    const QDir root(args.at(1));
    if (encoded.isEmpty())
        encoded = CContentPackages::builtInEncodedPassword(QFileInfo(out).fileName());
    if (encoded.isEmpty())
        return c.usageError(QStringLiteral("--encoded is needed for ") + QFileInfo(out).fileName());
    const QByteArray password = CContentPackages::decodePassword(encoded).toLocal8Bit();
    if (password.isEmpty())
        return c.usageError(QStringLiteral("the text decodes to an empty password"));
    if (!root.exists()) {
        printErr(QStringLiteral("marlek-cli pack: no folder ") + args.at(1));
        return CCommand::Failed;
    }
    const QStringList entries = entriesBelow(root);
    for (const QString &entry : entries) {
        if (entry.toLocal8Bit().size() > kMaxEntryName) {
            printErr(QStringLiteral("marlek-cli pack: entry name too long: ") + entry);
            return CCommand::Failed;
        }
    }
    const QString part = out + QStringLiteral(".part");
    if (!writePackage(part, root, entries, password, &error) || !replaceWith(part, out, &error)) {
        QFile::remove(part);
        printErr(QStringLiteral("marlek-cli pack: ") + error);
        return CCommand::Failed;
    }
    printOut(QStringLiteral("packed %1 entries into %2").arg(entries.size()).arg(out));
    return CCommand::Ok;
}
