#include "query/csqlitesolver.h"

#include "base/sessionfiles.h"
#include "db/csqlitedb.h"
#include "db/csqliteguard.h"
#include "query/csqlitesolverthread.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <new>

CSqliteSolver::CSqliteSolver() : selfRef(this, [](CSqliteSolver *) {})
{
    const int ideal = QThread::idealThreadCount();
    idealNumber = ideal < 1 ? 1 : ideal;
    maxnumber = idealNumber;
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
    qDebug() << "CSqliteSolver::OpenWorkingDirectory(" << path << ")";
    return OpenConnections([this, path, key](QString *error) {
        std::unique_ptr<CSqliteDB> connection(new (std::nothrow) CSqliteDB);
        if (!connection || !connection->Open(path + SessionFiles::Cache, key, true, true)) {
            *error = QStringLiteral("can't open the session's database %1").arg(path + SessionFiles::Cache);
            return std::unique_ptr<CDbConnection>();
        }
        connection->CapTimeLimit(timeCapMs);
        return std::unique_ptr<CDbConnection>(std::move(connection));
    });
}

bool CSqliteSolver::OpenConnections(const ConnectionFactory &factory, int workers)
{
    CloseWorkingDirectory();
    maxnumber = workers > 0 ? workers : idealNumber;
    connectionFactory = factory;
    runSwarm();
    return true;
}

void CSqliteSolver::CloseWorkingDirectory()
{
    if (!connectionFactory)
        return;
    qDebug("CSqliteSolver::CloseWorkingDirectory()");
    stopSwarm();
    connectionFactory = nullptr;
}

bool CSqliteSolver::AddStmt(const QVariant &signature, const QString &stmt)
{
    qDebug() << this << "::AddStmt()";
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        full = stmtQueue.size() >= size_t(MaxQueued) || queuedChars + stmt.size() > MaxQueuedChars;
        if (!full) {
            stmtQueue.push_back(StmtEntry{signature, stmt});
            queuedChars += stmt.size();
        }
    }
    if (full) {
        qWarning() << this << "::AddStmt(): the queue is full, statement refused";
        takeAnswer({signature, QVariantList(),
                    CSqliteGuard::TooLarge(QStringLiteral("%1 statements, or statements of %2 million "
                                                          "characters, wait to run already")
                                               .arg(MaxQueued)
                                               .arg(MaxQueuedChars / (1024 * 1024))),
                    true});
        return false;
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
        // Called on the worker's thread.
        connect(
            worker.get(), &CSqliteSolverThread::stmtSolved, this,
            [this](const QVariant &signature, const QVariantList &rows) {
                takeAnswer({signature, rows, QString()});
            },
            Qt::DirectConnection);
        connect(
            worker.get(), &CSqliteSolverThread::stmtFailed, this,
            [this](const QVariant &signature, const QString &message) {
                takeAnswer({signature, QVariantList(), message, true});
            },
            Qt::DirectConnection);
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
            queuedChars = 0;
        }
    }
    for (auto it = swarm.crbegin(); it != swarm.crend(); ++it)
        (*it)->CancelCurrentRun();
    stmtSem.release(maxnumber);
    for (auto it = swarm.crbegin(); it != swarm.crend(); ++it) {
        disconnect(it->get(), nullptr, this, nullptr);
        (*it)->wait();
    }
    // What the stopped workers answered is not handed over.
    {
        std::lock_guard<std::mutex> lock(answersMutex);
        answers.clear();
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
    if (connectionFactory)
        runSwarm();
}

void CSqliteSolver::takeAnswer(Answer answer)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(answersMutex);
        answers.push_back(std::move(answer));
        post = !deliveryPosted;
        deliveryPosted = true;
    }
    if (post)
        QMetaObject::invokeMethod(this, &CSqliteSolver::deliverAnswers, Qt::QueuedConnection);
}

// Hands the answers over one after the other, those that came in while the ones before were
// handled (drawn) too: as separate events they would wait until the next pass of the event loop,
// behind its timers (the page's layout), and the page would be laid out once per answer instead
// of once for all. After a frame's time the rest waits for the next pass, so the window is not
// held by a stream of answers.
void CSqliteSolver::deliverAnswers()
{
    const qint64 frameMs = 16;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(answersMutex);
            if (answers.empty()) {
                deliveryPosted = false;
                return;
            }
            if (clock.elapsed() >= frameMs) {
                QMetaObject::invokeMethod(this, &CSqliteSolver::deliverAnswers, Qt::QueuedConnection);
                return;
            }
            answer = std::move(answers.front());
            answers.pop_front();
        }
        if (answer.failed)
            emit stmtFailed(answer.signature, answer.error);
        else
            emit stmtResolved(answer.signature, answer.rows);
    }
}
