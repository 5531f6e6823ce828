#ifndef CSQLITEGUARD_H
#define CSQLITEGUARD_H

struct sqlite3;

// What a reading connection may do: read the database's own tables and call functions, nothing
// else. Statements of the report pages and of read-only tools run on such connections, so text
// built from clicks cannot attach files, run pragmas, create tables (temporary ones included),
// vacuum into another file or reach the library's unsafe functions.
class CSqliteGuard
{
public:
    // Installs the authorizer and the connection settings; false (with a warning) when the
    // library refuses one of them.
    static bool Install(sqlite3 *db);

    static int Authorize(void *context, int action, const char *first, const char *second,
                         const char *database, const char *trigger);
};

#endif
