// Opens the input as a database file encrypted under a fixed key and runs queries over it.
#include "db/codec/sqlitekey.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace
{
const char kKey[] = "fuzz key";

// A folder of this run's own, removed when the run ends (libFuzzer leaves through exit()); empty
// when it cannot be made.
QString scratchFile()
{
    static QTemporaryDir dir;
    return dir.isValid() ? dir.filePath(QStringLiteral("input.db")) : QString();
}

int ignoreRows(void *, int, char **, char **)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    installPageCodec();
    const QString path = scratchFile();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != qint64(size))
        return 0;
    file.close();
    QFile::remove(path + QStringLiteral("-journal"));

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_key(db, kKey, sizeof(kKey) - 1);
        sqlite3_exec(db,
                     "PRAGMA cell_size_check=ON; SELECT * FROM sqlite_master; PRAGMA integrity_check;"
                     "SELECT count(*) FROM t; INSERT INTO t VALUES (1, 'x'); DELETE FROM t WHERE rowid % 2",
                     ignoreRows, nullptr, nullptr);
    }
    sqlite3_close(db);
    return 0;
}
