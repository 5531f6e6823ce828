/*
 * Lends server connections and takes them back: Take() wraps an idle or newly opened one in a
 * CPgPooledConnection, whose Close() returns it through giveBack(). The mutex guards idle, opened
 * and closed, but is not held while a connection opens, so a slow login does not block other
 * workers. The pool must be owned by a shared_ptr, because the lent connections find it through
 * weak_from_this().
 */
#include "session/cpgconnectionpool.h"

#include "db/pg/cpgdb.h"
#include "session/cpgpooledconnection.h"

#include <QDebug>

#include <new>

CPgConnectionPool::CPgConnectionPool(Opener opener) : opener(std::move(opener)) {}

CPgConnectionPool::~CPgConnectionPool()
{
    Close();
}

std::unique_ptr<CDbConnection> CPgConnectionPool::Take(QString *error)
{
    std::unique_ptr<CPgDB> db = takeIdle();
    if (!db) {
        db.reset(new (std::nothrow) CPgDB);
        if (!db) {
            *error = QStringLiteral("out of memory");
            return nullptr;
        }
        if (!opener(db.get(), error))
            return nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        ++opened;
    }
    std::unique_ptr<CDbConnection> lent(new (std::nothrow)
                                            CPgPooledConnection(std::move(db), weak_from_this()));
    if (!lent)
        *error = QStringLiteral("out of memory");
    return lent;
}

// The newest idle connection that can serve again; those that cannot are closed.
std::unique_ptr<CPgDB> CPgConnectionPool::takeIdle()
{
    for (;;) {
        std::unique_ptr<CPgDB> db;
        {
            // Once popped, the connection belongs to this caller alone, so Rearm() can run without
            // the lock.
            std::lock_guard<std::mutex> lock(mutex);
            if (idle.empty())
                return nullptr;
            db = std::move(idle.back());
            idle.pop_back();
        }
        if (db->Rearm())
            return db;
        qDebug() << "CPgConnectionPool::Take(): an idle connection can't serve again, closed";
    }
}

void CPgConnectionPool::giveBack(std::unique_ptr<CPgDB> db)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Tested under the lock that Close() sets it under, so no connection can slip into idle after
    // Close() emptied it.
    if (!closed && db->Rearm()) {
        idle.push_back(std::move(db));
        return;
    }
    lock.unlock();
    db->Close();
}

void CPgConnectionPool::Close()
{
    std::vector<std::unique_ptr<CPgDB>> closing;
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        // Swapped out so that the connections are destroyed after the lock is released.
        closing.swap(idle);
    }
    if (!closing.empty())
        qDebug() << "CPgConnectionPool::Close():" << closing.size() << "idle connections closed";
}

int CPgConnectionPool::Idle() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return int(idle.size());
}

int CPgConnectionPool::Opened() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return opened;
}
