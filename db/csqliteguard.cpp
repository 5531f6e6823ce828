#include "db/csqliteguard.h"

#include "db/cstatementmemory.h"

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

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
}

// Set before the authorizer, which refuses every pragma. The pragma reads the schema: where that
// fails (a wrong key, a lock held too long) every statement fails alike, and the library's default
// cache, itself bounded, stays.
void boundCache(sqlite3 *db)
{
    const QByteArray pragma = "pragma main.cache_size = -" + QByteArray::number(CSqliteGuard::CacheKiB);
    sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr);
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
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, MaxStatementBytes);
    sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, MaxProgramSteps);
    boundCache(db);
    if (!configured || sqlite3_set_authorizer(db, Authorize, nullptr) != SQLITE_OK) {
        qWarning() << "CSqliteGuard::Install(): error -" << QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    return true;
}

void CSqliteGuard::LimitProcessHeap()
{
    // The library starts here, and its allocator can only be chosen before.
    CStatementMemory::Install();
    sqlite3_hard_heap_limit64(ProcessHeapBytes);
}

QString CSqliteGuard::TooLarge(const QString &bound)
{
    return QStringLiteral("the question was too large: ") + bound;
}

bool CSqliteGuard::AnswerPastBound(qint64 rows, qint64 bytes, QString *message)
{
    if (rows > MaxAnswerRows)
        *message = TooLarge(QStringLiteral("its answer has more than %1 rows").arg(MaxAnswerRows));
    else if (bytes > MaxAnswerBytes)
        *message = TooLarge(QStringLiteral("its answer takes more than ") + megabytes(MaxAnswerBytes));
    else
        return false;
    return true;
}

QString CSqliteGuard::Explain(int code, const QString &message)
{
    if (message.startsWith(TooLarge(QString())))
        return message;
    switch (code & 0xff) {
    case SQLITE_TOOBIG:
        return TooLarge(message + QStringLiteral(" (a value may take %1, a statement's text %2)")
                                      .arg(megabytes(MaxValueBytes), megabytes(MaxStatementBytes)));
    case SQLITE_NOMEM:
        // A statement past its memory, a program longer than its bound and the process's heap
        // limit all show as out of memory.
        return TooLarge(message +
                        QStringLiteral(" (a statement may take %1 of memory and compile to %2 steps)")
                            .arg(megabytes(CStatementMemory::MaxBytes))
                            .arg(MaxProgramSteps));
    default:
        return message;
    }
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
