#ifndef CPGDB_H
#define CPGDB_H

#include "db/cdbconnection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>

struct pg_conn;
struct pg_cancel;
struct pg_result;

// One connection to a PostgreSQL server, handing result rows back in the shape CSqliteDB gives
// them: a row of one column is its value, a longer row a list of them; columns named with "_n_"
// after their first character give doubles (NULL and non-numbers 0.0), the others their text one
// byte per character (NULL a null string). Used by one thread at a time; only Cancel() may be
// called from another thread while the connection is open.
class CPgDB : public CDbConnection
{
public:
    // Set on the server's side at connect: a connection that only reads, and where it reads.
    struct ReadOnly {
        bool on = false;
        int statementTimeoutMs = 0; // 0: the server's or the role's own
        // The schema unqualified names are looked up in; empty: the server's own search path.
        QString searchPath;
    };

    CPgDB();
    ~CPgDB() override;
    CPgDB(const CPgDB &) = delete;
    CPgDB &operator=(const CPgDB &) = delete;

    // A libpq connection string ("host=... dbname=... sslmode=verify-full") or "service=name";
    // passwords come from the string, the password file or the service file, and are never logged.
    bool Open(const QString &conninfo);
    bool Open(const QString &conninfo, const ReadOnly &readOnly);
    void Close() override;
    bool IsOpen() const { return handle != nullptr; }
    // The raw connection: from here on a Cancel() always reaches the server, as its use is unknown.
    pg_conn *GetHandle();
    // A connection whose Cancel() came while it ran nothing runs statements again, and is kept
    // for the next ones; false when a cancel request went to its server (one arriving late would
    // stop the next statement), or it is broken, or inside a transaction.
    bool Rearm();

    // Run every statement of the text (a script, in one round trip); the rows of all of them.
    bool ExecStmt(const QString &stmt) override;
    bool ExecStmt(const QString &stmt, QVariantList *rows) override;
    bool ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows,
                      QList<QByteArrayList> *names) override;
    // Raises abort and asks the server to stop the running statement, if one may be running. Like
    // CSqliteDB's abort, a cancelled connection runs nothing more until it is opened again (or
    // rearmed): its statements return true without rows.
    void Cancel() override;
    bool Cancelled() const override { return abort.load(std::memory_order_relaxed); }
    bool OnServer() const override { return true; }

    // COPY ... FROM STDIN: raw rows in the text format (see CopyRow), in chunks of any size.
    bool BeginCopy(const QString &copyStmt);
    bool PutCopyData(const QByteArray &data);
    // Ends the copy, or, with a reason, abandons it so that the server keeps none of its rows.
    bool EndCopy(const QString &failReason = QString());
    // One line of the copy text format: fields tab-separated, a null string as \N, and the
    // characters that would end a field or a line escaped.
    static QByteArray CopyRow(const QStringList &fields);
    // One field of such a line, from UTF-8 bytes, appended to it with the same escapes.
    static void AppendCopyField(QByteArray &line, const char *utf8, int size);

    // A name or a text made safe to put into a statement, by the rules of the connected server
    // (an empty string when the connection is closed).
    QString QuoteIdentifier(const QString &name) const;
    QString QuoteLiteral(const QString &text) const;

    // The server's message for the last failure on this connection.
    QString LastError() const override { return lastError; }
    // The five-character SQLSTATE of the last failure ("42501" for a refused privilege).
    QByteArray LastErrorCode() const { return lastErrorCode; }
    // The connection string without its password, for log lines and messages.
    static QString DisplayConninfo(const QString &conninfo);

    std::atomic<bool> abort;

private:
    bool fail(const char *where, const QString &message, const QByteArray &code = QByteArray());
    bool refusedAborted(const QString &stmt);
    bool sendQuery(const QString &stmt);
    // Takes the rows of each result that has some; empty: they are dropped.
    using ResultSink = std::function<void(const pg_result *)>;
    bool runStmt(const QString &stmt, const ResultSink &take, bool *cancelled);
    bool collectResults(const ResultSink &take, const char *where, bool *cancelled = nullptr);
    bool readResults(const ResultSink &take, QString *message, QByteArray *code);
    void skipCopyOut(QString *message);
    bool waitForResult();
    void endReadTransaction();
    void sendCancel();

    pg_conn *handle;
    // Made at Open for Cancel(); guarded against Close by cancelLock.
    pg_cancel *canceller;
    QMutex cancelLock;
    bool traceStatements;
    // The mode of the open connection; a reading one keeps its bounds whatever its statements set.
    ReadOnly mode;
    QElapsedTimer sinceSent;
    bool timeoutCancelled = false;
    // Between statements of ExecStmt (no request of this connection at the server); a Cancel()
    // then only raises abort. cancelSent: a cancel request went to the server since Open.
    std::atomic<bool> idle{false};
    std::atomic<bool> cancelSent{false};
    QString lastError;
    QByteArray lastErrorCode;
};

#endif
