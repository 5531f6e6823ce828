#ifndef CCODECVFS_H
#define CCODECVFS_H

#include <QByteArray>
#include <sqlite3.h>

class PageCodec;

// The file-system layer that carries the page codec: a shim over the process's default SQLite
// file-system layer, registered as the new default. Database files get the page transform of their
// PageCodec, rollback journals keep their page images under the database's read key, temporary
// files are encrypted under a throw-away key, and the write-ahead log is refused for encrypted
// databases. Keys reach it through sqlite3_key/sqlite3_rekey, the pragmas key, hexkey, rekey and
// hexrekey, the URI parameters key and hexkey, and for ATTACH and VACUUM INTO without a key from
// the main database of the connection.
class CCodecVfs
{
public:
    static void install();
    // The codec of a database file opened through this layer; null for any other file.
    static PageCodec *codecOf(sqlite3_file *file);
    // Hexadecimal digits in pairs into at most 40 key bytes (an odd last digit is ignored).
    static bool decodeHexKey(const char *hex, QByteArray *key);
};

#endif
