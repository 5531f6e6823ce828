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
#include <functional>
#include <memory>
#include <mutex>

class CDbConnection;
class CSqliteSolverThread;

// A queued statement: the caller's signature and the statement text, already filtered.
struct StmtEntry {
    QVariant signature;
    QString stmt;
};

// Runs the statements of the analysis pages on a swarm of worker threads, one per logical
// processor, each with its own read-only connection (to the session's database file, or to its
// schema on a server: the connection factory makes them). Results come back through stmtResolved on
// the thread that owns this object (the GUI thread), in completion order; those that come in
// while earlier ones are handled are handed over in the same go (see deliverAnswers).
class CSqliteSolver : public QObject
{
    Q_OBJECT
public:
    CSqliteSolver();
    ~CSqliteSolver() override;

    // Makes one worker's open read-only connection, on the worker's thread; null with *error (the
    // message each statement then fails with) when it cannot be opened.
    using ConnectionFactory = std::function<std::unique_ptr<CDbConnection>(QString *error)>;

    bool OpenWorkingDirectory(const QString &path, const QString &key);
    // workers: the swarm's size from now on; 0 for one per logical processor.
    bool OpenConnections(const ConnectionFactory &factory, int workers = 0);
    void CloseWorkingDirectory();
    // Queues a statement; false when the queue is full, and the statement then fails at once
    // (stmtFailed follows, as for a statement that ran).
    bool AddStmt(const QVariant &signature, const QString &stmt);
    // Statements of every swarm started from now on stop at ms at the latest (see
    // CSqliteDB::CapTimeLimit); 0 leaves the connections' own limit.
    void CapTimeLimit(int ms) { timeCapMs = ms; }

    // The queue's bound: statements waiting, and the characters of their texts.
    static constexpr int MaxQueued = 1024;
    static constexpr qint64 MaxQueuedChars = 16 * 1024 * 1024;

    void runSwarm();
    void stopSwarm();
    void ResetSwarm();

    int MaxNumber() const { return maxnumber; }

signals:
    void stmtResolved(QVariant signature, QVariantList rows);
    void stmtFailed(QVariant signature, QString message);

private:
    friend class CSqliteSolverThread;

    // What a worker answered: the rows, or the library's message when the statement failed.
    struct Answer {
        QVariant signature;
        QVariantList rows;
        QString error;
        bool failed = false;
    };
    void takeAnswer(Answer answer);
    void deliverAnswers();

    std::atomic<bool> abortFlag{false};
    // Set while a session is open.
    ConnectionFactory connectionFactory;
    std::deque<StmtEntry> stmtQueue;
    // The characters of the texts in stmtQueue; guarded by queueMutex.
    qint64 queuedChars = 0;
    int timeCapMs = 0;
    CSemaphore stmtSem;
    QList<std::shared_ptr<CSqliteSolverThread>> swarm;
    CSemaphore exitSem;
    int maxnumber;
    // One per logical processor: the swarm of a session's own file.
    int idealNumber;
    std::mutex queueMutex;

    // The answers not handed over yet, in completion order; deliveryPosted while a call of
    // deliverAnswers is on its way or running.
    std::mutex answersMutex;
    std::deque<Answer> answers;
    bool deliveryPosted = false;

    // exitSem permits released for the current swarm: a stop takes back exactly these.
    int exitPermits = 0;
    // Source of the workers' weak references; it never deletes (the owner does).
    std::shared_ptr<CSqliteSolver> selfRef;
};

#endif
