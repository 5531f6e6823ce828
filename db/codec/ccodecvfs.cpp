#include "db/codec/ccodecvfs.h"

#include "db/codec/cattachkeys.h"
#include "db/codec/ccodecrekey.h"
#include "db/codec/cderivedkey.h"
#include "db/codec/ctempcipher.h"
#include "db/codec/pagecodec.h"

#include <QDebug>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>

namespace
{
// Pass files are forwarded unchanged; the other three kinds each have their own read and write
// path.
enum class Kind { Pass, MainDb, Journal, Temp };

struct CodecFile {
    sqlite3_file base; // first: SQLite sees this struct as its sqlite3_file
    sqlite3_file *real;
    Kind kind;
    // SQLite's own pointer, not a copy; SQLite keeps it valid until the file is closed. A rekey
    // opens its connections by it.
    const char *name;
    bool readOnly;         // opened without write access: the file must never be rewritten in place
    PageCodec *codec;      // MainDb: owned; Journal: the database's (may be null)
    CTempCipher *temp;     // Temp: owned
    unsigned char *buffer; // Temp: encrypted copy of data being written
    // Journal records are 4-byte page number, page image, 4-byte checksum; see journalWrite.
    sqlite3_int64 pgnoOffset;
    // The last page number written, at pgnoOffset; it saves reading the number back when its image
    // follows. An offset of -1 here and below means that nothing is remembered.
    uint32_t pgno;
    // Where the checksum of the image just written is due, and what to add to it.
    sqlite3_int64 writeSumOffset;
    uint32_t writeSumDelta;
    sqlite3_int64 readSumOffset;
    uint32_t readSumDelta;
};

const int kTempChunk = 65536;

sqlite3_vfs *g_root = nullptr;
sqlite3_vfs g_vfs;
sqlite3_io_methods g_methods;

CodecFile *codecFile(sqlite3_file *file)
{
    return reinterpret_cast<CodecFile *>(file);
}

sqlite3_file *realFile(sqlite3_file *file)
{
    return codecFile(file)->real;
}

// A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
// 992.
bool isPageSize(sqlite3_int64 n)
{
    return n >= 512 && n <= PageCodec::MaxPageSize && (n & (n - 1)) == 0;
}

// The pager reads and writes whole pages at page boundaries; everything else is a header peek.
bool isPageIo(int amount, sqlite3_int64 offset)
{
    // The size test comes first and also keeps a zero amount away from the modulo.
    return isPageSize(amount) && offset % amount == 0;
}

// Page images in a journal start 4 bytes into a record; records and headers are 8-byte aligned.
bool isJournalImage(int amount, sqlite3_int64 offset)
{
    // With a 512-byte journal header the first record starts at 512 and its image at 516, and 516
    // % 8 is 4. A record of a 4096-byte page takes 4104 bytes, again a multiple of 8, so later
    // images keep the remainder.
    return isPageSize(amount) && offset % 8 == 4;
}

uint32_t getBe32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void putBe32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The bytes SQLite samples for a journal record's checksum.
uint32_t sampleSum(const unsigned char *page, int pageSize)
{
    // For a 1024-byte page these are bytes 824, 624, 424, 224 and 24. SQLite adds this sum to a
    // start value, so the difference of two sums is enough to turn one checksum into the other.
    uint32_t sum = 0;
    for (int i = pageSize - 200; i > 0; i -= 200)
        sum += page[i];
    return sum;
}

int realRead(CodecFile *f, void *buffer, int amount, sqlite3_int64 offset)
{
    return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int realWrite(CodecFile *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
}

// After a short read: how many of the requested bytes the file really holds (the rest are zeros).
int bytesPresent(CodecFile *f, int amount, sqlite3_int64 offset)
{
    // A file of 5000 bytes asked for 4096 at offset 4096 holds 904 of them. A size that cannot be
    // read counts as nothing present.
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK || size <= offset)
        return 0;
    return size - offset < amount ? int(size - offset) : amount;
}

// ---- database files

int pageRead(CodecFile *f, unsigned char *buffer, int amount, sqlite3_int64 offset)
{
    const int code = realRead(f, buffer, amount, offset);
    if (code != SQLITE_OK && code != SQLITE_IOERR_SHORT_READ)
        return code;
    // Only whole cipher blocks can be decoded: of 904 bytes present, 896 are. The short-read code
    // is still returned below, so SQLite learns that the page was incomplete.
    const int valid = (code == SQLITE_OK ? amount : bytesPresent(f, amount, offset)) & ~15;
    const uint32_t pgno = uint32_t(offset / amount + 1);
    if (valid > 0 && !f->codec->decodePage(pgno, buffer, valid))
        return SQLITE_IOERR_READ;
    return code;
}

// Finds the page size from the decoded start of page 1 when the codec does not have it yet. It
// overwrites the codec's scratch buffer, and the result stays 0 when the header gives no size.
int knownPageSize(CodecFile *f)
{
    if (!f->codec->pageSize()) {
        unsigned char *header = f->codec->scratch();
        if (realRead(f, header, 32, 0) == SQLITE_OK)
            f->codec->decodePage(1, header, 32);
    }
    return f->codec->pageSize();
}

// A stretch inside one page: CBC needs only the ciphertext block before it, so the header can be
// read before the page size is known (every page size is at least 512).
int partialRead(CodecFile *f, unsigned char *buffer, int amount, sqlite3_int64 offset)
{
    // Example: 16 bytes at offset 24 lie in blocks 16 to 47. The block at 0 is read too, as the
    // chain for the first of them, so 48 bytes are read, 32 decoded from scratch + 16, and the
    // answer is copied from scratch + 24.
    const int pageSize = offset + amount <= 512 ? 512 : knownPageSize(f);
    if (!pageSize)
        return SQLITE_IOERR_READ;
    const sqlite3_int64 pageStart = offset - offset % pageSize;
    const int inPage = int(offset - pageStart);
    // Each page is a cipher chain of its own, so a stretch that runs into the next page cannot be
    // decoded in one go.
    if (inPage + amount > pageSize)
        return SQLITE_IOERR_READ;
    const int first = inPage & ~15;
    const int from = first ? first - 16 : 0;
    const int to = (inPage + amount + 15) & ~15;
    unsigned char *scratch = f->codec->scratch();
    const int code = realRead(f, scratch, to - from, pageStart + from);
    if (code != SQLITE_OK && code != SQLITE_IOERR_SHORT_READ)
        return code;
    const int valid = code == SQLITE_OK ? to - from : bytesPresent(f, to - from, pageStart + from);
    const uint32_t pgno = uint32_t(pageStart / pageSize + 1);
    // In a page's first block there is no ciphertext before it; decodePage() then starts the chain
    // from the page number.
    const int skip = first ? 16 : 0;
    // Zero or negative when the file ends before the wanted blocks; nothing is decoded then and
    // the zeros SQLite expects after a short read are copied.
    const int n = (valid - skip) & ~15;
    if (n > 0 && !(first ? f->codec->decodeAfter(pgno, scratch, scratch + 16, n)
                         : f->codec->decodePage(pgno, scratch, n)))
        return SQLITE_IOERR_READ;
    std::memcpy(buffer, scratch + (inPage - from), amount);
    return code;
}

int mainRead(CodecFile *f, void *buffer, int amount, sqlite3_int64 offset)
{
    if (!f->codec->isEncrypted())
        return realRead(f, buffer, amount, offset);
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    return isPageIo(amount, offset) ? pageRead(f, bytes, amount, offset)
                                    : partialRead(f, bytes, amount, offset);
}

int mainWrite(CodecFile *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    if (!f->codec->isEncrypted())
        return realWrite(f, buffer, amount, offset);
    // A page is encoded as a whole, so a part of one cannot be replaced alone. Failing the write
    // keeps plain bytes out of the encrypted file.
    if (!isPageIo(amount, offset)) {
        qWarning() << "CCodecVfs: refused a write of" << amount << "bytes at" << offset
                   << "that is not a whole page of an encrypted database";
        return SQLITE_IOERR_WRITE;
    }
    // The encoded page is in memory of the codec's, so SQLite's own page buffer stays plain and is
    // not freed or changed here.
    const unsigned char *out = f->codec->encodePage(uint32_t(offset / amount + 1),
                                                    static_cast<const unsigned char *>(buffer), amount);
    return out ? realWrite(f, out, amount, offset) : SQLITE_IOERR_WRITE;
}

// ---- rollback journals. The page images are stored as they are on disk (under the read key).
// SQLite's checksum of a record is adjusted to cover the stored bytes, so a hot journal plays back
// whole whichever key (or none) the next opener has: it restores the stored bytes unchanged.

int journalPgno(CodecFile *f, sqlite3_int64 imageOffset, uint32_t *pgno)
{
    // Image offsets are at least 4, so the unset value -1 does not match and the number is read
    // from the file.
    if (imageOffset - 4 == f->pgnoOffset) {
        *pgno = f->pgno;
        return SQLITE_OK;
    }
    unsigned char raw[4];
    const int code = realRead(f, raw, 4, imageOffset - 4);
    *pgno = getBe32(raw);
    return code;
}

int journalWrite(CodecFile *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    const unsigned char *data = static_cast<const unsigned char *>(buffer);
    if (!f->codec || !f->codec->journalEncrypted())
        return realWrite(f, buffer, amount, offset);
    // A checksum and a page number are both 4-byte writes; only the offset tells them apart, so
    // this test must come before the one that remembers page numbers.
    if (amount == 4 && offset == f->writeSumOffset) {
        unsigned char sum[4];
        putBe32(sum, getBe32(data) + f->writeSumDelta);
        f->writeSumOffset = -1;
        return realWrite(f, sum, 4, offset);
    }
    // The number itself is written as it is: 4 is no page size, so the next test sends it on
    // unchanged.
    if (amount == 4) {
        f->pgnoOffset = offset;
        f->pgno = getBe32(data);
    }
    if (!isJournalImage(amount, offset))
        return realWrite(f, buffer, amount, offset);
    uint32_t pgno = 0;
    int code = journalPgno(f, offset, &pgno);
    const unsigned char *out = code == SQLITE_OK ? f->codec->encodeJournalPage(pgno, data, amount) : nullptr;
    if (!out)
        return SQLITE_IOERR_WRITE;
    // For a 4096-byte image at 516 the checksum is due at 4612. If the sampled bytes add up to 300
    // in data and 420 in out, the delta is 120; unsigned wrap-around makes a negative difference
    // work as well.
    f->writeSumOffset = offset + amount;
    f->writeSumDelta = sampleSum(out, amount) - sampleSum(data, amount);
    return realWrite(f, out, amount, offset);
}

// The reverse of journalWrite(): the image is decoded for SQLite and the stored checksum, which
// covers the encrypted bytes, is changed to fit the decoded ones. The image must be read before
// its checksum, since it sets the delta. A short read is returned undecoded.
int journalRead(CodecFile *f, void *buffer, int amount, sqlite3_int64 offset)
{
    unsigned char *data = static_cast<unsigned char *>(buffer);
    int code = realRead(f, buffer, amount, offset);
    if (code != SQLITE_OK || !f->codec || !f->codec->journalEncrypted())
        return code;
    if (amount == 4 && offset == f->readSumOffset) {
        putBe32(data, getBe32(data) + f->readSumDelta);
        f->readSumOffset = -1;
        return SQLITE_OK;
    }
    if (!isJournalImage(amount, offset))
        return SQLITE_OK;
    uint32_t pgno = 0;
    // Forgets the number remembered from writing, so that the image is decoded with the one stored
    // in its own record.
    f->pgnoOffset = -1;
    if ((code = journalPgno(f, offset, &pgno)) != SQLITE_OK)
        return code;
    // Taken before decoding, which overwrites data in place.
    const uint32_t stored = sampleSum(data, amount);
    if (!f->codec->decodeJournalPage(pgno, data, amount))
        return SQLITE_IOERR_READ;
    f->readSumOffset = offset + amount;
    f->readSumDelta = sampleSum(data, amount) - stored;
    return SQLITE_OK;
}

// ---- temporary files

int tempRead(CodecFile *f, void *buffer, int amount, sqlite3_int64 offset)
{
    const int code = realRead(f, buffer, amount, offset);
    if (code != SQLITE_OK && code != SQLITE_IOERR_SHORT_READ)
        return code;
    const int valid = code == SQLITE_OK ? amount : bytesPresent(f, amount, offset);
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    // The cipher is applied by file offset, so any stretch can be decoded without its neighbours.
    // A read wholly past the end skips it and returns the short-read code.
    return valid == 0 || f->temp->apply(offset, bytes, bytes, valid) ? code : SQLITE_IOERR_READ;
}

int tempWrite(CodecFile *f, const void *buffer, int amount, sqlite3_int64 offset)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(buffer);
    for (int done = 0; done < amount;) {
        // SQLite's data is const, so it is encrypted piece by piece into the file's own buffer:
        // 150000 bytes go out as 65536, 65536 and 18928. A failure midway leaves the earlier
        // pieces written.
        const int n = amount - done < kTempChunk ? amount - done : kTempChunk;
        if (!f->temp->apply(offset + done, bytes + done, f->buffer, n))
            return SQLITE_IOERR_WRITE;
        const int code = realWrite(f, f->buffer, n, offset + done);
        if (code != SQLITE_OK)
            return code;
        done += n;
    }
    return SQLITE_OK;
}

// ---- pragmas on database files

int pragmaError(char **args, int code, const char *message)
{
    // SQLite frees this text with sqlite3_free(), so it must come from sqlite3_mprintf(). The "%s"
    // keeps percent signs in the message from being read as formats.
    args[0] = sqlite3_mprintf("%s", message);
    return code;
}

// The pragma's key bytes: text as given, hexadecimal digits decoded.
bool pragmaKey(const char *value, bool hex, QByteArray *key)
{
    if (!hex) {
        *key = QByteArray(value);
        return true;
    }
    return CCodecVfs::decodeHexKey(value, key);
}

// The codec is keyed with what the key bytes derive to; no bytes leave it plain.
bool applyKey(PageCodec *codec, const QByteArray &key)
{
    if (key.isEmpty())
        return codec->setKey(nullptr);
    // The derived key lives only in this call; the codec is handed its bytes before it goes.
    CDerivedKey derived;
    return derived.derive(key.constData(), key.size()) && codec->setKey(derived.bytes());
}

int keyPragma(CodecFile *f, char **args, bool hex)
{
    QByteArray key;
    if (!pragmaKey(args[2], hex, &key))
        return pragmaError(args, SQLITE_ERROR, "the key is not a hexadecimal number");
    // Nothing is read from the file here, so a key that does not fit it is not noticed until pages
    // are read.
    if (!applyKey(f->codec, key))
        return pragmaError(args, SQLITE_ERROR, "the key cannot be applied");
    return SQLITE_OK;
}

int rekeyPragma(CodecFile *f, char **args, bool hex)
{
    // The rewrite runs on connections of its own, so the read-only open alone would not stop it.
    if (f->readOnly)
        return pragmaError(args, SQLITE_READONLY, "attempt to write a readonly database");
    QByteArray key;
    CDerivedKey derived;
    if (!pragmaKey(args[2], hex, &key))
        return pragmaError(args, SQLITE_ERROR, "the key is not a hexadecimal number");
    if (!key.isEmpty() && !derived.derive(key.constData(), key.size()))
        return pragmaError(args, SQLITE_ERROR, "the key cannot be derived");
    QByteArray error;
    // An empty key goes in as null, which asks for a plain file. On success the rewrite also
    // updates f->codec, so this handle goes on with the new key; on failure it keeps the old one.
    const int code = CCodecRekey::run(f->codec, f->name, key.isEmpty() ? nullptr : derived.bytes(), &error);
    return code == SQLITE_OK ? code : pragmaError(args, code, error.constData());
}

// A new page size takes effect through VACUUM, which writes pages of one size in pieces of
// another: no page transform can follow that, so an encrypted database keeps its page size.
int pageSizePragma(CodecFile *f, char **args)
{
    sqlite3_int64 size = 0;
    // Text that is no number gives 0, which is no page size. That case, an empty file and the size
    // already in use are left to SQLite.
    const int wanted = atoi(args[2]);
    if (!isPageSize(wanted) || f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK || size == 0 ||
        knownPageSize(f) == wanted)
        return SQLITE_NOTFOUND;
    return pragmaError(args, SQLITE_ERROR, "the page size of an encrypted database cannot change");
}

int pragma(CodecFile *f, char **args)
{
    const char *name = args[1];
    const char *value = args[2];
    if (!value)
        return SQLITE_NOTFOUND;
    if (!sqlite3_stricmp(name, "key") || !sqlite3_stricmp(name, "hexkey"))
        return keyPragma(f, args, name[0] == 'h' || name[0] == 'H');
    if (!sqlite3_stricmp(name, "rekey") || !sqlite3_stricmp(name, "hexrekey"))
        return rekeyPragma(f, args, name[0] == 'h' || name[0] == 'H');
    if (!f->codec->isEncrypted())
        return SQLITE_NOTFOUND;
    if (!sqlite3_stricmp(name, "journal_mode") && !sqlite3_stricmp(value, "wal"))
        return pragmaError(args, SQLITE_ERROR, "an encrypted database cannot use WAL journal mode");
    if (!sqlite3_stricmp(name, "page_size"))
        return pageSizePragma(f, args);
    return SQLITE_NOTFOUND;
}

// ---- I/O methods

int ioClose(sqlite3_file *file)
{
    CodecFile *f = codecFile(file);
    // The real file has no methods when its open failed or was not reached; vfsOpen() relies on
    // this to clean up through here.
    const int code = f->real->pMethods ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
    // A journal's codec belongs to its database file, so only the database deletes it.
    if (f->kind == Kind::MainDb)
        delete f->codec;
    delete f->temp;
    delete[] f->buffer;
    f->codec = nullptr;
    f->temp = nullptr;
    f->buffer = nullptr;
    return code;
}

int ioRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    CodecFile *f = codecFile(file);
    switch (f->kind) {
    case Kind::MainDb:
        return mainRead(f, buffer, amount, offset);
    case Kind::Journal:
        return journalRead(f, buffer, amount, offset);
    case Kind::Temp:
        return tempRead(f, buffer, amount, offset);
    case Kind::Pass:
        break;
    }
    return realRead(f, buffer, amount, offset);
}

int ioWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    CodecFile *f = codecFile(file);
    switch (f->kind) {
    case Kind::MainDb:
        return mainWrite(f, buffer, amount, offset);
    case Kind::Journal:
        return journalWrite(f, buffer, amount, offset);
    case Kind::Temp:
        return tempWrite(f, buffer, amount, offset);
    case Kind::Pass:
        break;
    }
    return realWrite(f, buffer, amount, offset);
}

int ioTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    return realFile(file)->pMethods->xTruncate(realFile(file), size);
}

int ioSync(sqlite3_file *file, int flags)
{
    return realFile(file)->pMethods->xSync(realFile(file), flags);
}

int ioFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return realFile(file)->pMethods->xFileSize(realFile(file), size);
}

int ioLock(sqlite3_file *file, int level)
{
    return realFile(file)->pMethods->xLock(realFile(file), level);
}

int ioUnlock(sqlite3_file *file, int level)
{
    return realFile(file)->pMethods->xUnlock(realFile(file), level);
}

int ioCheckReservedLock(sqlite3_file *file, int *out)
{
    return realFile(file)->pMethods->xCheckReservedLock(realFile(file), out);
}

int ioFileControl(sqlite3_file *file, int op, void *arg)
{
    CodecFile *f = codecFile(file);
    if (op == SQLITE_FCNTL_PRAGMA && f->kind == Kind::MainDb) {
        const int code = pragma(f, static_cast<char **>(arg));
        if (code != SQLITE_NOTFOUND)
            return code;
    }
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

int ioSectorSize(sqlite3_file *file)
{
    return realFile(file)->pMethods->xSectorSize(realFile(file));
}

int ioDeviceCharacteristics(sqlite3_file *file)
{
    return realFile(file)->pMethods->xDeviceCharacteristics(realFile(file));
}

int ioShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out)
{
    return realFile(file)->pMethods->xShmMap(realFile(file), region, size, extend, out);
}

int ioShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return realFile(file)->pMethods->xShmLock(realFile(file), offset, n, flags);
}

void ioShmBarrier(sqlite3_file *file)
{
    realFile(file)->pMethods->xShmBarrier(realFile(file));
}

int ioShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return realFile(file)->pMethods->xShmUnmap(realFile(file), deleteFlag);
}

// Memory-mapped pages would bypass the transform: only plain files are mapped.
int ioFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out)
{
    CodecFile *f = codecFile(file);
    const bool plain = f->kind == Kind::Pass || (f->kind == Kind::MainDb && !f->codec->isEncrypted());
    // A null page with SQLITE_OK is no error: SQLite falls back to xRead, where the data is
    // decoded.
    if (!plain) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return f->real->pMethods->xFetch(f->real, offset, amount, out);
}

int ioUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *page)
{
    return realFile(file)->pMethods->xUnfetch(realFile(file), offset, page);
}

// ---- opening files

Kind kindOf(const char *name, int flags)
{
    // The order matters. Logs and super-journals are taken out first; then named journals and
    // named databases that outlive their connection. What remains, including nameless files and
    // databases deleted on close, is temporary and gets a cipher of its own.
    if (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL))
        return Kind::Pass;
    if (name && (flags & SQLITE_OPEN_MAIN_JOURNAL))
        return Kind::Journal;
    if (name && (flags & SQLITE_OPEN_MAIN_DB) && !(flags & SQLITE_OPEN_DELETEONCLOSE))
        return Kind::MainDb;
    return Kind::Temp;
}

// The name must be the pointer SQLite passed to xOpen for a journal or log, because SQLite finds
// the database file from where that string lies in memory.
PageCodec *codecOfDatabase(const char *journalName)
{
    return CCodecVfs::codecOf(sqlite3_database_file_object(journalName));
}

// Keys named in the file's URI (key=text or hexkey=digits), else those an ATTACH passes on.
bool initialKeys(const char *name, PageCodec *codec)
{
    const char *text = sqlite3_uri_parameter(name, "key");
    const char *hex = sqlite3_uri_parameter(name, "hexkey");
    PageCodec::Keys shared;
    // Taken even when the URI names a key, so the noted set does not stay behind for another file.
    // A key in the URI then wins, and key wins over hexkey.
    const bool sharing = CAttachKeys::take(&shared);
    if (!text && !hex)
        return !sharing || codec->setKeys(shared);
    QByteArray key;
    return pragmaKey(text ? text : hex, !text, &key) && applyKey(codec, key);
}

int prepareFile(CodecFile *f, const char *name)
{
    switch (f->kind) {
    case Kind::MainDb:
        // SQLite is C code and an exception must not pass through it, so a failed allocation gives
        // null and becomes SQLITE_CANTOPEN. What was already allocated is released by ioClose() in
        // vfsOpen().
        f->codec = new (std::nothrow) PageCodec;
        return f->codec && initialKeys(name, f->codec) ? SQLITE_OK : SQLITE_CANTOPEN;
    case Kind::Journal:
        // May be null, when the database is not a file of this layer; the journal is then read and
        // written unchanged.
        f->codec = codecOfDatabase(name);
        return SQLITE_OK;
    case Kind::Temp:
        f->temp = new (std::nothrow) CTempCipher;
        f->buffer = new (std::nothrow) unsigned char[kTempChunk];
        return f->temp && f->buffer && f->temp->isValid() ? SQLITE_OK : SQLITE_CANTOPEN;
    case Kind::Pass:
        break;
    }
    return SQLITE_OK;
}

// A write-ahead log would hold plain page images: never for an encrypted database.
bool walRefused(const char *name, int flags)
{
    if (!(flags & SQLITE_OPEN_WAL))
        return false;
    PageCodec *codec = codecOfDatabase(name);
    if (!codec || !codec->isEncrypted())
        return false;
    qWarning() << "CCodecVfs: an encrypted database cannot use WAL journal mode -" << QString::fromUtf8(name);
    return true;
}

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    // SQLite supplies raw memory of szOsFile bytes. The empty parentheses zero every field, so
    // ioClose() can delete pointers that were not set yet.
    CodecFile *f = new (file) CodecFile();
    // The real layer's file object lies right behind this struct in the same memory; fillVfs()
    // asks for room for both.
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(CodecFile));
    f->kind = kindOf(name, flags);
    f->name = name;
    f->pgnoOffset = f->writeSumOffset = f->readSumOffset = -1;
    f->real->pMethods = nullptr;
    // The log check and the cipher setup come before the real open, so a refused file is not
    // created.
    int code = walRefused(name, flags) ? SQLITE_CANTOPEN : prepareFile(f, name);
    if (code == SQLITE_OK)
        code = g_root->xOpen(g_root, name, f->real, flags, outFlags);
    // The real layer may fall back to read-only when writing was asked for, and says so only in
    // outFlags.
    f->readOnly = (flags & SQLITE_OPEN_READONLY) || (outFlags && (*outFlags & SQLITE_OPEN_READONLY));
    if (code != SQLITE_OK) {
        ioClose(file);
        // Null methods tell SQLite that there is nothing to close, which is why the cleanup has to
        // happen here.
        file->pMethods = nullptr;
        return code;
    }
    file->pMethods = &g_methods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_root->xDelete(g_root, name, syncDir);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_root->xAccess(g_root, name, flags, out);
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_root->xFullPathname(g_root, name, n, out);
}

void *vfsDlOpen(sqlite3_vfs *, const char *name)
{
    return g_root->xDlOpen(g_root, name);
}

void vfsDlError(sqlite3_vfs *, int n, char *message)
{
    g_root->xDlError(g_root, n, message);
}

void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_root->xDlSym(g_root, handle, symbol);
}

void vfsDlClose(sqlite3_vfs *, void *handle)
{
    g_root->xDlClose(g_root, handle);
}

int vfsRandomness(sqlite3_vfs *, int n, char *out)
{
    return g_root->xRandomness(g_root, n, out);
}

int vfsSleep(sqlite3_vfs *, int microseconds)
{
    return g_root->xSleep(g_root, microseconds);
}

int vfsCurrentTime(sqlite3_vfs *, double *out)
{
    return g_root->xCurrentTime(g_root, out);
}

int vfsGetLastError(sqlite3_vfs *, int n, char *out)
{
    // This method may be missing in the underlying layer; 0 then stands for no error.
    return g_root->xGetLastError ? g_root->xGetLastError(g_root, n, out) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_root->xCurrentTimeInt64(g_root, out);
}

void fillMethods()
{
    // Version 2 adds the shared-memory methods and version 3 xFetch and xUnfetch; SQLite calls
    // them only when the number says they exist.
    g_methods.iVersion = 3;
    g_methods.xClose = ioClose;
    g_methods.xRead = ioRead;
    g_methods.xWrite = ioWrite;
    g_methods.xTruncate = ioTruncate;
    g_methods.xSync = ioSync;
    g_methods.xFileSize = ioFileSize;
    g_methods.xLock = ioLock;
    g_methods.xUnlock = ioUnlock;
    g_methods.xCheckReservedLock = ioCheckReservedLock;
    g_methods.xFileControl = ioFileControl;
    g_methods.xSectorSize = ioSectorSize;
    g_methods.xDeviceCharacteristics = ioDeviceCharacteristics;
    g_methods.xShmMap = ioShmMap;
    g_methods.xShmLock = ioShmLock;
    g_methods.xShmBarrier = ioShmBarrier;
    g_methods.xShmUnmap = ioShmUnmap;
    g_methods.xFetch = ioFetch;
    g_methods.xUnfetch = ioUnfetch;
}

void fillVfs()
{
    // Version 2 is what makes SQLite use xCurrentTimeInt64.
    g_vfs.iVersion = 2;
    // Depends on g_root, so install() looks up the default layer before it calls this.
    g_vfs.szOsFile = int(sizeof(CodecFile)) + g_root->szOsFile;
    g_vfs.mxPathname = g_root->mxPathname;
    g_vfs.zName = "marlek-codec";
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_vfs.xFullPathname = vfsFullPathname;
    g_vfs.xDlOpen = vfsDlOpen;
    g_vfs.xDlError = vfsDlError;
    g_vfs.xDlSym = vfsDlSym;
    g_vfs.xDlClose = vfsDlClose;
    g_vfs.xRandomness = vfsRandomness;
    g_vfs.xSleep = vfsSleep;
    g_vfs.xCurrentTime = vfsCurrentTime;
    g_vfs.xGetLastError = vfsGetLastError;
    g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
}
} // namespace

void CCodecVfs::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The memory statistics take one process-wide mutex on every allocation, which serialises
        // parallel connections on each other; nothing here reads them. Only possible before
        // initialisation.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_initialize();
        // Must come after initialisation, which registers the platform's layer, and before our own
        // is registered as default: a later lookup would find g_vfs and every call would forward
        // to itself.
        g_root = sqlite3_vfs_find(nullptr);
        fillMethods();
        fillVfs();
        sqlite3_vfs_register(&g_vfs, 1);
        CAttachKeys::install();
    });
}

PageCodec *CCodecVfs::codecOf(sqlite3_file *file)
{
    // The methods pointer shows whether the object is really a CodecFile; the cast below is valid
    // only after this test.
    if (!file || file->pMethods != &g_methods)
        return nullptr;
    CodecFile *f = codecFile(file);
    // A journal gives null although it has a codec pointer, because that one is only borrowed.
    return f->kind == Kind::MainDb ? f->codec : nullptr;
}

bool CCodecVfs::decodeHexKey(const char *hex, QByteArray *key)
{
    const int digits = int(std::strlen(hex));
    // An odd last digit is dropped: "abc" decodes as "ab", one byte. fromHex() skips characters
    // that are not digits, so the loop below checks each one, the dropped digit included, and *key
    // is set only when all pass. At most 40 bytes, or 80 digits, are kept; an empty text gives an
    // empty key.
    const QByteArray bytes = QByteArray::fromHex(QByteArray(hex, digits & ~1));
    for (int i = 0; i < digits; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])))
            return false;
    }
    *key = bytes.left(40);
    return true;
}
