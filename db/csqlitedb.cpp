#include "db/csqlitedb.h"

#include "base/logflags.h"
#include "db/codec/sqlitekey.h"
#include "db/csqliteguard.h"
#include "db/sqlfunctions.h"

#include <QDebug>

#include <sqlite3.h>

#include <charconv>
#include <cstring>

namespace
{
const int BusyTimeoutMs = 5000;
const int BusyStepMs = 10;
// How many virtual machine steps run between two looks at the abort flag.
const int AbortCheckSteps = 1000;

struct ExecOutcome {
    int code;
    QString message;
};

ExecOutcome runExec(sqlite3 *db, const QString &stmt, int (*callback)(void *, int, char **, char **),
                    void *context)
{
    if (!db) // the library does not check the handle in every build
        return {SQLITE_MISUSE, QString::fromUtf8(sqlite3_errstr(SQLITE_MISUSE))};
    char *error = nullptr;
    const int code = sqlite3_exec(db, stmt.toUtf8().constData(), callback, context, &error);
    QString message = QString::fromUtf8(error ? error : sqlite3_errstr(code));
    sqlite3_free(error);
    return {code, message};
}

// Columns named like "tbl_n_amount" carry numbers: the first "_n_" must come after the first
// character. Checked for every row, so kept to a plain scan.
bool isNumberColumn(const char *name)
{
    if (!name || !name[0] || (name[0] == '_' && name[1] == 'n' && name[2] == '_'))
        return false;
    for (const char *p = name + 1; p[0] && p[1] && p[2]; ++p)
        if (p[0] == '_' && p[1] == 'n' && p[2] == '_')
            return true;
    return false;
}

// The form SQLite writes numbers in: -?digits[.digits][e[+-]digits].
bool isPlainNumber(const char *text, size_t size)
{
    size_t at = text[0] == '-' ? 1 : 0;
    const auto digits = [&] {
        const size_t start = at;
        while (at < size && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > start;
    };
    if (!digits())
        return false;
    if (at < size && text[at] == '.' && (++at, !digits()))
        return false;
    if (at < size && text[at] == 'e') {
        ++at;
        if (at < size && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == size;
}

// The value QString::toDouble gives: both round correctly, so plain numbers take the fast
// parser and everything else (blanks, signs, words, overflow) the string's own conversion.
double textToDouble(const char *text, size_t size)
{
    double value = 0.0;
    if (size && isPlainNumber(text, size)) {
        const std::from_chars_result parsed = std::from_chars(text, text + size, value);
        if (parsed.ec == std::errc() && parsed.ptr == text + size)
            return value;
    }
    return QString::fromUtf8(text, int(size)).toDouble();
}

// Appends an empty variant of the value's type and returns the value inside it to be filled in.
// QList has no moving append, and copying a filled variant goes through its type handler and the
// value's reference count; these empty ones copy for free, for every column of every row.
template <typename T> T *appendEmpty(QVariantList &list)
{
    list.append(QVariant());
    list.last() = QVariant(T());
    return static_cast<T *>(list.last().data());
}

// Text arrives as SQLite's UTF-8 bytes and is handed on one byte per character, which is the
// form the report pages decode.
void appendColumn(QVariantList &list, const char *value, const char *name)
{
    if (isNumberColumn(name))
        list.append(value ? textToDouble(value, std::strlen(value)) : 0.0);
    else if (value)
        *appendEmpty<QString>(list) = QString::fromLatin1(value, int(std::strlen(value)));
    else
        list.append(QString());
}
} // namespace

CSqliteDB::CSqliteDB() : abort(false), handle(nullptr), result(nullptr), traceStatements(false)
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
    installPageCodec();
    sqlite3 *db = nullptr;
    const int code = sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_close(db);
    if (code != SQLITE_OK) {
        qWarning() << "CSqliteDB::Create(): Stage 1 error(" << code << ") -" << path;
        return false;
    }
    return true;
}

bool CSqliteDB::Open(const QString &path, const QString &key, bool ro, bool sm)
{
    Close();
    qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::Open(" << path << ", ro =" << ro
             << ", sm =" << sm << ")";
    traceStatements = logFlags.load(std::memory_order_relaxed) & LogStatements;
    abort.store(false, std::memory_order_relaxed);

    int flags = ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sm)
        flags |= SQLITE_OPEN_NOMUTEX;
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
    // and one that starts after the cancel came.
    sqlite3_progress_handler(handle, AbortCheckSteps, cbProgress, this);
    return true;
}

void CSqliteDB::Close()
{
    if (!handle)
        return;
    qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::Close()";
    abort.store(true, std::memory_order_relaxed);
    sqlite3_close(handle);
    handle = nullptr;
}

void CSqliteDB::Interrupt()
{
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
    const ExecOutcome outcome = runExec(handle, stmt, nullptr, nullptr);
    if (outcome.code != SQLITE_OK) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::ExecStmt(): error(" << outcome.code
                   << ") -" << outcome.message;
        return false;
    }
    return true;
}

bool CSqliteDB::ExecStmt(const QString &stmt, QVariantList *rows)
{
    if (traceStatements)
        qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::ExecStmt(" << stmt << ")";
    rows->clear();
    result = rows;
    const bool ok = execStmt(stmt, cbGetNode, this);
    if (!ok) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::ExecStmt(): error while exec";
        rows->clear();
    }
    result = nullptr;
    return ok;
}

bool CSqliteDB::execStmt(const QString &stmt, RowCallback callback, void *context)
{
    if (traceStatements)
        qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::execStmt(" << stmt << ")";
    const ExecOutcome outcome = runExec(handle, stmt, callback, context);
    if (outcome.code == SQLITE_ABORT || ((outcome.code == SQLITE_INTERRUPT || outcome.code == SQLITE_BUSY) &&
                                         abort.load(std::memory_order_relaxed))) {
        // The run was cancelled: the row callback refused a row, the statement was interrupted, or
        // it stopped waiting for another connection's lock.
        qDebug() << "CSqliteDB(" << static_cast<void *>(this) << ")::execStmt(): abort(" << outcome.code
                 << ") -" << outcome.message;
        return true;
    }
    if (outcome.code != SQLITE_OK) {
        qWarning() << "CSqliteDB(" << static_cast<void *>(this) << ")::execStmt(): error(" << outcome.code
                   << ") -" << outcome.message;
        return false;
    }
    return true;
}

int CSqliteDB::cbGetNode(void *context, int argc, char **values, char **names)
{
    auto *self = static_cast<CSqliteDB *>(context);
    if (!self || !self->result) {
        qWarning() << "CSqliteDB::cbGetNode(): error - no obj";
        return 1;
    }
    if (self->abort.load(std::memory_order_relaxed))
        return 1;
    // With the pragma empty_result_callbacks on, a statement without rows calls back once with
    // its column names only.
    if (!values)
        return 0;
    if (argc == 0) {
        qWarning() << "CSqliteDB::cbGetNode(): error - wrong argc" << argc;
        return 1;
    }
    if (argc == 1) {
        appendColumn(*self->result, values[0], names[0]);
        return 0;
    }
    QVariantList *row = appendEmpty<QVariantList>(*self->result);
    row->reserve(argc);
    for (int i = 0; i < argc; ++i)
        appendColumn(*row, values[i], names[i]);
    return 0;
}

namespace
{
struct TextResult {
    QList<QByteArrayList> *rows;
    QList<QByteArrayList> *names;
};
} // namespace

bool CSqliteDB::ExecStmtText(const QString &stmt, QList<QByteArrayList> *rows, QList<QByteArrayList> *names)
{
    rows->clear();
    names->clear();
    TextResult result{rows, names};
    if (!execStmt(stmt, cbGetText, &result)) {
        rows->clear();
        names->clear();
        return false;
    }
    return true;
}

int CSqliteDB::cbGetText(void *context, int argc, char **values, char **names)
{
    auto *result = static_cast<TextResult *>(context);
    if (!values)
        return 0;
    QByteArrayList row, columnNames;
    for (int i = 0; i < argc; ++i) {
        row << QByteArray(values[i] ? values[i] : "");
        columnNames << QByteArray(names[i] ? names[i] : "");
    }
    result->rows->append(row);
    // Rows of one statement share one list of names.
    if (!result->names->isEmpty() && result->names->last() == columnNames)
        result->names->append(result->names->last());
    else
        result->names->append(columnNames);
    return 0;
}

int CSqliteDB::cbProgress(void *context)
{
    return static_cast<CSqliteDB *>(context)->abort.load(std::memory_order_relaxed) ? 1 : 0;
}

int CSqliteDB::cbBusy(void *context, int count)
{
    if (static_cast<CSqliteDB *>(context)->abort.load(std::memory_order_relaxed) ||
        count >= BusyTimeoutMs / BusyStepMs)
        return 0;
    sqlite3_sleep(BusyStepMs);
    return 1;
}
