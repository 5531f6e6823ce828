/*
 * Serves a solver's statement queue from one worker thread. run() opens a connection of its own,
 * then serve() waits for a permit of stmtSem, takes one entry under queueMutex and answers with
 * stmtSolved or stmtFailed, until it finds abortFlag set. CancelCurrentRun() reaches the same
 * connection from another thread, so db is shared under dbMutex.
 */
#include "query/csqlitesolverthread.h"
#include "db/cdbconnection.h"
#include "query/csqlitesolver.h"

#include <QDebug>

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
    // A thread that starts only after the stop leaves before it opens a connection or touches
    // exitSem.
    if (solver->abortFlag) {
        qDebug() << this << "::run(): late run aborted";
        return;
    }
    QString openError;
    const std::shared_ptr<CDbConnection> connection = openConnection(*solver, &openError);
    // Taken even when the open failed: the worker then still serves, so that each statement gets
    // its openError.
    solver->exitSem.acquire();
    serve(*solver, connection.get(), openError);
    qDebug() << this << "::run(): statement aborted";
    if (connection) {
        // db stays set after this, so a late CancelCurrentRun() can call Cancel() on a closed
        // connection; CPgPooledConnection ignores such a call.
        std::lock_guard<std::mutex> lock(dbMutex);
        connection->Close();
    }
    solver->exitSem.release();
    qDebug() << this << "::run(): done";
}

// Opened before it is handed to CancelCurrentRun(): a cancel must not reach a connection that is
// being opened, and an open that takes long (a server that is slow to answer) must not hold it.
std::shared_ptr<CDbConnection> CSqliteSolverThread::openConnection(const CSqliteSolver &solver,
                                                                   QString *error)
{
    std::shared_ptr<CDbConnection> connection = solver.connectionFactory(error);
    if (!connection) {
        qWarning() << this << "::run(): error opening db -" << *error;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(dbMutex);
    db = connection;
    return connection;
}

void CSqliteSolverThread::serve(CSqliteSolver &solver, CDbConnection *connection, const QString &openError)
{
    QVariantList rows;
    for (;;) {
        // A waiting worker sees abortFlag only after it gets a permit, so raising the flag alone
        // does not end it.
        solver.stmtSem.acquire();
        if (solver.abortFlag)
            return;
        StmtEntry entry;
        {
            std::lock_guard<std::mutex> lock(solver.queueMutex);
            if (!solver.stmtQueue.empty()) {
                entry = std::move(solver.stmtQueue.front());
                solver.stmtQueue.pop_front();
                // Counted from entry, because the text has already been moved out of the queue.
                solver.queuedChars -= entry.stmt.size();
            }
        }
        // An empty queue leaves entry as constructed, and its null signature ends the turn here
        // without a signal.
        if (entry.signature.isNull() || entry.stmt.isEmpty())
            continue;
        if (!connection) {
            emit stmtFailed(entry.signature, openError);
            continue;
        }
        if (!connection->ExecStmt(entry.stmt, &rows)) {
            qWarning() << this << "::run(): error in ExecStmt";
            emit stmtFailed(entry.signature, connection->LastError());
            continue;
        }
        // A cancelled statement that ExecStmt reports as successful gets neither signal.
        if (connection->Cancelled()) {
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
        db->Cancel();
}
