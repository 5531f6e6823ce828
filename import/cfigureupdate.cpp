/*
 * Keeps one ordered list of steps, prepared statements and callbacks alike, and replays it for
 * each row of a driving query. Prepare and Add append to that list, so the order of their calls is
 * the order of execution. The first step that fails ends the run; no transaction is opened here,
 * so undoing the rows already done is up to the caller.
 */
#include "import/cfigureupdate.h"

#include <QDebug>

#include <sqlite3.h>

namespace
{
const char *const Who = "CFigureUpdate";
} // namespace

CFigureUpdate::CFigureUpdate(sqlite3 *handle) : handle(handle) {}

CFigureUpdate::~CFigureUpdate()
{
    // A code step holds a null statement, which sqlite3_finalize ignores.
    for (const Step &step : steps)
        sqlite3_finalize(step.stmt);
}

bool CFigureUpdate::Prepare(const QString &script)
{
    if (!handle)
        return fail("no db");
    const QByteArray text = script.toUtf8();
    const char *tail = text.constData();
    while (*tail) {
        sqlite3_stmt *stmt = nullptr;
        // SQLite moves tail past each statement it compiles, so the loop ends at the script's
        // closing zero byte.
        if (sqlite3_prepare_v2(handle, tail, -1, &stmt, &tail) != SQLITE_OK)
            return fail("prepare error");
        if (stmt) // comments and blanks after the last statement prepare to nothing
            steps.push_back({stmt, CodeStep()});
    }
    return true;
}

void CFigureUpdate::Add(const CodeStep &step)
{
    steps.push_back({nullptr, step});
}

bool CFigureUpdate::Run(const char *rows)
{
    sqlite3_stmt *query = nullptr;
    if (!handle || sqlite3_prepare_v2(handle, rows, -1, &query, nullptr) != SQLITE_OK)
        return fail("can't list what to build");
    int rc = SQLITE_ROW;
    bool ok = true;
    while (ok && (rc = sqlite3_step(query)) == SQLITE_ROW)
        ok = runRow(query);
    sqlite3_finalize(query);
    // After a failed step rc is still SQLITE_ROW; testing ok first keeps a query error from being
    // logged for it.
    return ok && (rc == SQLITE_DONE || fail("can't list what to build"));
}

bool CFigureUpdate::runRow(sqlite3_stmt *row)
{
    for (const Step &step : steps)
        if (!(step.stmt ? (BindRow(step.stmt, row), StepOnce(handle, step.stmt, Who)) : step.code(row)))
            return false;
    return true;
}

void CFigureUpdate::BindRow(sqlite3_stmt *stmt, sqlite3_stmt *row)
{
    for (int c = 0; c < sqlite3_column_count(row); ++c) {
        const QByteArray name = QByteArray(":") + sqlite3_column_name(row, c);
        // Index 0 means the statement has no such parameter: a "store" column is skipped where
        // only :day is used.
        if (const int index = sqlite3_bind_parameter_index(stmt, name.constData()))
            sqlite3_bind_value(stmt, index, sqlite3_column_value(row, c));
    }
}

bool CFigureUpdate::StepOnce(sqlite3 *handle, sqlite3_stmt *stmt, const char *who)
{
    const int rc = sqlite3_step(stmt);
    // SQLite refuses new bindings on a stepped statement until it is reset, so this happens after
    // a failure too.
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE || Fail(handle, who, "step error");
}

bool CFigureUpdate::Fail(sqlite3 *handle, const char *who, const char *what)
{
    qWarning() << (QByteArray(who) + ':').constData() << what << "-"
               << (handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString());
    return false;
}

bool CFigureUpdate::fail(const char *what)
{
    return Fail(handle, Who, what);
}
