/*
 * Packs a folder into an encrypted zip package. The entry list is collected and checked first,
 * then addEntries runs minizip over the file writer's device through a set of callbacks, and
 * addEntry compresses and encrypts each file in memory before handing it over as raw bytes. The
 * target is committed only after minizip has closed the archive without error. Errors travel up as
 * false with a text in *error, which write() replaces by the file writer's own reason when there
 * is one.
 */
#include "web/yvzipwriter.h"

#include "base/cfilewriter.h"
#include "web/yvzipcipher.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>
#include <zlib.h>

namespace
{
// minizip writes through these into the writer's device, whose file replaces the target only
// once the package is complete.
voidpf openDevice(voidpf opaque, const void *, int)
{
    // The device is already open and serves as the stream itself, so file name and mode are
    // ignored.
    return opaque;
}

uLong readDevice(voidpf, voidpf stream, void *buffer, uLong size)
{
    // QIODevice reports failure as -1, which would turn into a huge count in the unsigned result;
    // 0 reads as a short transfer instead.
    const qint64 read = static_cast<QIODevice *>(stream)->read(static_cast<char *>(buffer), qint64(size));
    return read < 0 ? 0 : uLong(read);
}

uLong writeDevice(voidpf, voidpf stream, const void *buffer, uLong size)
{
    const qint64 written =
        static_cast<QIODevice *>(stream)->write(static_cast<const char *>(buffer), qint64(size));
    // A count below the requested size is how minizip learns that a write failed.
    return written < 0 ? 0 : uLong(written);
}

ZPOS64_T tellDevice(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice *>(stream)->pos());
}

long seekDevice(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    // Closing an entry makes minizip go back to fill in its CRC and sizes, so the device must be
    // seekable. ZLIB_FILEFUNC_SEEK_SET keeps base at 0.
    auto *device = static_cast<QIODevice *>(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = device->size();
    return device->seek(base + qint64(offset)) ? 0 : -1;
}

int closeDevice(voidpf, voidpf)
{
    // The device belongs to the file writer, which still has to commit it after zipClose.
    return 0;
}

int deviceError(voidpf, voidpf)
{
    // Failures are reported through the counts and seek results above.
    return 0;
}

zlib_filefunc64_def deviceFunctions(QIODevice *device)
{
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = openDevice;
    functions.zread_file = readDevice;
    functions.zwrite_file = writeDevice;
    functions.ztell64_file = tellDevice;
    functions.zseek64_file = seekDevice;
    functions.zclose_file = closeDevice;
    functions.zerror_file = deviceError;
    functions.opaque = device;
    return functions;
}

zip_fileinfo entryInfo(const QFileInfo &file)
{
    // The DOS date field stays 0, which makes minizip take the time from tmz_date.
    const QDateTime time = file.lastModified();
    zip_fileinfo info = {};
    info.tmz_date.tm_sec = static_cast<uInt>(time.time().second());
    info.tmz_date.tm_min = static_cast<uInt>(time.time().minute());
    info.tmz_date.tm_hour = static_cast<uInt>(time.time().hour());
    info.tmz_date.tm_mday = static_cast<uInt>(time.date().day());
    // Months count from 0 here, as in struct tm: March is 2. The year is given in full.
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
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the buffer is then cut to what was produced.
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
    // The CRC covers the plain file content, which is what the reader checks after inflating.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()),
                            static_cast<uInt>(data.size()));
    QByteArray body;
    if (!deflated(data, &body)) {
        *error = QStringLiteral("can't compress ") + path;
        return false;
    }
    // Each entry needs a fresh cipher, as the keys start from the password again. The header must
    // be encrypted before the body, because the reader decrypts them in that order with one
    // running key state.
    YVZipCipher cipher(password);
    QByteArray stored = cipher.encryptedHeader(static_cast<quint32>(crc));
    cipher.encrypt(body.data(), body.size());
    stored += body;

    const zip_fileinfo info = entryInfo(QFileInfo(path));
    const QByteArray name = entry.toLocal8Bit();
    const uLong encryptedFlag = 1;
    // The 1 after the level selects raw mode: minizip copies the bytes as they are and merely
    // records the method as deflate. The password argument stays null, so minizip adds no
    // encryption of its own.
    bool ok = zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_BEST_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                      Z_DEFAULT_STRATEGY, nullptr, 0, 0, encryptedFlag, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, stored.constData(), static_cast<unsigned>(stored.size())) == ZIP_OK;
    // In raw mode minizip cannot know the plain size and CRC, so they are passed in. A file of
    // 1000 bytes deflated to 400 is stored as 412 with the header, and 1000 is the size given
    // here. The call stands before "&& ok" so that the entry is closed even after a failed write.
    ok = zipCloseFileInZipRaw64(zip, static_cast<ZPOS64_T>(data.size()), crc) == ZIP_OK && ok;
    if (!ok)
        *error = QStringLiteral("can't add ") + entry;
    return ok;
}

bool addEntries(QIODevice *device, const QString &target, const QDir &root, const QStringList &entries,
                const QByteArray &password, QString *error)
{
    zlib_filefunc64_def functions = deviceFunctions(device);
    // The name is only passed on to openDevice, which ignores it.
    zipFile zip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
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
    // zipClose writes the central directory and frees the handle, so it runs after a failed entry
    // too; testing ok last keeps that entry's error text.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        *error = QStringLiteral("can't finish ") + target;
        ok = false;
    }
    return ok;
}
} // namespace

QStringList YVZipWriter::entriesBelow(const QDir &root)
{
    QStringList entries;
    QDirIterator it(root.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << root.relativeFilePath(it.next());
    // The iterator promises no order, so sorting makes the sequence independent of the file
    // system.
    entries.sort();
    return entries;
}

int YVZipWriter::write(const QString &target, const QDir &root, const QByteArray &password, QString *error)
{
    if (!root.exists()) {
        *error = QStringLiteral("no folder ") + root.path();
        return -1;
    }
    const QStringList entries = entriesBelow(root);
    for (const QString &entry : entries) {
        // Measured in the local 8-bit encoding that addEntry stores, not in characters: 255 bytes
        // pass, 256 do not. All names are checked before the target is touched.
        if (entry.toLocal8Bit().size() > MaxEntryName) {
            *error = QStringLiteral("entry name too long: ") + entry;
            return -1;
        }
    }
    CFileWriter file(target);
    if (!file.open()) {
        *error = file.errorString();
        return -1;
    }
    if (!addEntries(file.device(), target, root, entries, password, error)) {
        // minizip only counts bytes; the writer knows why they did not go.
        if (!file.errorString().isEmpty())
            *error = file.errorString();
        return -1; // the unfinished file goes with `file`
    }
    if (!file.commit()) {
        *error = file.errorString();
        return -1;
    }
    // An empty folder gives a valid package and 0, so callers must test for -1 rather than for
    // zero.
    return entries.size();
}
