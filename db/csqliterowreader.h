#ifndef CSQLITEROWREADER_H
#define CSQLITEROWREADER_H

#include "db/csharedtexts.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <atomic>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

// Runs the statements of one text, as sqlite3_exec does, and turns their rows into the variants
// the report pages take: a row of one column is its value, a longer row a list of them. Columns
// named with "_n_" give doubles, the others the text SQLite writes for the value (NULL gives a null
// string). The values are the ones sqlite3_exec's text would give, but the column names are
// looked at once per statement instead of once per row, integers and the reals of number columns
// skip their text, and the rows of a column that repeats its texts share their strings.
class CSqliteRowReader
{
public:
    // A raised abort flag refuses the next row, like a row callback that returns non-zero. A
    // bounded reader fails the text (SQLITE_TOOBIG) once its answer passes the rows or bytes
    // CSqliteGuard allows.
    CSqliteRowReader(sqlite3 *db, const std::atomic<bool> &abort, QVariantList *rows, bool bounded = false);
    CSqliteRowReader(const CSqliteRowReader &) = delete;
    CSqliteRowReader &operator=(const CSqliteRowReader &) = delete;

    // The library's result code of the text: SQLITE_ABORT when the flag stopped it.
    int run(const QByteArray &sql);
    // The connection's message for the last failure, or the reader's own.
    QString errorMessage() const { return message; }

private:
    int runStatements(const char *sql);
    int runStatement(sqlite3_stmt *stmt);
    int deliverRows(sqlite3_stmt *stmt);
    bool appendRow(sqlite3_stmt *stmt);
    bool pastBound();
    bool callsBackWithoutRows() const;
    int stop(int code);

    sqlite3 *db;
    const std::atomic<bool> &abort;
    QVariantList *rows;
    const bool bounded;
    qint64 bytes = 0;
    // Whether each column of the running statement carries numbers.
    QVector<bool> numberColumns;
    // The strings each column of the running statement made so far.
    std::vector<CSharedTexts> texts;
    QString message;
};

#endif
