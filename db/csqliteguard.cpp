#include "db/csqliteguard.h"

#include <QDebug>

#include <sqlite3.h>

namespace
{
// Functions of the library that reach outside the SQL: loading code, and the full-text
// tokenizer registry, which takes a raw pointer from its argument.
bool isRefusedFunction(const char *name)
{
    return name && (!sqlite3_stricmp(name, "load_extension") || !sqlite3_stricmp(name, "fts3_tokenizer"));
}

bool configure(sqlite3 *db, int option, int value)
{
    return sqlite3_db_config(db, option, value, nullptr) == SQLITE_OK;
}
} // namespace

bool CSqliteGuard::Install(sqlite3 *db)
{
    // Defensive mode forbids writable schemas and shadow-table writes; an untrusted schema may
    // not call functions or virtual tables that are not marked harmless; no database may be
    // attached (VACUUM INTO attaches its target too).
    const bool configured = configure(db, SQLITE_DBCONFIG_DEFENSIVE, 1) &&
                            configure(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0) &&
                            configure(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    if (!configured || sqlite3_set_authorizer(db, Authorize, nullptr) != SQLITE_OK) {
        qWarning() << "CSqliteGuard::Install(): error -" << QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

int CSqliteGuard::Authorize(void *, int action, const char *, const char *second, const char *database,
                            const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        // A count(*) reads its table without naming a database.
        return !database || !sqlite3_stricmp(database, "main") ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return isRefusedFunction(second) ? SQLITE_DENY : SQLITE_OK;
    default:
        // Every write, schema change, pragma, transaction, attach and detach; virtual tables fail
        // too, as declaring one is a schema write.
        return SQLITE_DENY;
    }
}
