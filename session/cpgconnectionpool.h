#ifndef CPGCONNECTIONPOOL_H
#define CPGCONNECTIONPOOL_H

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CDbConnection;
class CPgDB;

// The server connections of an open shared session's workers, kept across the swarm's resets: a
// new connection costs a login, and a new server process reads its catalogues cold on its first
// statements, at every page change. A worker takes an idle connection (or a new one) and gives it
// back when it stops; one on which a cancel went to the server is closed, never handed out again.
// Thread-safe; the workers' connections hold it weakly.
class CPgConnectionPool : public std::enable_shared_from_this<CPgConnectionPool>
{
public:
    // Opens a new connection; false with *error: what happened and what to do.
    using Opener = std::function<bool(CPgDB *db, QString *error)>;

    explicit CPgConnectionPool(Opener opener);
    ~CPgConnectionPool();
    CPgConnectionPool(const CPgConnectionPool &) = delete;
    CPgConnectionPool &operator=(const CPgConnectionPool &) = delete;

    // An idle connection that can run statements, else a new one; null with *error when none opens.
    // Closing the connection gives it back.
    std::unique_ptr<CDbConnection> Take(QString *error);
    // Closes the idle connections; those given back from now on are closed too.
    void Close();

    int Idle() const;
    // How many connections it opened since it was made.
    int Opened() const;

private:
    friend class CPgPooledConnection;
    void giveBack(std::unique_ptr<CPgDB> db);
    std::unique_ptr<CPgDB> takeIdle();

    Opener opener;
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<CPgDB>> idle;
    int opened = 0;
    bool closed = false;
};

#endif
