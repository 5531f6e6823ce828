/*
 * Reads and unpacks entries of one open archive. Both readFile and extractFile go through
 * openEntry, which makes the named entry minizip's current one, and then copyEntry, which pulls
 * its raw bytes and closes it again. Each chunk passes through an EntryDecoder that decrypts,
 * inflates, counts and checksums it before a sink receives it, either a byte array or a file
 * writer. Since the CRC can only be judged after the last chunk, sinks get data before the entry
 * is known to be good, and only the returned result settles that.
 */
#include "web/yvzip.h"

#include "base/cfilewriter.h"
#include "web/yvzipcipher.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <new>

#include <zlib.h>

#ifdef Q_OS_WIN
#include <minizip/iowin32.h>
#endif

namespace
{
const int kChunk = 4096;

// Entry names the archive may hold but that must not be written outside the target directory.
bool leavesDirectory(const QString &name)
{
    // Backslashes and drive letters are refused on every platform, not only on Windows.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return true;
    QString path = name;
    // Only a whole ".." component counts: "a/../b" and "a\..\b" are refused, "a..b" passes.
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'))
        .split(QLatin1Char('/'))
        .contains(QStringLiteral(".."));
}

// Turns the undecoded bytes of one entry into its content: decryption, then stored or deflated.
class EntryDecoder
{
public:
    EntryDecoder(const unz_file_info64 &info, const QString &password, char *out)
        : m_method(info.compression_method), m_expectedCrc(static_cast<quint32>(info.crc)), m_out(out)
    {
        if (!password.isEmpty())
            m_cipher.reset(new YVZipCipher(password.toLocal8Bit()));
        m_headerLeft = m_cipher ? YVZipCipher::HeaderSize : 0;
        // Negative window bits mean raw deflate, as zip entries carry no zlib header. m_inflating
        // also records that there is a stream for the destructor to end.
        m_inflating = m_method == Z_DEFLATED && inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    }
    ~EntryDecoder()
    {
        if (m_inflating)
            inflateEnd(&m_stream);
    }
    // A copy would share the inflate state behind m_stream and end it twice.
    EntryDecoder(const EntryDecoder &) = delete;
    EntryDecoder &operator=(const EntryDecoder &) = delete;

    bool usable() const { return m_method == 0 || m_inflating; }

    template <typename Sink> bool feed(char *data, int size, Sink &sink)
    {
        // The header has to be decrypted too, although it is dropped below: the cipher's keys
        // advance with every plaintext byte. With a first chunk of 4096 bytes, 12 are skipped and
        // 4084 go on; a header split over several chunks is counted down in m_headerLeft.
        if (m_cipher)
            m_cipher->decrypt(data, size);
        const int skip = qMin(size, m_headerLeft);
        m_headerLeft -= skip;
        data += skip;
        size -= skip;
        if (m_method == 0)
            return deliver(data, size, sink);
        return inflateChunk(data, size, sink);
    }

    // The whole entry has been fed: complete, and its content matches the stored CRC.
    bool complete() const
    {
        // A wrong password shows up here at the latest, as a CRC mismatch; the header's check byte
        // is not examined.
        return m_headerLeft == 0 && (m_method == 0 || m_streamEnd) && m_crc == m_expectedCrc;
    }

private:
    template <typename Sink> bool deliver(const char *data, int size, Sink &sink)
    {
        if (size == 0)
            return true;
        m_produced += size;
        // Counted before the sink is called, so no byte beyond the limit reaches it, whatever size
        // the entry's header states.
        if (m_produced > YVZip::MaxEntrySize)
            return false;
        m_crc = static_cast<quint32>(
            crc32(m_crc, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(size)));
        return sink(data, size);
    }

    template <typename Sink> bool inflateChunk(char *data, int size, Sink &sink)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(data);
        m_stream.avail_in = static_cast<uInt>(size);
        // A full output buffer means inflate may hold more output even with no input left, hence
        // the second condition. Bytes after the end of the stream are ignored.
        while (!m_streamEnd && (m_stream.avail_in > 0 || m_stream.avail_out == 0)) {
            m_stream.next_out = reinterpret_cast<Bytef *>(m_out);
            m_stream.avail_out = kChunk;
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            m_streamEnd = result == Z_STREAM_END;
            const int produced = kChunk - static_cast<int>(m_stream.avail_out);
            if (!deliver(m_out, produced, sink))
                return false;
            // No progress without more input is not an error; the next chunk continues from here.
            if (result == Z_BUF_ERROR && produced == 0)
                break;
        }
        return true;
    }

    const uLong m_method;
    const quint32 m_expectedCrc;
    char *const m_out;
    std::unique_ptr<YVZipCipher> m_cipher;
    int m_headerLeft = 0;
    z_stream m_stream = {};
    bool m_inflating = false;
    bool m_streamEnd = false;
    quint32 m_crc = 0;
    qint64 m_produced = 0;
};

// The sizes the entry's header promises; the decoder also counts what it really produces.
bool withinLimit(const unz_file_info64 &info)
{
    const ZPOS64_T limit = YVZip::MaxEntrySize;
    return info.uncompressed_size <= limit && info.compressed_size <= limit + YVZipCipher::HeaderSize;
}
} // namespace

YVZip::~YVZip()
{
    close();
}

bool YVZip::open(const QString &fileName, const QString &password)
{
    close();
    YVArchive::open(fileName, password);
#ifdef Q_OS_WIN
    zlib_filefunc64_def files;
    fill_win32_filefunc64W(&files);
    m_handle = unzOpen2_64(reinterpret_cast<const wchar_t *>(fileName.utf16()), &files);
#else
    m_handle = unzOpen64(QFile::encodeName(fileName).constData());
#endif
    return m_handle != nullptr;
}

bool YVZip::close()
{
    if (m_handle) {
        unzClose(m_handle);
        m_handle = nullptr;
    }
    return true;
}

bool YVZip::hasFile(const QString &name)
{
    if (!m_handle)
        return false;
    const QByteArray local = name.toLocal8Bit();
    // A zero byte would cut the name short and find another entry.
    if (local.contains('\0'))
        return false;
    // The 1 asks for a case-sensitive match. A hit also becomes minizip's current entry, which
    // openEntry relies on.
    return unzLocateFile(m_handle, local.constData(), 1) == UNZ_OK;
}

bool YVZip::openEntry(const QString &name)
{
    return hasFile(name) && unzOpenCurrentFile2(m_handle, nullptr, nullptr, 1) == UNZ_OK;
}

template <typename Sink> bool YVZip::copyEntry(Sink sink)
{
    // The first half takes raw bytes, the second the inflated output. A failed allocation becomes
    // a plain false.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[2 * kChunk]);
    unz_file_info64 info;
    if (!buffer || unzGetCurrentFileInfo64(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !withinLimit(info)) {
        unzCloseCurrentFile(m_handle);
        return false;
    }
    EntryDecoder decoder(info, m_password, buffer.get() + kChunk);
    bool ok = decoder.usable();
    // The count starts at 1 just to enter the loop. Zero from minizip is the end of the entry and
    // triggers the final check; a negative count is a read error.
    for (int count = 1; ok && count > 0;) {
        count = unzReadCurrentFile(m_handle, buffer.get(), kChunk);
        ok = count == 0 ? decoder.complete() : count > 0 && decoder.feed(buffer.get(), count, sink);
    }
    unzCloseCurrentFile(m_handle);
    return ok;
}

bool YVZip::readFile(const QString &name, QByteArray &data)
{
    if (!openEntry(name))
        return false;
    // Appends to what data already holds; after a failure it may contain part of the entry.
    return copyEntry([&data](const char *bytes, int count) {
        data.append(bytes, count);
        return true;
    });
}

bool YVZip::extractFile(const QString &name, const QString &dirPath)
{
    if (leavesDirectory(name) || !openEntry(name))
        return false;
    CFileWriter file(dirPath + QLatin1Char('/') + name);
    // copyEntry is not reached on this path, so the entry must be closed here.
    if (!QDir().mkpath(dirPath) || !file.open()) {
        unzCloseCurrentFile(m_handle);
        return false;
    }
    // Commit comes only after the CRC has matched, so a damaged entry is never committed.
    return copyEntry(
               [&file](const char *bytes, int count) { return file.write(QByteArray(bytes, count)); }) &&
           file.commit();
}
