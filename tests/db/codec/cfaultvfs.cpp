/*
 * Wraps SQLite's default file-system layer so that writes to main database files are counted and
 * can be made to fail. faultOpen lets the real layer open the file, then swaps in a copy of its
 * method table whose xWrite is faultWrite. The counters are shared by all files of the process.
 */
#include "cfaultvfs.h"

#include <atomic>
#include <cstring>
#include <sqlite3.h>

namespace
{
// The real file lives at the start of SQLite's allocation, so every method but write passes
// straight through; this tail follows it.
struct FaultTail {
    sqlite3_io_methods methods;
    const sqlite3_io_methods *real;
    bool database;
};

sqlite3_vfs *g_root = nullptr;
sqlite3_vfs g_vfs;
// Writes still allowed: -1 is disarmed, 0 fails each write until disarmed. From 2, two writes pass
// and the third fails.
std::atomic<int> g_left{-1};
std::atomic<int> g_writes{0};

// Rounds up to 8 bytes to align the tail (121 becomes 128); install() must reserve space by the
// same formula.
FaultTail *tail(sqlite3_file *f)
{
    return reinterpret_cast<FaultTail *>(reinterpret_cast<char *>(f) + ((g_root->szOsFile + 7) & ~7));
}

int faultWrite(sqlite3_file *f, const void *data, int n, sqlite3_int64 offset)
{
    if (tail(f)->database) {
        ++g_writes;
        if (g_left.load() == 0)
            return SQLITE_IOERR_WRITE;
        if (g_left.load() > 0)
            --g_left;
    }
    return tail(f)->real->xWrite(f, data, n, offset);
}

int faultOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    const int code = g_root->xOpen(g_root, name, file, flags, outFlags);
    if (code != SQLITE_OK || !file->pMethods)
        return code;
    FaultTail *t = tail(file);
    t->real = file->pMethods;
    t->methods = *file->pMethods;
    t->methods.xWrite = faultWrite;
    t->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    file->pMethods = &t->methods;
    return SQLITE_OK;
}
} // namespace

void CFaultVfs::install()
{
    g_root = sqlite3_vfs_find(nullptr);
    g_vfs = *g_root;
    g_vfs.zName = "fault";
    g_vfs.szOsFile = ((g_root->szOsFile + 7) & ~7) + int(sizeof(FaultTail));
    g_vfs.xOpen = faultOpen;
    sqlite3_vfs_register(&g_vfs, 1);
}

void CFaultVfs::failWritesAfter(int n)
{
    g_left = n;
}

void CFaultVfs::disarm()
{
    g_left = -1;
}

int CFaultVfs::writes()
{
    return g_writes;
}
