#ifndef CPGPOOLEDCONNECTION_H
#define CPGPOOLEDCONNECTION_H

#include "db/cdbconnection.h"

#include <memory>
#include <mutex>

class CPgConnectionPool;
class CPgDB;

// A worker's server connection lent by a CPgConnectionPool: closing it gives the connection back
// to the pool (which closes it if the pool is gone or the connection cannot serve again).
class CPgPooledConnection : public CDbConnection
{
public:
    CPgPooledConnection(std::unique_ptr<CPgDB> db, std::weak_ptr<CPgConnectionPool> pool);
    ~CPgPooledConnection() override;
    CPgPooledConnection(const CPgPooledConnection &) = delete;
    CPgPooledConnection &operator=(const CPgPooledConnection &) = delete;

    bool ExecStmt(const QString &stmt) override;
    bool ExecStmt(const QString &stmt, QVariantList *rows) override;
    bool ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows,
                      QList<QByteArrayList> *names) override;
    QString LastError() const override;
    void Cancel() override;
    bool Cancelled() const override;
    void Close() override;
    bool OnServer() const override { return true; }

private:
    // Null once closed; guards it between Cancel() on another thread and Close().
    std::unique_ptr<CPgDB> db;
    mutable std::mutex dbMutex;
    std::weak_ptr<CPgConnectionPool> pool;
    QString closedError;
};

#endif
