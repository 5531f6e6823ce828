#ifndef CSQLITEGUARD_H
#define CSQLITEGUARD_H

#include <QString>

struct sqlite3;

// What a reading connection may do: read the database's own tables and call functions, nothing
// else. Statements of the report pages and of read-only tools run on such connections, so text
// built from clicks cannot attach files, run pragmas, create tables (temporary ones included),
// vacuum into another file or reach the library's unsafe functions. It also bounds how much one
// statement may build: its text, each value, its program, the page cache, and (see
// CSqliteRowReader) the answer; CSqliteDB bounds its time.
class CSqliteGuard
{
public:
    // Longest value (text or blob) a statement may build or read, in bytes.
    static constexpr int MaxValueBytes = 4 * 1024 * 1024;
    // Longest statement text, in bytes.
    static constexpr int MaxStatementBytes = 1024 * 1024;
    // Instructions of one compiled statement.
    static constexpr int MaxProgramSteps = 250000;
    // Page cache of each schema of the connection, in KiB.
    static constexpr int CacheKiB = 4096;
    // An answer: rows, and bytes counted as the values' text plus a fixed cost per value.
    static constexpr int MaxAnswerRows = 250000;
    static constexpr qint64 MaxAnswerBytes = 64 * 1024 * 1024;
    static constexpr int AnswerValueCost = 16;
    // What the library may take in a process that only reads (see LimitProcessHeap).
    static constexpr qint64 ProcessHeapBytes = qint64(768) * 1024 * 1024;

    // Installs the authorizer, the limits and the connection settings; false (with a warning)
    // when the library refuses one of them.
    static bool Install(sqlite3 *db);

    // Bounds the library's memory in the whole process. Only for programs in which nothing but
    // reading connections runs (an import shares the limit and would fail).
    static void LimitProcessHeap();

    // The message of a statement stopped by one of the bounds: says so, and which bound.
    static QString TooLarge(const QString &bound);
    // Whether an answer of so many rows and bytes is past its bound; *message then says so.
    static bool AnswerPastBound(qint64 rows, qint64 bytes, QString *message);
    // The message of a statement the library failed with code: a bound's when the code is one
    // of those a bound gives, else the library's own.
    static QString Explain(int code, const QString &message);

    static int Authorize(void *context, int action, const char *first, const char *second,
                         const char *database, const char *trigger);
};

#endif
