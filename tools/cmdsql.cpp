// marlek-cli sql: runs SQL text on a database file through the program's own connection wrapper.
#include "db/csqlitedb.h"
#include "tools/ccommand.h"

#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

static int runSql(QStringList args);

static CCommand c("sql", "sql [--plain | --key-file FILE] [--write] DBFILE STATEMENTS", runSql, false,
                  "Without --write the database is opened read-only and only reading statements run, as for\n"
                  "the report pages: SELECT (WITH, joins and sub-selects included) over the database's own\n"
                  "tables, with the SQL functions. Writes, temporary tables, pragmas, ATTACH, DETACH,\n"
                  "VACUUM, transactions and virtual tables are refused.\n"
                  "With --write every statement runs, pragmas (rekey included), ATTACH and VACUUM INTO\n"
                  "too: the unrestricted tool for the database file.");

namespace
{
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
        if (!sqlite3_complete(statement.constData()))
            continue;
        if (!leadingKeyword(statement).isEmpty())
            keywords << leadingKeyword(statement);
        start = at + 1;
    }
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
    if (keywords.size() < 2)
        return false;
    for (const QByteArray &keyword : keywords)
        if (unwrapped.contains(keyword))
            return false;
    return true;
}

QString lastError(CSqliteDB &db)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db.GetHandle()));
    if (sqlite3_errcode(db.GetHandle()) != SQLITE_AUTH)
        return message;
    return message + QStringLiteral(": without --write only reading statements on the database's own "
                                    "tables run (see marlek-cli sql --help)");
}

bool runStatements(CSqliteDB &db, const QString &text, bool write, QVariantList *rows, QString *error)
{
    const bool wrap = write && runsAsOneTransaction(text);
    if (wrap && !db.ExecStmt(QStringLiteral("BEGIN"))) {
        *error = lastError(db);
        return false;
    }
    if (!db.ExecStmt(text, rows)) {
        *error = lastError(db);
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

// The wrapper's strings carry one UTF-8 byte per character; they go out as those bytes again.
QByteArray columnText(const QVariant &value)
{
    if (value.userType() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toLatin1();
    return value.toString().toLatin1();
}

void printRow(const QVariant &row)
{
    QByteArrayList columns;
    if (row.userType() == QMetaType::QVariantList) {
        for (const QVariant &column : row.toList())
            columns << columnText(column);
    } else {
        columns << columnText(row);
    }
    const QByteArray line = columns.join('\t') + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
}

int fail(const QString &message)
{
    printErr(QStringLiteral("marlek-cli sql: ") + message);
    return CCommand::Failed;
}
} // namespace

static int runSql(QStringList args)
{
    QString key, error;
    if (!CCommand::takeKeyOption(args, &key, &error))
        return c.usageError(error);
    const bool write = CCommand::takeFlag(args, QStringLiteral("--write"));
    for (const QString &arg : args)
        if (arg.startsWith(QStringLiteral("--")))
            return c.usageError(QStringLiteral("unknown option ") + arg);
    if (args.size() != 2)
        return c.usageError(QStringLiteral("expected DBFILE and STATEMENTS"));
    const QString path = args.at(0);
    if (write && !QFileInfo::exists(path) && !CSqliteDB::Create(path))
        return fail(QStringLiteral("can't create ") + path);
    CSqliteDB db;
    if (!db.Open(path, key, !write, false))
        return fail(QStringLiteral("can't open ") + path +
                    (QFileInfo::exists(path) ? QString() : QStringLiteral(": no such file")));
    QVariantList rows;
    if (!runStatements(db, args.at(1), write, &rows, &error))
        return fail(error);
    for (const QVariant &row : rows)
        printRow(row);
    return CCommand::Ok;
}
