// marlek-cli sql: runs SQL text on a database file through the program's own connection wrapper.
#include "base/sessionfiles.h"
#include "db/csqlitedb.h"
#include "db/csqliteguard.h"
#include "session/cserverlink.h"
#include "session/cserversession.h"
#include "tools/ccommand.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

// Executes SQL text either on a local SQLite file or on the PostgreSQL server a shared session
// points to. The handler strips the options, turns a session folder into its cache file, and asks
// readServer whether that file describes a shared session; this decides between runOnServer and
// the local path through runStatements. Both paths collect rows and column names in an Output and
// print only after the whole text succeeded, so a failing run prints no rows.
static int runSql(QStringList args);

static CCommand
    c("sql",
      "sql [--plain | --key-file FILE] [--write] [--header] [--csv] [--raw] DBFILE|SESSION_DIR STATEMENTS",
      runSql, false,
      "--header prints the column names first; --csv separates columns with commas and quotes\n"
      "where needed (lines end in CR LF); --raw prints columns named with \"_n_\" as stored\n"
      "instead of reading them as numbers (a text there would print as 0).\n"
      "Without --write the database is opened read-only and only reading statements run, as for\n"
      "the report pages: SELECT (WITH, joins and sub-selects included) over the database's own\n"
      "tables, with the SQL functions. Writes, temporary tables, pragmas, ATTACH, DETACH,\n"
      "VACUUM, transactions and virtual tables are refused.\n"
      "With --write every statement runs, pragmas (rekey included), ATTACH and VACUUM INTO\n"
      "too: the unrestricted tool for the database file.\n"
      "A session shared on a server (its folder, or its cache.dat) runs the statements on the\n"
      "server, in the session's schema: as a reader (read-only, within the stmtTimeLimit setting)\n"
      "without --write, on a plain connection of your login with it.");

namespace
{
// Returns the index of the first character that is neither blank, semicolon nor comment, or
// sql.size() when nothing else is left. For "; -- x\nSELECT" the semicolon and blank lead to 2,
// the line comment to 7, and 7 is the answer. A comment that is never closed runs to the end of
// the text.
int skipBlanksAndComments(const QByteArray &sql, int at)
{
    while (at < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql.at(at))) || sql.at(at) == ';') {
            ++at;
        } else if (sql.mid(at, 2) == "--") {
            const int end = sql.indexOf('\n', at);
            at = end < 0 ? sql.size() : end + 1;
        } else if (sql.mid(at, 2) == "/*") {
            const int end = sql.indexOf("*/", at + 2);
            at = end < 0 ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// Gives the first word in upper case, so callers can compare it with plain literals. The result is
// empty when the text holds only blanks and comments, or when the first real character is not a
// letter.
QByteArray leadingKeyword(const QByteArray &statement)
{
    const int start = skipBlanksAndComments(statement, 0);
    int end = start;
    while (end < statement.size() && std::isalpha(static_cast<unsigned char>(statement.at(end))))
        ++end;
    return statement.mid(start, end - start).toUpper();
}

// The first keyword of every statement in the text; SQLite's own completeness test finds the
// statement ends, so semicolons in strings, comments and trigger bodies do not split.
QList<QByteArray> statementKeywords(const QByteArray &sql)
{
    QList<QByteArray> keywords;
    int start = 0;
    for (int at = sql.indexOf(';'); at >= 0; at = sql.indexOf(';', at + 1)) {
        const QByteArray statement = sql.mid(start, at - start + 1);
        // An incomplete piece leaves start where it was, so the piece grows to the next semicolon.
        // In "INSERT INTO t VALUES('a;b'); SELECT 1" the semicolon inside the string is passed
        // over, the second one yields INSERT, and the rest after the loop yields SELECT.
        if (!sqlite3_complete(statement.constData()))
            continue;
        // Stray semicolons and lone comments have no keyword and so do not count as statements.
        if (!leadingKeyword(statement).isEmpty())
            keywords << leadingKeyword(statement);
        start = at + 1;
    }
    // The last statement may come without a semicolon, so the loop above never sees it end.
    if (!leadingKeyword(sql.mid(start)).isEmpty())
        keywords << leadingKeyword(sql.mid(start));
    return keywords;
}

// Several writing statements run as one transaction, so that a failure leaves nothing half
// written, unless the text handles transactions itself or holds a statement that cannot run
// inside one.
bool runsAsOneTransaction(const QString &text)
{
    static const QList<QByteArray> unwrapped = {"BEGIN",   "COMMIT", "END",    "ROLLBACK", "SAVEPOINT",
                                                "RELEASE", "VACUUM", "ATTACH", "DETACH",   "PRAGMA"};
    const QList<QByteArray> keywords = statementKeywords(text.toUtf8());
    // A single statement is already atomic in SQLite, so a transaction around it would add
    // nothing.
    if (keywords.size() < 2)
        return false;
    for (const QByteArray &keyword : keywords)
        if (unwrapped.contains(keyword))
            return false;
    return true;
}

// Reads the error state of the connection's most recent call, so it has to run before another
// statement goes through the same connection; runStatements therefore calls it ahead of its
// ROLLBACK.
QString lastError(CSqliteDB &db)
{
    const QString message = db.LastError();
    // A program stopped in the middle of a write left its journal; only a writable connection
    // rolls it back, and without --write nothing is written.
    if (sqlite3_extended_errcode(db.GetHandle()) == SQLITE_READONLY_ROLLBACK) {
        const QString path = QString::fromUtf8(sqlite3_db_filename(db.GetHandle(), "main"));
        return QStringLiteral("%1 holds a write that a program left unfinished when it stopped (%1-journal); "
                              "a read-only open cannot undo it: run the command once with --write, which "
                              "rolls it back, then read again")
            .arg(path);
    }
    // SQLite reports SQLITE_AUTH when an authorizer callback refuses a statement; other errors go
    // out without the hint about --write.
    if (sqlite3_errcode(db.GetHandle()) != SQLITE_AUTH)
        return message;
    return message + QStringLiteral(": without --write only reading statements on the database's own "
                                    "tables run (see marlek-cli sql --help)");
}

// The two lists run in parallel: names.at(r) holds the column names for rows.at(r). Names are kept
// for each row because the text may hold several SELECTs with different columns.
struct Output {
    QList<QByteArrayList> rows;
    QList<QByteArrayList> names;
};

bool runStatements(CSqliteDB &db, const QString &text, bool write, Output *out, QString *error)
{
    // Without --write there is nothing to undo, so the text runs unwrapped.
    const bool wrap = write && runsAsOneTransaction(text);
    if (wrap && !db.ExecStmt(QStringLiteral("BEGIN"))) {
        *error = lastError(db);
        return false;
    }
    if (!db.ExecStmtText(text, &out->rows, &out->names)) {
        *error = lastError(db);
        // After some errors, such as a full disk, SQLite may roll back by itself. Autocommit is
        // then on again and a ROLLBACK would only fail, so the state is checked first.
        if (wrap && !sqlite3_get_autocommit(db.GetHandle()))
            db.ExecStmt(QStringLiteral("ROLLBACK"));
        return false;
    }
    // A failed commit leaves the transaction open; closing the connection rolls it back.
    if (wrap && !db.ExecStmt(QStringLiteral("COMMIT"))) {
        *error = lastError(db);
        return false;
    }
    return true;
}

// Columns named with "_n_" after their first character are numbers to the program (text that
// is no number reads as 0); --raw prints what is stored.
QByteArray columnText(const QByteArray &value, const QByteArray &name, bool raw)
{
    // The test covers both "not found" (-1) and "at the very start" (0). A column "a_n_b" gives 1
    // and is read as a number, while "_n_b" gives 0 and keeps its text.
    if (raw || name.indexOf("_n_") <= 0)
        return value;
    // The shortest form that reads back as the same double is printed, so "1.50" comes out as 1.5.
    // An empty value does not convert and prints as 0.
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
}

QByteArray csvField(QByteArray text)
{
    // Only a comma, a quote or a line break forces quoting. Inner quotes are doubled: a"b becomes
    // "a""b".
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    return '"' + text.replace('"', "\"\"") + '"';
}

void printLine(const QByteArrayList &columns, bool csv)
{
    QByteArrayList fields;
    for (const QByteArray &column : columns)
        fields << (csv ? csvField(column) : column);
    const QByteArray line = fields.join(csv ? ',' : '\t') + (csv ? "\r\n" : "\n");
    // The length is passed explicitly, so a zero byte inside a value does not cut the line short.
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
}

int fail(const QString &message)
{
    printErr(QStringLiteral("marlek-cli sql: ") + message);
    return CCommand::Failed;
}

void printOutput(const Output &out, bool header, bool csv, bool raw)
{
    // The header is printed once, from the first entry; rows of a later SELECT with other columns
    // follow without a header of their own.
    if (header && !out.names.isEmpty())
        printLine(out.names.first(), csv);
    for (int r = 0; r < out.rows.size(); ++r) {
        QByteArrayList columns;
        // value(k) gives an empty name where none exists, and columnText then leaves the value as
        // stored.
        for (int k = 0; k < out.rows.at(r).size(); ++k)
            columns << columnText(out.rows.at(r).at(k), out.names.at(r).value(k), raw);
        printLine(columns, csv);
    }
}

// The server description a session's cache.dat holds; a file that is no session's (or does not
// open with the key) is no shared session, and is left to the file's own open to complain about.
bool readServer(const QString &path, const QString &key, CServerSession *server, QString *error)
{
    // True with the server left untouched means "not shared". A missing file must pass this way
    // too, since runSql may still create it under --write.
    if (!QFileInfo(path).isFile())
        return true;
    CSqliteDB db;
    // SQLite reads a file lazily, so a wrong key or a file that is no database may show only at
    // the first query; the count forces that read.
    if (!db.Open(path, key, true, false) ||
        !db.ExecStmt(QStringLiteral("select count(*) from sqlite_master")))
        return true;
    if (CServerSession::Read(db, server, error))
        return true;
    *error = QStringLiteral("%1: %2").arg(path, *error);
    return false;
}

int runOnServer(const CServerSession &server, const QString &text, bool write, bool header, bool csv,
                bool raw)
{
    CPgDB db;
    QString error;
    // The schema check needs the open connection and is skipped when opening fails; either way
    // error holds the message.
    if (!CServerLink::Open(&db, server.primary, QString(), server.schema, !write, 0, &error) ||
        !CServerLink::CheckSchema(&db, server.schema, &error))
        return fail(error);
    Output out;
    if (!db.ExecStmtText(text, &out.rows, &out.names)) {
        const QString message = db.LastError();
        if (CServerLink::ConnectionLost(db))
            return fail(QStringLiteral("the server %1 stopped answering (%2): run the command again once it "
                                       "answers")
                            .arg(server.Display(), message));
        // In PostgreSQL 25006 is a write in a read-only transaction and 42501 a missing privilege.
        // With --write the hint would mislead, so the bare message is given.
        if (!write && (db.LastErrorCode() == "25006" || db.LastErrorCode() == "42501"))
            return fail(message + QStringLiteral(": without --write the session's schema is only read"));
        return fail(message);
    }
    printOutput(out, header, csv, raw);
    return CCommand::Ok;
}
} // namespace

static int runSql(QStringList args)
{
    QString key, error;
    if (!CCommand::takeKeyOption(args, &key, &error))
        return c.usageError(error);
    const bool write = CCommand::takeFlag(args, QStringLiteral("--write"));
    const bool header = CCommand::takeFlag(args, QStringLiteral("--header"));
    const bool csv = CCommand::takeFlag(args, QStringLiteral("--csv"));
    const bool raw = CCommand::takeFlag(args, QStringLiteral("--raw"));
    for (const QString &arg : args)
        if (arg.startsWith(QStringLiteral("--")))
            return c.usageError(QStringLiteral("unknown option ") + arg);
    if (args.size() != 2)
        return c.usageError(QStringLiteral("expected DBFILE and STATEMENTS"));
    const QString path = QFileInfo(args.at(0)).isDir() ? args.at(0) + SessionFiles::Cache : args.at(0);
    CServerSession server;
    if (!readServer(path, key, &server, &error))
        return fail(error);
    // A shared session's statements must go to the server; running them on the local cache file
    // would miss the session's data.
    if (server.IsShared())
        return runOnServer(server, args.at(1), write, header, csv, raw);
    // Only --write may create a file. A reading run on a missing path goes on to the failed open
    // below, which adds "no such file".
    if (write && !QFileInfo::exists(path) && !CSqliteDB::Create(path))
        return fail(QStringLiteral("can't create ") + path);
    // A reading run shares the process with nothing that writes.
    if (!write)
        CSqliteGuard::LimitProcessHeap();
    CSqliteDB db;
    if (!db.Open(path, key, !write, false))
        return fail(QStringLiteral("can't open ") + path +
                    (QFileInfo::exists(path) ? QString() : QStringLiteral(": no such file")));
    Output out;
    if (!runStatements(db, args.at(1), write, &out, &error))
        return fail(error);
    printOutput(out, header, csv, raw);
    return CCommand::Ok;
}
