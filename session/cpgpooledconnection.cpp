/*
 * Passes calls on to a lent CPgDB until Close() takes it away; from then on statements fail and
 * Cancelled() is true. Statements use db without a lock, so they and Close() belong on one thread,
 * while Cancel() may come from another.
 */
#include "session/cpgpooledconnection.h"

#include "db/pg/cpgdb.h"
#include "session/cpgconnectionpool.h"

CPgPooledConnection::CPgPooledConnection(std::unique_ptr<CPgDB> db, std::weak_ptr<CPgConnectionPool> pool)
    : db(std::move(db)), pool(std::move(pool)), closedError(QStringLiteral("DB is closed"))
{
}

CPgPooledConnection::~CPgPooledConnection()
{
    Close();
}

bool CPgPooledConnection::ExecStmt(const QString &stmt)
{
    return db && db->ExecStmt(stmt);
}

bool CPgPooledConnection::ExecStmt(const QString &stmt, QVariantList *rows)
{
    if (db)
        return db->ExecStmt(stmt, rows);
    // Emptied so that rows of an earlier statement are not taken for this one's.
    rows->clear();
    return false;
}

bool CPgPooledConnection::ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows,
                                       QList<QByteArrayList> *names)
{
    if (db)
        return db->ExecStmtText(stmt, rows, names);
    rows->clear();
    names->clear();
    return false;
}

QString CPgPooledConnection::LastError() const
{
    return db ? db->LastError() : closedError;
}

void CPgPooledConnection::Cancel()
{
    std::lock_guard<std::mutex> lock(dbMutex);
    if (db)
        db->Cancel();
}

bool CPgPooledConnection::Cancelled() const
{
    return !db || db->Cancelled();
}

void CPgPooledConnection::Close()
{
    std::unique_ptr<CPgDB> returned;
    {
        // db is emptied before the connection goes back, so a late Cancel() can't hit a statement
        // of its next borrower. A second Close() finds nothing to return.
        std::lock_guard<std::mutex> lock(dbMutex);
        returned = std::move(db);
    }
    if (!returned)
        return;
    if (const std::shared_ptr<CPgConnectionPool> owner = pool.lock())
        owner->giveBack(std::move(returned));
}
