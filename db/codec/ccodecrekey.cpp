#include "db/codec/ccodecrekey.h"

#include "db/codec/ccodecvfs.h"
#include "db/codec/pagecodec.h"

#include <QFile>
#include <sqlite3.h>

namespace
{
sqlite3_file *fileOfMain(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    return file && file->pMethods ? file : nullptr;
}

PageCodec *codecOfMain(sqlite3 *db)
{
    return CCodecVfs::codecOf(fileOfMain(db));
}

// "file:" URI of a path, for the immutable read-only view.
QByteArray fileUri(const char *path)
{
    const QByteArray encoded = QByteArray(path).toPercentEncoding("/");
    return QByteArray("file:") + (encoded.startsWith('/') ? "" : "/") + encoded + "?immutable=1";
}

// A journal with content means a writer died: leave the file to the next normal open.
bool hasHotJournal(const char *path)
{
    QFile journal(QString::fromUtf8(path) + QStringLiteral("-journal"));
    char first = 0;
    return journal.open(QIODevice::ReadOnly) && journal.read(&first, 1) == 1 && first != 0;
}
} // namespace

CCodecRekey::CCodecRekey(PageCodec *codec, const char *path, const unsigned char *newKey)
    : m_codec(codec), m_path(path), m_newKey(newKey), m_destination(nullptr), m_source(nullptr),
      m_lockedFile(nullptr)
{
}

CCodecRekey::~CCodecRekey()
{
    if (m_lockedFile)
        m_lockedFile->pMethods->xUnlock(m_lockedFile, SQLITE_LOCK_NONE);
    // The source goes first: it holds no locks, the destination's are released by now.
    sqlite3_close(m_source);
    sqlite3_close(m_destination);
}

int CCodecRekey::run(PageCodec *codec, const char *path, const unsigned char *newKey, QByteArray *error)
{
    if (!newKey && !codec->isEncrypted())
        return SQLITE_OK;
    if (!path || !*path) {
        *error = "database has no file";
        return SQLITE_ERROR;
    }
    CCodecRekey rekey(codec, path, newKey);
    const int code = rekey.rewrite();
    *error = rekey.m_error;
    return code;
}

int CCodecRekey::fail(sqlite3 *db, int code)
{
    m_error = db ? QByteArray(sqlite3_errmsg(db)) : QByteArray(sqlite3_errstr(code));
    return code;
}

int CCodecRekey::fail(const char *message, int code)
{
    m_error = message;
    return code;
}

int CCodecRekey::rewrite()
{
    int code = openDestination();
    if (code == SQLITE_OK)
        code = lockDestination();
    if (code == SQLITE_OK)
        code = openSource();
    if (code == SQLITE_OK)
        code = copy();
    if (code == SQLITE_OK) {
        PageCodec::Keys keys = codecOfMain(m_destination)->keys();
        m_codec->setKeys(keys);
    }
    return code;
}

int CCodecRekey::openDestination()
{
    int code = sqlite3_open_v2(m_path, &m_destination, SQLITE_OPEN_READWRITE, nullptr);
    PageCodec *codec = code == SQLITE_OK ? codecOfMain(m_destination) : nullptr;
    if (code == SQLITE_OK && (!codec || !codec->setKeys(m_codec->keys())))
        return fail("database is not opened through the page codec layer", SQLITE_ERROR);
    // Reading the schema rolls back a hot journal and proves the old key.
    if (code == SQLITE_OK)
        code = sqlite3_exec(m_destination, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? code : fail(m_destination, code);
}

// The backup needs a destination without an open transaction, yet no other writer may commit
// between the source's snapshot and the rewrite: hold the write reservation on the file itself.
int CCodecRekey::lockDestination()
{
    sqlite3_file *file = fileOfMain(m_destination);
    if (!file)
        return fail("database file is not open", SQLITE_ERROR);
    int code = file->pMethods->xLock(file, SQLITE_LOCK_SHARED);
    if (code == SQLITE_OK) {
        m_lockedFile = file;
        code = file->pMethods->xLock(file, SQLITE_LOCK_RESERVED);
    }
    if (code == SQLITE_OK && hasHotJournal(m_path))
        code = SQLITE_BUSY;
    return code == SQLITE_OK ? code : fail(sqlite3_errstr(code), code);
}

int CCodecRekey::openSource()
{
    const QByteArray uri = fileUri(m_path);
    int code = sqlite3_open_v2(uri.constData(), &m_source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    PageCodec *codec = code == SQLITE_OK ? codecOfMain(m_source) : nullptr;
    if (code == SQLITE_OK && (!codec || !codec->setKeys(m_codec->keys())))
        return fail("database is not opened through the page codec layer", SQLITE_ERROR);
    return code == SQLITE_OK ? code : fail(m_source, code);
}

int CCodecRekey::copy()
{
    PageCodec *codec = codecOfMain(m_destination);
    sqlite3_file *file = fileOfMain(m_destination);
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || !codec->beginRewrite(m_newKey, size / 512))
        return fail("cannot prepare the rewrite", SQLITE_NOMEM);
    sqlite3_backup *backup = sqlite3_backup_init(m_destination, "main", m_source, "main");
    if (!backup) {
        codec->abandonRewrite();
        return fail(m_destination, sqlite3_errcode(m_destination));
    }
    const int code = sqlite3_backup_step(backup, -1);
    if (code == SQLITE_DONE) { // committed
        sqlite3_backup_finish(backup);
        codec->endRewrite();
        return SQLITE_OK;
    }
    codec->abandonRewrite(); // before the rollback in finish, which writes the old pages back
    sqlite3_backup_finish(backup);
    return fail(m_destination, code);
}
