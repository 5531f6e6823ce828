/*
 * These helpers build, run and damage the archives that the package tests read. Encrypted packages
 * come from a folder tree through writeTree and pack, while writePlainZip goes straight to
 * minizip, so the caller picks the raw entry names. damageEntry then alters a finished archive in
 * place. Nothing is shared between calls except the files on disk, and failures come back as false
 * or -1 for the caller to check.
 */
#include "testpackages.h"

#include "web/ccontentpackages.h"
#include "web/yvzipwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <minizip/zip.h>

namespace TestPackages
{

// Both output channels are merged, so *output also holds error text. A crash or a run longer than
// 60 seconds gives -1 as well, and *output stays untouched after a timeout.
int run(const QString &program, const QStringList &args, const QString &dir, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!dir.isEmpty())
        process.setWorkingDirectory(dir);
    process.start(program, args);
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString cli()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("MARLEK_BIN_DIR")) +
           QStringLiteral("/marlek-cli");
}

bool pack(const QString &out, const QString &srcDir, const QString &encoded)
{
    // The default text is looked up by file name alone, so the folder of out plays no part.
    const QString text =
        encoded.isEmpty() ? CContentPackages::builtInEncodedPassword(QFileInfo(out).fileName()) : encoded;
    QString error;
    if (YVZipWriter::write(out, QDir(srcDir), CContentPackages::decodePassword(text).toLocal8Bit(), &error) >=
        0)
        return true;
    qWarning("TestPackages::pack(): %s", qPrintable(error));
    return false;
}

bool writeTree(const QString &dir, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = dir + QLatin1Char('/') + it.key();
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

bool writePlainZip(const QString &path, const QMap<QByteArray, QByteArray> &entries, int level)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    // The first failing step ends the loop, yet zipClose still runs below because it releases the
    // handle. It stands before ok in the final test so that short-circuiting can't skip it.
    bool ok = true;
    for (auto it = entries.cbegin(); ok && it != entries.cend(); ++it) {
        const zip_fileinfo info = {};
        ok = zipOpenNewFileInZip64(zip, it.key().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   level ? Z_DEFLATED : 0, level, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, it.value().constData(), static_cast<unsigned>(it.value().size())) ==
                 ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

bool damageEntry(const QString &package, const QByteArray &name)
{
    QFile file(package);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // Reads a little-endian number, the byte order of zip headers: bytes 34 12 give 0x1234.
    const auto le = [&bytes](int at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(bytes.at(at + i));
        return value;
    };
    // A local header has 30 fixed bytes, then the name and the extra field, then the data.
    for (int at = bytes.indexOf("PK\x03\x04"); at >= 0 && at + 30 <= bytes.size();
         at = bytes.indexOf("PK\x03\x04", at + 4)) {
        const int nameSize = int(le(at + 26, 2));
        if (bytes.mid(at + 30, nameSize) != name)
            continue;
        const int data = at + 30 + nameSize + int(le(at + 28, 2));
        const int size = int(le(at + 18, 4));
        // A size below 2 is refused, which includes a local header that leaves the size at 0.
        if (size < 2 || data + size > bytes.size())
            return false;
        // With 12 data bytes, byte 6 changes. The length stays the same, so every offset in the
        // archive still holds.
        bytes[data + size / 2] = char(bytes.at(data + size / 2) ^ 0x10);
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    return false;
}

} // namespace TestPackages
