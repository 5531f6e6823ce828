/*
 * Opens a SQLite connection, sets it up and runs statement texts on it, with a cancel flag and,
 * for read-only connections, bounds on what a statement may use. Open() prepares the handle in a
 * fixed order. Both calls that return rows then pass a lambda to execStmt(), which sets the
 * deadline, runs the lambda and sorts its result code into success, cancel or failure. Meanwhile
 * the library calls back into cbProgress() and cbBusy(), which read the shared abort flag. A
 * cancel leaves that flag up until the next Open(), so it reaches later statements too.
 */
#include "db/csqlitedb.h"

#include "base/csettings.h"
#include "base/logflags.h"
#include "db/codec/sqlitekey.h"
#include "db/csqliteguard.h"
#include "db/csqliterowreader.h"
#include "db/cstatementmemory.h"
#include "db/sqlfunctions.h"

#include <QDebug>

#include <sqlite3.h>

namespace
{
// Together these give 5000 / 10 = 500 waits before cbBusy() gives up on a lock.
const int BusyTimeoutMs = 5000;
const int BusyStepMs = 10;
// How many virtual machine steps run between two looks at the abort flag.
const int AbortCheckSteps = 1000;

// The text through sqlite3_exec: the library's result code, and its message.
int runExec(sqlite3 *db, const QByteArray &sql, int (*callback)(void *, int, char **, char **), void *context,
            QString *message)
{
    char *error = nullptr;
    const int code = sqlite3_exec(db, sql.constData(), callback, context, &error);
    *message = QString::fromUtf8(error ? error : sqlite3_errstr(code));
    // The library allocated the text, so it is released here, after the copy above; freeing null
    // does nothing.
    sqlite3_free(error);
    return code;
}

// The library does not check the handle in every build.
int refuseClosed(QString *message)
{
    *message = QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE));
    return SQLITE_MISUSE;
}
} // namespace

CSqliteDB::CSqliteDB() : abort(false), handle(nullptr), traceStatements(false)
{
    qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::CSqliteDB()";
}

CSqliteDB::~CSqliteDB()
{
    qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::~CSqliteDB()";
    Close();
}

bool CSqliteDB::Create(const QString &path)
{
    qDebug() << "CSqliteDB::Create(" << path << ")";
    // Both installs come before the open: the allocator can only be chosen before the library
    // starts, and the codec reaches only connections opened after it.
    CStatementMemory::Install();
    installPageCodec();
    sqlite3 *db = nullptr;
    const int code = sqlite3_open(path.toUtf8().constData(), &db);
    // A failed open can still hand back a handle, so it is closed before the code is looked at;
    // closing null does nothing.
    sqlite3_close(db);
    if (code != SQLITE_OK) {
        qWarning() << "CSqliteDB::Create(): Stage 1 error(" << code << ") -" << path;
        return false;
    }
    return true;
}

bool CSqliteDB::Open(const QString &path, const QString &key, bool ro, bool sm)
{
    // Has to precede the reset of abort below, because closing an open handle raises the flag.
    Close();
    qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::Open(" << path << ", ro =" << ro
             << ", sm =" << sm << ")";
    // Read once here, so a changed log flag takes effect at the next Open().
    traceStatements = logFlags.load(std::memory_order_relaxed) & LogStatements;
    abort.store(false, std::memory_order_relaxed);
    guarded = ro;
    timeLimitMs = ro ? CSettings::stmtTimeLimit() * 1000 : 0;
    timeCapped = false;

    // Neither mode includes SQLITE_OPEN_CREATE, so a missing file is an error here; Create() is
    // what makes one.
    int flags = ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sm)
        flags |= SQLITE_OPEN_NOMUTEX;
    CStatementMemory::Install();
    installPageCodec();
    int code = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    if (code != SQLITE_OK) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::Open(): Stage 1 error(" << code
                   << ") -" << path;
        Close();
        return false;
    }
    if (!key.isEmpty()) {
        // The codec takes the first key.size() bytes of the UTF-16 storage: existing session
        // databases are encrypted with exactly these bytes.
        code = sqlite3_key(handle, key.utf16(), key.size());
        if (code != SQLITE_OK) {
            qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::Open(): Stage 2 error(" << code
                       << ") -" << path;
            Close();
            return false;
        }
    }
    // An importer and the analysis view may use one session at the same time; a connection
    // that meets another's lock waits for it instead of failing at once, unless it is cancelled.
    sqlite3_busy_handler(handle, cbBusy, this);
    // Page statements rely on every function: a connection without them is no connection.
    if (!registerSqlFunctions(handle)) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::Open(): functions error -" << path;
        Close();
        return false;
    }
    if (ro && !CSqliteGuard::Install(handle)) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::Open(): guard error -" << path;
        Close();
        return false;
    }
    // A raised abort flag also stops a statement between rows, e.g. an aggregate over many rows,
    // and one that starts after the cancel came; so does the end of its time.
    sqlite3_progress_handler(handle, AbortCheckSteps, cbProgress, this);
    return true;
}

void CSqliteDB::Close()
{
    // Without a handle the abort flag stays as it was, and a second Close() does nothing.
    if (!handle)
        return;
    qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::Close()";
    abort.store(true, std::memory_order_relaxed);
    sqlite3_close(handle);
    handle = nullptr;
}

void CSqliteDB::CapTimeLimit(int ms)
{
    // A limit of 0 means none, so any positive ms replaces it. With a limit of 30000, a cap of
    // 5000 is taken and one of 60000 ignored. The next execStmt() builds its deadline from the new
    // value.
    if (ms > 0 && (timeLimitMs <= 0 || ms < timeLimitMs)) {
        timeLimitMs = ms;
        timeCapped = true;
    }
}

void CSqliteDB::Interrupt()
{
    // Raised before the interrupt, so that when the statement ends with SQLITE_INTERRUPT,
    // execStmt() finds the flag up and reports a cancel, not an error. sqlite3_interrupt() touches
    // only statements already running; the flag catches later ones through cbProgress().
    abort.store(true, std::memory_order_relaxed);
    if (handle)
        sqlite3_interrupt(handle);
}

sqlite3 *CSqliteDB::GetHandle()
{
    if (!handle)
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::GetHandle(): DB is closed";
    return handle;
}

bool CSqliteDB::ExecStmt(const QString &stmt)
{
    if (traceStatements)
        qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::ExecStmt(" << stmt << ")";
    QString message;
    const int code =
        handle ? runExec(handle, stmt.toUtf8(), nullptr, nullptr, &message) : refuseClosed(&message);
    // This overload does not go through execStmt(), so a cancelled statement counts as a failure
    // here and returns false.
    if (code != SQLITE_OK) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::ExecStmt(): error(" << code << ") -"
                   << message;
        lastError = message;
        return false;
    }
    return true;
}

bool CSqliteDB::ExecStmt(const QString &stmt, QVariantList *rows)
{
    if (traceStatements)
        qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::ExecStmt(" << stmt << ")";
    rows->clear();
    // execStmt() calls this only with an open handle, so the reader never gets a null one.
    const bool ok = execStmt(stmt, [this, rows](const QByteArray &sql, QString *message) {
        CSqliteRowReader reader(handle, abort, rows, guarded);
        const int code = reader.run(sql);
        *message = reader.errorMessage();
        return code;
    });
    if (!ok) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::ExecStmt(): error while exec";
        // A failure drops the rows read so far. A cancelled run returns true and keeps them, so a
        // caller that needs the full answer has to ask Cancelled().
        rows->clear();
    }
    return ok;
}

bool CSqliteDB::execStmt(const QString &stmt, const StatementRun &run)
{
    if (traceStatements)
        qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::execStmt(" << stmt << ")";
    QString message;
    timedOut = false;
    // One deadline covers the whole text, however many statements it holds. With a limit of 0 it
    // is already past, but pastDeadline() then ignores it.
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs);
    int code = SQLITE_OK;
    if (!handle) {
        code = refuseClosed(&message);
    } else if (guarded) {
        // Lives to the end of this block, so it spans the run and nothing after it.
        const CStatementMemory::Scope memory;
        code = run(stmt.toUtf8(), &message);
    } else {
        code = run(stmt.toUtf8(), &message);
    }
    // A cancel wins over the time limit: with abort up, the interrupt is handled below as a
    // cancel. Otherwise the code stays SQLITE_INTERRUPT and ends in the failure branch with this
    // message. Dividing by 1000.0 keeps fractions, so 1500 ms reads as 1.5 s.
    if (code == SQLITE_INTERRUPT && timedOut && !abort.load(std::memory_order_relaxed))
        message = CSqliteGuard::TooLarge(QStringLiteral("it ran longer than %1 s (%2)")
                                             .arg(timeLimitMs / 1000.0)
                                             .arg(timeCapped ? QStringLiteral("the time given to this run")
                                                             : QStringLiteral("the stmtTimeLimit setting")));
    else if (guarded)
        message = CSqliteGuard::Explain(code, message);
    if (code == SQLITE_ABORT ||
        ((code == SQLITE_INTERRUPT || code == SQLITE_BUSY) && abort.load(std::memory_order_relaxed))) {
        // The run was cancelled: the row callback refused a row, the statement was interrupted, or
        // it stopped waiting for another connection's lock.
        qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::execStmt(): abort(" << code << ") -"
                 << message;
        return true;
    }
    if (code != SQLITE_OK) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::execStmt(): error(" << code << ") -"
                   << message;
        // Success and cancel leave lastError alone, so it keeps the message of the last failure.
        lastError = message;
        return false;
    }
    return true;
}

namespace
{
// What cbGetText() needs, passed through the void pointer of sqlite3_exec. The two lists run in
// parallel, one entry of names for each row.
struct TextResult {
    QList<QByteArrayList> *rows;
    QList<QByteArrayList> *names;
    bool bounded;
    qint64 bytes = 0;
    // Set when the answer went past its bound.
    QString tooLarge;
};
} // namespace

bool CSqliteDB::ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows, QList<QByteArrayList> *names)
{
    rows->clear();
    names->clear();
    TextResult result{rows, names, guarded, 0, QString()};
    const bool ok = execStmt(stmt, [this, &result](const QByteArray &sql, QString *message) {
        // When cbGetText() refuses a row, sqlite3_exec returns SQLITE_ABORT, which execStmt()
        // would take for a cancel and report as true. An answer past its bound is therefore turned
        // into SQLITE_TOOBIG below; Explain() leaves its message unchanged, as it already starts
        // with the bound's wording.
        const int code = runExec(handle, sql, cbGetText, &result, message);
        if (result.tooLarge.isEmpty())
            return code;
        *message = result.tooLarge;
        return SQLITE_TOOBIG;
    });
    if (!ok) {
        rows->clear();
        names->clear();
        return false;
    }
    return true;
}

int CSqliteDB::cbGetText(void *context, int argc, char **values, char **names)
{
    auto *result = static_cast<TextResult *>(context);
    // The library passes no values when it calls back for a statement without rows; returning 0
    // lets the run go on.
    if (!values)
        return 0;
    QByteArrayList row, columnNames;
    for (int i = 0; i < argc; ++i) {
        row << QByteArray(values[i] ? values[i] : "");
        columnNames << QByteArray(names[i] ? names[i] : "");
        // The fixed cost makes empty values count too: a row of "abc" and NULL adds 3 + 16 + 0 +
        // 16 = 35 bytes.
        result->bytes += row.last().size() + CSqliteGuard::AnswerValueCost;
    }
    // Appended before the check, so the count includes this row: 250000 rows pass and the next one
    // is refused. The refused row gets no names entry, but ExecStmtText() then clears both lists.
    result->rows->append(row);
    if (result->bounded &&
        CSqliteGuard::AnswerPastBound(result->rows->size(), result->bytes, &result->tooLarge))
        return 1;
    // Rows of one statement share one list of names.
    if (!result->names->isEmpty() && result->names->last() == columnNames)
        result->names->append(result->names->last());
    else
        result->names->append(columnNames);
    return 0;
}

bool CSqliteDB::pastDeadline()
{
    if (timeLimitMs <= 0 || std::chrono::steady_clock::now() < deadline)
        return false;
    // Tells execStmt() that the interrupt came from the clock, as the library's code is the same
    // for both causes.
    timedOut = true;
    return true;
}

int CSqliteDB::cbProgress(void *context)
{
    auto *db = static_cast<CSqliteDB *>(context);
    // A nonzero result makes the library end the statement with SQLITE_INTERRUPT. The flag is
    // tested first, so a run already cancelled is not marked as timed out.
    return db->abort.load(std::memory_order_relaxed) || db->pastDeadline() ? 1 : 0;
}

int CSqliteDB::cbBusy(void *context, int count)
{
    // count is the number of earlier calls for the same lock, so counts 0 to 499 each sleep 10 ms,
    // about five seconds in all, and then 0 makes the library return SQLITE_BUSY. Sleeping in
    // short steps lets a cancel be seen within about one step.
    if (static_cast<CSqliteDB *>(context)->abort.load(std::memory_order_relaxed) ||
        count >= BusyTimeoutMs / BusyStepMs)
        return 0;
    sqlite3_sleep(BusyStepMs);
    return 1;
}
