#ifndef SQLFUNCTIONS_H
#define SQLFUNCTIONS_H

#include <sqlite3.h>

#include <vector>

// The extra SQL functions every connection gets: mathematics, string handling and statistics.
// False, with a warning naming the first function SQLite refused, when one could not be registered.
bool registerSqlFunctions(sqlite3 *db);

using SqlScalar = void (*)(sqlite3_context *, int, sqlite3_value **);
using SqlFinal = void (*)(sqlite3_context *);

// One registration: a scalar function, or an aggregate with its step and final.
struct SqlFunctionEntry {
    const char *name;
    int argc;
    SqlScalar scalar;
    SqlScalar step;
    SqlFinal final;
};
using SqlFunctionTable = std::vector<SqlFunctionEntry>;

const SqlFunctionTable &mathFunctions();
const SqlFunctionTable &stringFunctions();
const SqlFunctionTable &aggregateFunctions();

// Shared by the families: NULL in any argument gives NULL (true when the result was set).
bool resultNullOnNullArgument(sqlite3_context *ctx, int argc, sqlite3_value **argv);

#endif
