#include "query/csqlitesolver.h"

#include "query/csqlitesolverthread.h"

#include <QDebug>
#include <QThread>

CSqliteSolver::CSqliteSolver() : selfRef(this, [](CSqliteSolver *) {})
{
    const int ideal = QThread::idealThreadCount();
    maxnumber = ideal < 1 ? 1 : ideal;
    qDebug() << "CSqliteSolver::CSqliteSolver(): maxnumber =" << maxnumber;
}

CSqliteSolver::~CSqliteSolver()
{
    qDebug("CSqliteSolver::~CSqliteSolver()");
    CloseWorkingDirectory();
    qDebug("CSqliteSolver::~CSqliteSolver(): done");
}

bool CSqliteSolver::OpenWorkingDirectory(const QString &path, const QString &key)
{
    CloseWorkingDirectory();
    qDebug() << "CSqliteSolver::OpenWorkingDirectory(" << path << ")";
    wdPath = path;
    wdKey = key;
    runSwarm();
    return true;
}

void CSqliteSolver::CloseWorkingDirectory()
{
    if (wdPath.isEmpty())
        return;
    qDebug("CSqliteSolver::CloseWorkingDirectory()");
    stopSwarm();
    wdPath.clear();
    wdKey.clear();
}

bool CSqliteSolver::AddStmt(const QVariant &signature, const QString &stmt)
{
    qDebug() << this << "::AddStmt()";
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stmtQueue.push_back(StmtEntry{signature, stmt});
    }
    stmtSem.release();
    return true;
}

void CSqliteSolver::runSwarm()
{
    qDebug("CSqliteSolver::runSwarm()");
    abortFlag = false;
    const std::weak_ptr<CSqliteSolver> self = selfRef;
    for (int i = 0; i < maxnumber; ++i) {
        auto worker = std::make_shared<CSqliteSolverThread>(self);
        connect(worker.get(), &CSqliteSolverThread::stmtSolved, this, &CSqliteSolver::stmtResolved,
                Qt::AutoConnection);
        connect(worker.get(), &CSqliteSolverThread::stmtFailed, this, &CSqliteSolver::stmtFailed,
                Qt::AutoConnection);
        exitSem.release();
        ++exitPermits;
        worker->start(QThread::InheritPriority);
        swarm.append(worker);
    }
}

void CSqliteSolver::stopSwarm()
{
    qDebug() << this << "::stopSwarm()";
    abortFlag = true;
    {
        std::deque<StmtEntry> dropped;
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            dropped.swap(stmtQueue);
        }
    }
    for (auto it = swarm.crbegin(); it != swarm.crend(); ++it)
        (*it)->CancelCurrentRun();
    stmtSem.release(maxnumber);
    for (auto it = swarm.crbegin(); it != swarm.crend(); ++it) {
        disconnect(it->get(), &CSqliteSolverThread::stmtSolved, this, &CSqliteSolver::stmtResolved);
        disconnect(it->get(), &CSqliteSolverThread::stmtFailed, this, &CSqliteSolver::stmtFailed);
        (*it)->wait();
    }
    // Every worker has returned the permit it took, so this never waits; a stop without a running
    // swarm takes back nothing.
    exitSem.acquire(exitPermits);
    exitPermits = 0;
    swarm.clear();
}

void CSqliteSolver::ResetSwarm()
{
    qDebug() << this << "::ResetSwarm()";
    stopSwarm();
    const int left = stmtSem.available();
    if (left > 0)
        stmtSem.acquire(left);
    // Without a working directory new workers could open nothing; the next open starts them.
    if (!wdPath.isEmpty())
        runSwarm();
}
