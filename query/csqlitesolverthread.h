#ifndef CSQLITESOLVERTHREAD_H
#define CSQLITESOLVERTHREAD_H

#include <QThread>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <mutex>

class CDbConnection;
class CSqliteSolver;

// One worker of the solver's swarm: opens its own connection, then serves the solver's queue
// until the solver aborts the swarm.
class CSqliteSolverThread : public QThread
{
    Q_OBJECT
public:
    explicit CSqliteSolverThread(const std::weak_ptr<CSqliteSolver> &solver);
    ~CSqliteSolverThread() override;

    void CancelCurrentRun();

signals:
    void stmtSolved(QVariant signature, QVariantList rows);
    // The statement of signature failed (not cancelled): the library's message.
    void stmtFailed(QVariant signature, QString message);

protected:
    void run() override;

private:
    std::shared_ptr<CDbConnection> openConnection(const CSqliteSolver &solver, QString *error);
    // Runs the queue's statements on the connection; without one, each fails with openError.
    void serve(CSqliteSolver &solver, CDbConnection *connection, const QString &openError);

    std::weak_ptr<CSqliteSolver> solverRef;
    std::shared_ptr<CDbConnection> db;

    // Guards db, and the closing of its connection, between run() and CancelCurrentRun() on the
    // GUI thread.
    std::mutex dbMutex;
    // Held for the whole of run(): the destructor takes it, which orders the worker's last writes
    // before the teardown in a way thread checkers can see (the framework's join is invisible).
    std::mutex runMutex;
};

#endif
