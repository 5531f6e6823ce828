#ifndef CCODECREKEY_H
#define CCODECREKEY_H

#include <QByteArray>
#include <sqlite3.h>

class PageCodec;

// Rewrites every page of a database file under a new key (or plain) in one journaled write
// transaction, so an interruption leaves the file under its previous key. It copies the file onto
// itself with SQLite's online backup: the source is a lock-free read-only view of the file under
// the old key, the destination a connection whose writes go out under the new key while its
// journal keeps the old page images.
class CCodecRekey
{
public:
    // codec: the key state of the caller's handle of the file, updated on success. newKey: the
    // derived key, null to decrypt. Returns an SQLite result code, with *error on failure.
    static int run(PageCodec *codec, const char *path, const unsigned char *newKey, QByteArray *error);

private:
    CCodecRekey(PageCodec *codec, const char *path, const unsigned char *newKey);
    ~CCodecRekey();
    int rewrite();
    int openDestination();
    int lockDestination();
    int openSource();
    int copy();
    int fail(sqlite3 *db, int code);
    int fail(const char *message, int code);

    PageCodec *m_codec;
    const char *m_path;
    const unsigned char *m_newKey;
    sqlite3 *m_destination;
    sqlite3 *m_source;
    sqlite3_file *m_lockedFile;
    QByteArray m_error;
};

#endif
