/*
 * Wraps SQLite's allocator so that one thread's memory can be held to a budget. Install() saves
 * the library's own methods in base and registers the counted ones, which forward to it. While a
 * Scope lives, allocations on its thread draw on room and frees refill it; other threads pass
 * through uncounted.
 */
#include "db/cstatementmemory.h"

#include <QDebug>

#include <sqlite3.h>

#include <mutex>

namespace
{
sqlite3_mem_methods base;

// The counting of the running statement on this thread: what it may still take.
thread_local bool counting = false;
thread_local qint64 room = 0;

bool mayTake(qint64 bytes)
{
    return !counting || bytes <= room;
}

void *countedMalloc(int bytes)
{
    if (!mayTake(bytes))
        return nullptr;
    void *block = base.xMalloc(bytes);
    // Charges the size base really gave, which may be rounded up, so room can end below zero.
    if (block && counting)
        room -= base.xSize(block);
    return block;
}

void countedFree(void *block)
{
    // The size must be read before the block is released. Blocks older than the Scope are credited
    // too, so room can exceed MaxBytes.
    if (block && counting)
        room += base.xSize(block);
    base.xFree(block);
}

void *countedRealloc(void *block, int bytes)
{
    // Only growth is charged: 1000 to 1500 bytes needs 500 of room. A refusal leaves the old block
    // intact.
    const qint64 before = block ? base.xSize(block) : 0;
    if (!mayTake(bytes - before))
        return nullptr;
    void *moved = base.xRealloc(block, bytes);
    if (moved && counting)
        room -= base.xSize(moved) - before;
    return moved;
}

int countedSize(void *block)
{
    return base.xSize(block);
}

int countedRoundup(int bytes)
{
    return base.xRoundup(bytes);
}

int countedInit(void *)
{
    return base.xInit(base.pAppData);
}

void countedShutdown(void *)
{
    base.xShutdown(base.pAppData);
}
} // namespace

bool CStatementMemory::Install()
{
    static bool installed = false;
    static std::once_flag once;
    std::call_once(once, [] {
        static const sqlite3_mem_methods counted = {countedMalloc,  countedFree, countedRealloc,  countedSize,
                                                    countedRoundup, countedInit, countedShutdown, nullptr};
        // base must be filled first, since every counted method calls through it.
        installed = sqlite3_config(SQLITE_CONFIG_GETMALLOC, &base) == SQLITE_OK &&
                    sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) == SQLITE_OK;
        if (!installed)
            qDebug(
                "CStatementMemory::Install(): the library started before, statements' memory is not bounded");
    });
    return installed;
}

CStatementMemory::Scope::Scope()
{
    counting = true;
    room = MaxBytes;
}

CStatementMemory::Scope::~Scope()
{
    // Scopes do not nest: an inner one's end stops the outer one's counting.
    counting = false;
}
