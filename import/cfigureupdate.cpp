#include "import/cfigureupdate.h"

#include <QDebug>

#include <sqlite3.h>

CFigureUpdate::CFigureUpdate(sqlite3 *handle) : handle(handle) {}

CFigureUpdate::~CFigureUpdate()
{
    for (sqlite3_stmt *stmt : statements)
        sqlite3_finalize(stmt);
}

bool CFigureUpdate::Prepare(const QString &script)
{
    if (!handle)
        return fail("no db");
    const QByteArray text = script.toUtf8();
    const char *tail = text.constData();
    while (*tail) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, tail, -1, &stmt, &tail) != SQLITE_OK)
            return fail("prepare error");
        if (stmt) // comments and blanks after the last statement prepare to nothing
            statements.push_back(stmt);
    }
    return true;
}

bool CFigureUpdate::Run()
{
    sqlite3_stmt *pairs = nullptr;
    if (!handle || sqlite3_prepare_v2(handle, "select ft_dt_date, ft_id_strid from FigTouchedT", -1, &pairs,
                                      nullptr) != SQLITE_OK)
        return fail("can't list the days and stores");
    int rc = SQLITE_ROW;
    bool ok = true;
    while (ok && (rc = sqlite3_step(pairs)) == SQLITE_ROW)
        ok = runPair(pairs);
    sqlite3_finalize(pairs);
    return ok && (rc == SQLITE_DONE || fail("can't list the days and stores"));
}

bool CFigureUpdate::runPair(sqlite3_stmt *pairs)
{
    for (sqlite3_stmt *stmt : statements) {
        const int day = sqlite3_bind_parameter_index(stmt, ":day");
        const int store = sqlite3_bind_parameter_index(stmt, ":store");
        if (day)
            sqlite3_bind_value(stmt, day, sqlite3_column_value(pairs, 0));
        if (store)
            sqlite3_bind_value(stmt, store, sqlite3_column_value(pairs, 1));
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            return fail("step error");
    }
    return true;
}

bool CFigureUpdate::fail(const char *what)
{
    qWarning() << "CFigureUpdate:" << what << "-"
               << (handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString());
    return false;
}
