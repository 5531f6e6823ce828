/*
 * Gives SQLite's keying calls their effect on the main database of a connection. Both calls first
 * find that file's codec through mainCodec(); sqlite3_key() then only replaces the codec's keys,
 * while sqlite3_rekey() hands the codec, path and new key to CCodecRekey.
 */
#include "db/codec/sqlitekey.h"

#include "db/codec/ccodecrekey.h"
#include "db/codec/ccodecvfs.h"
#include "db/codec/cderivedkey.h"
#include "db/codec/pagecodec.h"

#include <QDebug>

namespace
{
// The codec of db's main database; *inMemory is set when that database never reaches a file
// through the codec layer (in-memory), where a key has nothing to protect.
PageCodec *mainCodec(sqlite3 *db, bool *inMemory)
{
    sqlite3_file *file = nullptr;
    *inMemory = false;
    // Returning here leaves *inMemory false, so callers report an error instead of taking the
    // database for an in-memory one.
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file)
        return nullptr;
    *inMemory = file->pMethods == nullptr;
    return CCodecVfs::codecOf(file);
}
} // namespace

int sqlite3_key(sqlite3 *db, const void *pKey, int nKey)
{
    bool inMemory = false;
    PageCodec *codec = mainCodec(db, &inMemory);
    if (!codec) {
        if (inMemory)
            return SQLITE_OK;
        qWarning("sqlite3_key(): the database was not opened through the page codec layer");
        return SQLITE_ERROR;
    }
    // No page is read here, so SQLITE_OK does not show that the key fits the file.
    if (!pKey || nKey <= 0)
        return codec->setKey(nullptr) ? SQLITE_OK : SQLITE_ERROR;
    CDerivedKey key;
    return key.derive(pKey, nKey) && codec->setKey(key.bytes()) ? SQLITE_OK : SQLITE_ERROR;
}

int sqlite3_rekey(sqlite3 *db, const void *pKey, int nKey)
{
    bool inMemory = false;
    PageCodec *codec = mainCodec(db, &inMemory);
    if (!codec)
        return inMemory ? SQLITE_OK : SQLITE_ERROR;
    // The call gives 1 for read-only, 0 for writable and -1 for an unknown name; only 1 is refused
    // here.
    if (sqlite3_db_readonly(db, "main") == 1) {
        qWarning("sqlite3_rekey(): the connection is read-only");
        return SQLITE_READONLY;
    }
    const char *path = sqlite3_db_filename(db, "main");
    CDerivedKey key;
    const bool withKey = pKey && nKey > 0;
    if (withKey && !key.derive(pKey, nKey))
        return SQLITE_ERROR;
    QByteArray error;
    const int code = CCodecRekey::run(codec, path, withKey ? key.bytes() : nullptr, &error);
    if (code != SQLITE_OK)
        qWarning() << "sqlite3_rekey(): failed(" << code << ") -" << QString::fromUtf8(error);
    return code;
}

void installPageCodec()
{
    CCodecVfs::install();
}
