#ifndef CDBCONNECTION_H
#define CDBCONNECTION_H

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QVariantList>

// What the solver's workers, the pages' synchronous statements and the tools need of a connection,
// whether it reads the session's own database file (CSqliteDB) or its schema on a shared server
// (CPgDB): rows in one shape (a row of one column is its value, a longer row a list; columns named
// with "_n_" after their first character are doubles), a cancel from another thread, and the
// library's message for a failure.
class CDbConnection
{
public:
    virtual ~CDbConnection() = default;

    virtual bool ExecStmt(const QString &stmt) = 0;
    virtual bool ExecStmt(const QString &stmt, QVariantList *rows) = 0;
    // Every column as text (an empty text for NULL) with the column names of each row: for tools
    // that print.
    virtual bool ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows,
                              QList<QByteArrayList> *names) = 0;
    virtual QString LastError() const = 0;
    // Stops the running statement; may be called from another thread. The connection then runs
    // nothing more until it is opened again: its statements return true without rows.
    virtual void Cancel() = 0;
    virtual bool Cancelled() const = 0;
    virtual void Close() = 0;
    // The connection reads a schema on a server rather than a session's own file.
    virtual bool OnServer() const = 0;
};

#endif
