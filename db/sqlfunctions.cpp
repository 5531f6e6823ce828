/*
 * Registers the function tables of all three families on one connection, entry by entry, and holds
 * the NULL check that their handlers run before they read arguments.
 */
#include "db/sqlfunctions.h"

#include <QDebug>

bool registerSqlFunctions(sqlite3 *db)
{
    for (const SqlFunctionTable *table : {&mathFunctions(), &stringFunctions(), &aggregateFunctions()}) {
        for (const SqlFunctionEntry &entry : *table) {
            const int code = sqlite3_create_function(db, entry.name, entry.argc, SQLITE_UTF8, nullptr,
                                                     entry.scalar, entry.step, entry.final);
            if (code != SQLITE_OK) {
                qWarning() << "registerSqlFunctions(): can't register" << QString::fromLatin1(entry.name)
                           << "- error(" << code << ")" << QString::fromUtf8(sqlite3_errmsg(db));
                // Stops here without undoing anything: entries registered before the refused one
                // stay usable on the connection.
                return false;
            }
        }
    }
    return true;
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
