// Opens the input as a database file encrypted under a fixed key and runs queries over it.
#include "db/codec/sqlitekey.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
const char kKey[] = "fuzz key";

std::string scratchFile()
{
    return "/tmp/fuzz_codec_" + std::to_string(getpid()) + ".db";
}

int ignoreRows(void *, int, char **, char **)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    installPageCodec();
    const std::string path = scratchFile();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::remove((path + "-journal").c_str());

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_key(db, kKey, sizeof(kKey) - 1);
        sqlite3_exec(db,
                     "PRAGMA cell_size_check=ON; SELECT * FROM sqlite_master; PRAGMA integrity_check;"
                     "SELECT count(*) FROM t; INSERT INTO t VALUES (1, 'x'); DELETE FROM t WHERE rowid % 2",
                     ignoreRows, nullptr, nullptr);
    }
    sqlite3_close(db);
    return 0;
}
