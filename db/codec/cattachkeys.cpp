/*
 * Follows statements through SQLite's trace events and holds a copy of the main database's page
 * keys while an ATTACH or VACUUM runs. The start event fills a per-thread slot, take() empties it
 * when a file is opened, and the profile event at the statement's end clears what was not taken.
 * The slot is not tied to a connection, so the file must be opened on the thread that started the
 * statement.
 */
#include "db/codec/cattachkeys.h"

#include "db/codec/ccodecvfs.h"

#include <cctype>
#include <cstring>
#include <sqlite3.h>

namespace
{
// Keys for a database that ATTACH or VACUUM INTO opens on this thread: the main database's.
struct PendingAttach {
    bool pending = false;
    PageCodec::Keys keys;
};
thread_local PendingAttach t_attach;

// Whether a statement's text starts with ATTACH or VACUUM (after blanks and comments).
bool opensDatabase(const char *sql)
{
    const char *p = sql;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (p[0] == '-' && p[1] == '-')
            p = std::strchr(p, '\n') ? std::strchr(p, '\n') : p + std::strlen(p);
        else if (p[0] == '/' && p[1] == '*')
            p = std::strstr(p, "*/") ? std::strstr(p, "*/") + 2 : p + std::strlen(p);
        else
            break;
    }
    // The character after the word must end it, so "attach 'x'" matches and "attachment" does not.
    for (const char *word : {"attach", "vacuum"}) {
        const size_t n = std::strlen(word);
        if (!sqlite3_strnicmp(p, word, int(n)) && !std::isalnum(static_cast<unsigned char>(p[n])) &&
            p[n] != '_')
            return true;
    }
    return false;
}

// Nothing pending any more: the keys are wiped, not only forgotten.
void dropPending()
{
    t_attach.pending = false;
    t_attach.keys = PageCodec::Keys();
}

void noteStatementStart(sqlite3_stmt *statement, const char *sql)
{
    // Comes before every early return, so keys noted for one statement cannot reach a file opened
    // by the next.
    dropPending();
    if (!sql || !opensDatabase(sql))
        return;
    sqlite3_file *file = nullptr;
    sqlite3_file_control(sqlite3_db_handle(statement), "main", SQLITE_FCNTL_FILE_POINTER, &file);
    PageCodec *codec = CCodecVfs::codecOf(file);
    if (codec && codec->isEncrypted()) {
        t_attach.keys = codec->keys();
        t_attach.pending = true;
    }
}

int traceHook(unsigned type, void *, void *p, void *x)
{
    if (type == SQLITE_TRACE_STMT)
        noteStatementStart(static_cast<sqlite3_stmt *>(p), static_cast<const char *>(x));
    else if (type == SQLITE_TRACE_PROFILE)
        dropPending();
    return 0;
}

int connectionHook(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, traceHook, nullptr);
}
} // namespace

void CAttachKeys::install()
{
    // SQLite declares the entry point without parameters but calls it with the three that
    // connectionHook() takes, hence the cast.
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(connectionHook));
}

bool CAttachKeys::take(PageCodec::Keys *keys)
{
    if (!t_attach.pending)
        return false;
    *keys = t_attach.keys;
    dropPending();
    return true;
}
