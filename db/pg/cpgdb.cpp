#include "db/pg/cpgdb.h"

#include "base/logflags.h"
#include "db/pg/cpgrowreader.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>

#include <libpq-fe.h>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#endif

namespace
{
// How long the wait for a result sleeps between two looks at the abort flag, and how often a
// cancelled statement's cancel request is sent again: a request that reaches the server before
// the statement does is lost.
const int AbortCheckMs = 50;
// How long past its time a reading statement runs before the client cancels it: the server's own
// limit comes first unless the statement text lifted it.
const int TimeoutGraceMs = 1000;
const int CancelRepeatMs = 250;
const char CancelledState[] = "57014";

QString trimmed(const char *message)
{
    return QString::fromUtf8(message).trimmed();
}

// The server's primary message ("relation \"x\" does not exist"), without its severity and
// context lines.
QString resultMessage(const PGresult *result)
{
    const char *primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return trimmed(primary ? primary : PQresultErrorMessage(result));
}

// Server settings of a reading connection, as the "options" of the connection.
QByteArray readOnlyOptions(const CPgDB::ReadOnly &readOnly)
{
    QByteArray options;
    if (readOnly.on)
        options += " -c default_transaction_read_only=on";
    if (readOnly.statementTimeoutMs > 0)
        options += " -c statement_timeout=" + QByteArray::number(readOnly.statementTimeoutMs);
    // A schema name holds no blanks or backslashes (CPgSchema::IsValidName), so it needs no escape.
    if (!readOnly.searchPath.isEmpty())
        options += " -c search_path=" + readOnly.searchPath.toUtf8();
    return options;
}

// The string's own settings, then the server options of the mode added to its own, and the
// encoding the rows are read in. The parser's message when the string is not understood.
QString connectionParameters(const QString &conninfo, const CPgDB::ReadOnly &readOnly, QByteArrayList *keys,
                             QByteArrayList *values)
{
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(conninfo.toUtf8().constData(), &error);
    if (!parsed) {
        const QString message = error ? trimmed(error) : QStringLiteral("out of memory");
        PQfreemem(error);
        return message;
    }
    QByteArray options;
    for (const PQconninfoOption *option = parsed; option->keyword; ++option) {
        if (!option->val)
            continue;
        if (qstrcmp(option->keyword, "options") == 0) {
            options = option->val;
            continue;
        }
        *keys << option->keyword;
        *values << option->val;
    }
    PQconninfoFree(parsed);
    *keys << "options"
          << "client_encoding";
    *values << (options + readOnlyOptions(readOnly)).trimmed() << "UTF8";
    return QString();
}

// A value of a connection string, quoted when it holds blanks, quotes or backslashes.
QByteArray conninfoValue(const char *value)
{
    QByteArray text(value);
    if (!text.isEmpty() && !text.contains(' ') && !text.contains('\'') && !text.contains('\\'))
        return text;
    text.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + text + '\'';
}

// The server's notices ("relation already exists, skipping") go to the debug log, not stderr.
void logNotice(void *db, const char *message)
{
    qDebug() << "CPgDB(" << db << ")::notice -" << trimmed(message);
}

bool waitForSocket(int socket, int timeoutMs)
{
#ifdef Q_OS_WIN
    WSAPOLLFD entry = {SOCKET(socket), POLLRDNORM, 0};
    return WSAPoll(&entry, 1, timeoutMs) >= 0;
#else
    pollfd entry = {socket, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) >= 0 || errno == EINTR;
#endif
}
} // namespace

CPgDB::CPgDB() : abort(false), handle(nullptr), canceller(nullptr), traceStatements(false)
{
    qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::CPgDB()";
}

CPgDB::~CPgDB()
{
    qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::~CPgDB()";
    Close();
}

bool CPgDB::Open(const QString &conninfo)
{
    return Open(conninfo, ReadOnly());
}

bool CPgDB::Open(const QString &conninfo, const ReadOnly &readOnly)
{
    Close();
    qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::Open(" << DisplayConninfo(conninfo)
             << ", ro =" << readOnly.on << ")";
    traceStatements = logFlags.load(std::memory_order_relaxed) & LogStatements;
    abort.store(false, std::memory_order_relaxed);
    cancelSent = false;
    QByteArrayList keys, values;
    const QString parseError = connectionParameters(conninfo, readOnly, &keys, &values);
    if (!parseError.isEmpty())
        return fail("Open", parseError);
    QVector<const char *> keyPointers, valuePointers;
    for (int i = 0; i < keys.size(); ++i) {
        keyPointers << keys[i].constData();
        valuePointers << values[i].constData();
    }
    keyPointers << nullptr;
    valuePointers << nullptr;
    PGconn *connection = PQconnectdbParams(keyPointers.constData(), valuePointers.constData(), 0);
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        const QString message =
            connection ? trimmed(PQerrorMessage(connection)) : QStringLiteral("out of memory");
        PQfinish(connection);
        return fail("Open", message);
    }
    PQsetNoticeProcessor(connection, logNotice, this);
    mode = readOnly;
    QMutexLocker locker(&cancelLock);
    canceller = PQgetCancel(connection);
    handle = connection;
    idle = true;
    return true;
}

void CPgDB::Close()
{
    if (!handle)
        return;
    qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::Close()";
    abort.store(true, std::memory_order_relaxed);
    {
        QMutexLocker locker(&cancelLock);
        PQfreeCancel(canceller);
        canceller = nullptr;
    }
    PQfinish(handle);
    handle = nullptr;
    idle = false;
}

pg_conn *CPgDB::GetHandle()
{
    idle = false;
    if (!handle)
        qWarning() << "CPgDB(" << static_cast<void *>(this) << ")::GetHandle(): DB is closed";
    return handle;
}

bool CPgDB::ExecStmt(const QString &stmt)
{
    bool cancelled = false;
    return runStmt(stmt, nullptr, &cancelled);
}

bool CPgDB::ExecStmt(const QString &stmt, QVariantList *rows)
{
    rows->clear();
    CPgRowReader reader(rows);
    bool cancelled = false;
    const bool ok = runStmt(
        stmt, [&reader](const PGresult *result) { reader.append(result); }, &cancelled);
    if (!ok || cancelled)
        rows->clear();
    return ok;
}

bool CPgDB::ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows, QList<QByteArrayList> *names)
{
    rows->clear();
    names->clear();
    const auto take = [rows, names](const PGresult *result) {
        QByteArrayList columns;
        for (int k = 0; k < PQnfields(result); ++k)
            columns << QByteArray(PQfname(result, k));
        for (int r = 0; r < PQntuples(result); ++r) {
            QByteArrayList row;
            for (int k = 0; k < columns.size(); ++k)
                row << QByteArray(PQgetvalue(result, r, k), PQgetlength(result, r, k));
            rows->append(row);
            names->append(columns);
        }
    };
    bool cancelled = false;
    const bool ok = runStmt(stmt, take, &cancelled);
    if (!ok || cancelled) {
        rows->clear();
        names->clear();
    }
    return ok;
}

// A statement stopped by Cancel() gives no rows, as an aborted one does on SQLite.
bool CPgDB::runStmt(const QString &stmt, const ResultSink &take, bool *cancelled)
{
    // Before abort is looked at: a Cancel() that finds the connection idle has raised it already.
    idle = false;
    *cancelled = refusedAborted(stmt);
    if (*cancelled) {
        idle = handle != nullptr;
        return true;
    }
    const bool ok = sendQuery(stmt) && collectResults(take, "ExecStmt", cancelled);
    endReadTransaction();
    idle = handle != nullptr && PQtransactionStatus(handle) == PQTRANS_IDLE;
    return ok;
}

// A reading connection keeps no transaction open past its statement text: one left open ("begin;
// lock table ...") would hold its locks against the imports for as long as the connection lives.
void CPgDB::endReadTransaction()
{
    if (!mode.on || !handle || PQtransactionStatus(handle) == PQTRANS_IDLE ||
        PQtransactionStatus(handle) == PQTRANS_UNKNOWN)
        return;
    qDebug() << "CPgDB(" << static_cast<void *>(this)
             << ")::ExecStmt(): the transaction it left open is rolled back";
    PQclear(PQexec(handle, "rollback"));
}

// A cancelled connection runs nothing more, so that a Cancel() that came before the statement
// reached the server still stops it.
bool CPgDB::refusedAborted(const QString &stmt)
{
    if (!handle || !abort.load())
        return false;
    qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::ExecStmt(): abort - not run:" << stmt.left(80);
    return true;
}

void CPgDB::Cancel()
{
    abort.store(true);
    if (!idle.load())
        sendCancel();
}

bool CPgDB::Rearm()
{
    if (!handle || cancelSent.load() || !idle.load())
        return false;
    // Reads what came meanwhile: a server that closed the connection shows in its status.
    PQconsumeInput(handle);
    if (PQstatus(handle) != CONNECTION_OK || PQtransactionStatus(handle) != PQTRANS_IDLE)
        return false;
    abort.store(false);
    return true;
}

bool CPgDB::sendQuery(const QString &stmt)
{
    if (traceStatements)
        qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::ExecStmt(" << stmt << ")";
    if (!handle)
        return fail("ExecStmt", QStringLiteral("DB is closed"));
    if (!PQsendQuery(handle, stmt.toUtf8().constData()))
        return fail("ExecStmt", trimmed(PQerrorMessage(handle)));
    sinceSent.start();
    timeoutCancelled = false;
    return true;
}

// Every result of the text, the rows of those that have some into `rows` (when given). A
// statement stopped by Cancel() counts as done, as an aborted one does on SQLite.
bool CPgDB::collectResults(const ResultSink &take, const char *where, bool *cancelled)
{
    QString message;
    QByteArray code;
    if (readResults(take, &message, &code))
        return true;
    if (code == CancelledState && abort.load(std::memory_order_relaxed)) {
        qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::ExecStmt(): abort(" << code.constData()
                 << ") -" << message;
        if (cancelled)
            *cancelled = true;
        return true;
    }
    if (code == CancelledState && timeoutCancelled)
        message = QStringLiteral("canceling statement due to statement timeout");
    return fail(where, message, code);
}

// Reads results until the last, keeping the first failure's message and SQLSTATE (none when the
// connection itself failed).
bool CPgDB::readResults(const ResultSink &take, QString *message, QByteArray *code)
{
    for (;;) {
        if (!waitForResult()) {
            *message = trimmed(PQerrorMessage(handle));
            return false;
        }
        PGresult *result = PQgetResult(handle);
        if (!result)
            return message->isEmpty();
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK && take && message->isEmpty())
            take(result);
        else if (status == PGRES_COPY_IN)
            PQputCopyEnd(handle, "COPY FROM STDIN is run through BeginCopy");
        else if (status == PGRES_COPY_OUT)
            skipCopyOut(message);
        else if (status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY && status != PGRES_TUPLES_OK &&
                 message->isEmpty()) {
            *message = resultMessage(result);
            *code = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        }
        PQclear(result);
    }
}

// The rows of a COPY TO STDOUT are read and dropped, so that the connection can go on.
void CPgDB::skipCopyOut(QString *message)
{
    char *buffer = nullptr;
    while (PQgetCopyData(handle, &buffer, 0) > 0) {
        PQfreemem(buffer);
        buffer = nullptr;
    }
    if (message->isEmpty())
        *message = QStringLiteral("COPY TO STDOUT gives no rows here: select them instead");
}

// Waits until the next result can be read without blocking, sending the cancel request again
// while abort is raised. False when the connection failed.
bool CPgDB::waitForResult()
{
    QElapsedTimer sinceCancel;
    while (PQisBusy(handle)) {
        // A reading statement that set its own time limit aside still ends at the mode's.
        if (mode.statementTimeoutMs > 0 && !timeoutCancelled &&
            sinceSent.elapsed() > mode.statementTimeoutMs + TimeoutGraceMs) {
            qWarning() << "CPgDB(" << static_cast<void *>(this) << ")::ExecStmt(): past its time, cancelled";
            timeoutCancelled = true;
            sendCancel();
        }
        if (abort.load(std::memory_order_relaxed) &&
            (!sinceCancel.isValid() || sinceCancel.elapsed() >= CancelRepeatMs)) {
            sendCancel();
            sinceCancel.start();
        }
        if (!waitForSocket(PQsocket(handle), AbortCheckMs) || !PQconsumeInput(handle))
            return false;
    }
    return true;
}

void CPgDB::sendCancel()
{
    QMutexLocker locker(&cancelLock);
    char error[256] = {};
    if (canceller)
        cancelSent = true;
    if (canceller && !PQcancel(canceller, error, sizeof(error)))
        qWarning() << "CPgDB(" << static_cast<void *>(this) << ")::Cancel(): error -" << trimmed(error);
}

bool CPgDB::BeginCopy(const QString &copyStmt)
{
    if (traceStatements)
        qDebug() << "CPgDB(" << static_cast<void *>(this) << ")::BeginCopy(" << copyStmt << ")";
    idle = false;
    if (!handle)
        return fail("BeginCopy", QStringLiteral("DB is closed"));
    PGresult *result = PQexec(handle, copyStmt.toUtf8().constData());
    const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
    const QString message = copying ? QString() : resultMessage(result);
    const QByteArray code = copying ? QByteArray() : QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    PQclear(result);
    if (copying)
        return true;
    // A statement that succeeded without starting a copy took no rows: it was no COPY FROM STDIN.
    return fail("BeginCopy",
                message.isEmpty() ? QStringLiteral("not a COPY ... FROM STDIN statement") : message, code);
}

bool CPgDB::PutCopyData(const QByteArray &data)
{
    if (!handle || PQputCopyData(handle, data.constData(), data.size()) != 1)
        return fail("PutCopyData", handle ? trimmed(PQerrorMessage(handle)) : QStringLiteral("DB is closed"));
    return true;
}

bool CPgDB::EndCopy(const QString &failReason)
{
    if (!handle)
        return fail("EndCopy", QStringLiteral("DB is closed"));
    const QByteArray reason = failReason.toUtf8();
    if (PQputCopyEnd(handle, failReason.isNull() ? nullptr : reason.constData()) != 1)
        return fail("EndCopy", trimmed(PQerrorMessage(handle)));
    if (failReason.isNull())
        return collectResults(nullptr, "EndCopy");
    // The server answers an abandoned copy with the error it was asked for.
    QString message;
    QByteArray code;
    if (readResults(nullptr, &message, &code) || code != CancelledState)
        return fail("EndCopy", message.isEmpty() ? QStringLiteral("the copy was not abandoned") : message,
                    code);
    return true;
}

QByteArray CPgDB::CopyRow(const QStringList &fields)
{
    QByteArray line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        if (fields[i].isNull()) {
            line += "\\N";
            continue;
        }
        const QByteArray bytes = fields[i].toUtf8();
        AppendCopyField(line, bytes.constData(), bytes.size());
    }
    return line + '\n';
}

void CPgDB::AppendCopyField(QByteArray &line, const char *utf8, int size)
{
    for (int i = 0; i < size; ++i) {
        switch (const char c = utf8[i]) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

namespace
{
// Text escaped by the library for this connection's encoding; empty without a connection.
QString escaped(PGconn *handle, const QString &text, char *(*escape)(PGconn *, const char *, size_t))
{
    const QByteArray bytes = text.toUtf8();
    char *quoted = handle ? escape(handle, bytes.constData(), size_t(bytes.size())) : nullptr;
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}
} // namespace

QString CPgDB::QuoteIdentifier(const QString &name) const
{
    return escaped(handle, name, PQescapeIdentifier);
}

QString CPgDB::QuoteLiteral(const QString &text) const
{
    return escaped(handle, text, PQescapeLiteral);
}

QString CPgDB::DisplayConninfo(const QString &conninfo)
{
    PQconninfoOption *parsed = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    if (!parsed)
        return QStringLiteral("(connection string not understood)");
    QByteArrayList parts;
    for (const PQconninfoOption *option = parsed; option->keyword; ++option)
        if (option->val && qstrcmp(option->keyword, "password") != 0)
            parts << QByteArray(option->keyword) + '=' + conninfoValue(option->val);
    PQconninfoFree(parsed);
    return QString::fromUtf8(parts.join(' '));
}

bool CPgDB::fail(const char *where, const QString &message, const QByteArray &code)
{
    const QByteArray place = QByteArrayLiteral(")::") + where + "(): error(";
    qWarning() << "CPgDB(" << static_cast<void *>(this) << place.constData()
               << (code.isEmpty() ? "client" : code.constData()) << ") -" << message;
    lastError = message;
    lastErrorCode = code;
    return false;
}
