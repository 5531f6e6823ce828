/*
 * Prepares the first statement of a text on a connection it does not own, then binds, steps and
 * reads it through one handle. Values are bound before the first step, and columns hold data only
 * after step() gave SQLITE_ROW. A failed prepare leaves the handle null, so step() answers
 * SQLITE_MISUSE.
 */
#include "db/csqlitestatement.h"

#include <sqlite3.h>

CSqliteStatement::CSqliteStatement(sqlite3 *db, const QByteArray &sql) : db(db)
{
    lastCode = db ? sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) : SQLITE_MISUSE;
    if (lastCode != SQLITE_OK)
        failure = errorMessage();
}

CSqliteStatement::~CSqliteStatement()
{
    sqlite3_finalize(stmt);
}

QString CSqliteStatement::errorMessage() const
{
    // Prefers the saved prepare error, as later calls on the connection replace its message; the
    // constructor's own call passes by, failure still being empty.
    if (!stmt && !failure.isEmpty())
        return failure;
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(lastCode));
}

int CSqliteStatement::extendedCode() const
{
    return db ? sqlite3_extended_errcode(db) : lastCode;
}

void CSqliteStatement::bindText(int index, const char *text, int size)
{
    sqlite3_bind_text(stmt, index, text, size, SQLITE_STATIC);
}

void CSqliteStatement::bindInt(int index, qint64 value)
{
    sqlite3_bind_int64(stmt, index, value);
}

void CSqliteStatement::bindDouble(int index, double value)
{
    sqlite3_bind_double(stmt, index, value);
}

void CSqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(stmt, index);
}

int CSqliteStatement::step()
{
    lastCode = stmt ? sqlite3_step(stmt) : SQLITE_MISUSE;
    return lastCode;
}

bool CSqliteStatement::run()
{
    while (step() == SQLITE_ROW) {
    }
    return lastCode == SQLITE_DONE;
}

void CSqliteStatement::reset()
{
    // Allows rebinding and another run; bound values stay until replaced.
    sqlite3_reset(stmt);
}

qint64 CSqliteStatement::columnInt(int index) const
{
    return sqlite3_column_int64(stmt, index);
}

double CSqliteStatement::columnDouble(int index) const
{
    return sqlite3_column_double(stmt, index);
}

bool CSqliteStatement::columnIsNull(int index) const
{
    return sqlite3_column_type(stmt, index) == SQLITE_NULL;
}

QString CSqliteStatement::columnText(int index) const
{
    // Text before bytes, so the count is that of the UTF-8 form; NULL gives a null string.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, index));
}
