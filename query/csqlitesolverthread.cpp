#include "query/csqlitesolverthread.h"
#include "base/sessionfiles.h"

#include "db/csqlitedb.h"
#include "query/csqlitesolver.h"

#include <QDebug>

#include <new>

CSqliteSolverThread::CSqliteSolverThread(const std::weak_ptr<CSqliteSolver> &solver) : solverRef(solver)
{
    qDebug() << this << "::CSqliteSolverThread()";
}

CSqliteSolverThread::~CSqliteSolverThread()
{
    qDebug() << this << "::~CSqliteSolverThread()";
    std::lock_guard<std::mutex> finished(runMutex);
    std::lock_guard<std::mutex> lock(dbMutex);
    db.reset();
    solverRef.reset();
}

void CSqliteSolverThread::run()
{
    std::lock_guard<std::mutex> running(runMutex);
    qDebug() << this << "::run()";
    const std::shared_ptr<CSqliteSolver> solver = solverRef.lock();
    if (!solver) {
        qWarning() << this << "::run(): no solver - exit";
        return;
    }
    if (solver->abortFlag) {
        qDebug() << this << "::run(): late run aborted";
        return;
    }
    const std::shared_ptr<CSqliteDB> connection = openConnection(*solver);
    if (!connection)
        return;
    solver->exitSem.acquire();
    serve(*solver, *connection);
    qDebug() << this << "::run(): statement aborted";
    {
        std::lock_guard<std::mutex> lock(dbMutex);
        connection->Close();
    }
    solver->exitSem.release();
    qDebug() << this << "::run(): done";
}

std::shared_ptr<CSqliteDB> CSqliteSolverThread::openConnection(const CSqliteSolver &solver)
{
    std::shared_ptr<CSqliteDB> connection(new (std::nothrow) CSqliteDB);
    // Held through the open: a cancel must not interrupt a connection that is being opened.
    std::lock_guard<std::mutex> lock(dbMutex);
    db = connection;
    if (!connection) {
        qWarning() << this << "::run(): no sqlitedb - exit";
        return nullptr;
    }
    if (!connection->Open(solver.wdPath + SessionFiles::Cache, solver.wdKey, true, true)) {
        qWarning() << this << "::run(): error opening db - exit";
        return nullptr;
    }
    connection->CapTimeLimit(solver.timeCapMs);
    return connection;
}

void CSqliteSolverThread::serve(CSqliteSolver &solver, CSqliteDB &connection)
{
    QVariantList rows;
    for (;;) {
        solver.stmtSem.acquire();
        if (solver.abortFlag)
            return;
        StmtEntry entry;
        {
            std::lock_guard<std::mutex> lock(solver.queueMutex);
            if (!solver.stmtQueue.empty()) {
                entry = std::move(solver.stmtQueue.front());
                solver.stmtQueue.pop_front();
                solver.queuedChars -= entry.stmt.size();
            }
        }
        if (entry.signature.isNull() || entry.stmt.isEmpty())
            continue;
        if (!connection.ExecStmt(entry.stmt, &rows)) {
            qWarning() << this << "::run(): error in ExecStmt";
            emit stmtFailed(entry.signature, connection.LastError());
            continue;
        }
        if (connection.abort) {
            qDebug() << this << "::run(): abort flag up, discarding results...";
            continue;
        }
        emit stmtSolved(entry.signature, rows);
    }
}

void CSqliteSolverThread::CancelCurrentRun()
{
    qDebug() << this << "::CancelCurrentRun()";
    std::lock_guard<std::mutex> lock(dbMutex);
    if (isRunning() && db)
        db->Interrupt();
}
