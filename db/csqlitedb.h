#ifndef CSQLITEDB_H
#define CSQLITEDB_H

#include "db/cdbconnection.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <functional>

struct sqlite3;

// One SQLite connection. Opens plain or keyed database files, registers the extension functions
// on every connection and hands result rows back as variants. A read-only connection only reads
// (see CSqliteGuard). Used by one thread at a time; only `abort` may be raised, or Interrupt()
// called, from another thread to stop the running statement.
class CSqliteDB : public CDbConnection
{
public:
    CSqliteDB();
    ~CSqliteDB() override;
    CSqliteDB(const CSqliteDB &) = delete;
    CSqliteDB &operator=(const CSqliteDB &) = delete;

    static bool Create(const QString &path);
    bool Open(const QString &path, const QString &key, bool ro, bool sm);
    void Close() override;
    // Raises abort and stops the running statement at once. May be called from another thread,
    // provided the connection is neither opened nor closed meanwhile.
    void Interrupt();
    sqlite3 *GetHandle();

    bool ExecStmt(const QString &stmt) override;
    bool ExecStmt(const QString &stmt, QVariantList *rows) override;
    // Every column as the text SQLite gives (an empty text for NULL), without the "_n_" rule,
    // and the column names of each row (statements of one text differ): for tools that print.
    bool ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows,
                      QList<QByteArrayList> *names) override;
    // The library's message for the last statement that failed on this connection.
    QString LastError() const override { return lastError; }
    void Cancel() override { Interrupt(); }
    bool Cancelled() const override { return abort.load(std::memory_order_relaxed); }
    bool OnServer() const override { return false; }

    // How long one statement text may run on a read-only connection before it fails: the
    // "stmtTimeLimit" setting, read by Open(); 0 on other connections (no limit).
    int TimeLimitMs() const { return timeLimitMs; }
    // Lowers the time limit to ms (when ms is positive and lower): a caller with a deadline.
    void CapTimeLimit(int ms);

    static int cbProgress(void *context);
    static int cbBusy(void *context, int count);
    static int cbGetText(void *context, int argc, char **values, char **names);

    // Raised by Close() and by whoever cancels a running statement; cleared by Open().
    std::atomic<bool> abort;

private:
    // Runs the statements of one text on the open connection: the library's result code, and its
    // message when the code is not SQLITE_OK.
    using StatementRun = std::function<int(const QByteArray &sql, QString *message)>;
    bool execStmt(const QString &stmt, const StatementRun &run);

    bool pastDeadline();

    sqlite3 *handle;
    bool traceStatements;
    // A read-only connection: answers are bounded, failures of a bound say so (CSqliteGuard).
    bool guarded = false;
    int timeLimitMs = 0;
    // The limit is a caller's deadline, not the setting.
    bool timeCapped = false;
    std::chrono::steady_clock::time_point deadline;
    // The running statement was stopped by the time limit.
    bool timedOut = false;
    QString lastError;
};

#endif
