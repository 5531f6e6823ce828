#ifndef CSQLITESOLVER_H
#define CSQLITESOLVER_H

#include "query/csemaphore.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class CSqliteSolverThread;

// A queued statement: the caller's signature and the statement text, already filtered.
struct StmtEntry {
    QVariant signature;
    QString stmt;
};

// Runs the statements of the analysis pages on a swarm of worker threads, one per logical
// processor, each with its own read-only connection. Results come back through stmtResolved on
// the thread that owns this object (the GUI thread), in completion order.
class CSqliteSolver : public QObject
{
    Q_OBJECT
public:
    CSqliteSolver();
    ~CSqliteSolver() override;

    bool OpenWorkingDirectory(const QString &path, const QString &key);
    void CloseWorkingDirectory();
    bool AddStmt(const QVariant &signature, const QString &stmt);

    void runSwarm();
    void stopSwarm();
    void ResetSwarm();

    int MaxNumber() const { return maxnumber; }

signals:
    void stmtResolved(QVariant signature, QVariantList rows);
    void stmtFailed(QVariant signature, QString message);

private:
    friend class CSqliteSolverThread;

    std::atomic<bool> abortFlag{false};
    QString wdPath;
    QString wdKey;
    std::deque<StmtEntry> stmtQueue;
    CSemaphore stmtSem;
    QList<std::shared_ptr<CSqliteSolverThread>> swarm;
    CSemaphore exitSem;
    int maxnumber;
    std::mutex queueMutex;

    // exitSem permits released for the current swarm: a stop takes back exactly these.
    int exitPermits = 0;
    // Source of the workers' weak references; it never deletes (the owner does).
    std::shared_ptr<CSqliteSolver> selfRef;
};

#endif
