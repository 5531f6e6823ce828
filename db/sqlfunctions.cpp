#include "db/sqlfunctions.h"

void registerSqlFunctions(sqlite3 *db)
{
    for (const SqlFunctionTable *table : {&mathFunctions(), &stringFunctions(), &aggregateFunctions()})
        for (const SqlFunctionEntry &entry : *table)
            sqlite3_create_function(db, entry.name, entry.argc, SQLITE_UTF8, nullptr, entry.scalar,
                                    entry.step, entry.final);
}

bool resultNullOnNullArgument(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return true;
        }
    }
    return false;
}
