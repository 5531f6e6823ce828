#include "db/csqlitetransaction.h"

#include <sqlite3.h>

CSqliteTransaction::CSqliteTransaction(sqlite3 *db) : db(db) {}

CSqliteTransaction::~CSqliteTransaction()
{
    if (active)
        rollback();
}

bool CSqliteTransaction::exec(const char *sql)
{
    if (!db) {
        lastCode = SQLITE_MISUSE;
        message = QString::fromUtf8(sqlite3_errstr(lastCode));
        return false;
    }
    char *error = nullptr;
    lastCode = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    message = QString::fromUtf8(error ? error : sqlite3_errstr(lastCode));
    sqlite3_free(error);
    return lastCode == SQLITE_OK;
}

bool CSqliteTransaction::begin()
{
    if (active)
        return true;
    nested = db && !sqlite3_get_autocommit(db);
    active = exec(nested ? "SAVEPOINT nested" : "BEGIN TRANSACTION");
    return active;
}

bool CSqliteTransaction::commit()
{
    if (!active)
        return false;
    if (!exec(nested ? "RELEASE nested" : "COMMIT TRANSACTION"))
        return false; // still active: the destructor or the caller rolls it back
    active = false;
    return true;
}

bool CSqliteTransaction::rollback()
{
    if (!active)
        return true;
    active = false;
    // A failed or interrupted statement may have ended the transaction already: nothing is left
    // to undo then.
    if (sqlite3_get_autocommit(db))
        return true;
    if (nested)
        return exec("ROLLBACK TO nested") && exec("RELEASE nested");
    return exec("ROLLBACK TRANSACTION");
}
