#ifndef CSTATEMENTMEMORY_H
#define CSTATEMENTMEMORY_H

#include <QtGlobal>

// Bounds the memory the library takes for one statement of a reading connection, on the thread
// that runs it: an allocation past the bound fails, and so does the statement (out of memory).
// Limits on values and program length do not bound everything a statement may build while it is
// compiled (a query that names itself in many places is copied again for each), and a heap limit
// is the whole process's, import included.
class CStatementMemory
{
public:
    static constexpr qint64 MaxBytes = qint64(64) * 1024 * 1024;

    // Puts the counting allocator under the library, once, before the library starts; false
    // when the library had started already (then nothing is counted).
    static bool Install();

    // While one lives, the library's allocations on this thread are counted against MaxBytes.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
};

#endif
