/*
 * The server's own column list drives both sides of the copy: copyTable builds a SQLite select and
 * a COPY statement from it, reads the rows one after another and sends them in chunks. Copy makes
 * the schema first and then takes its tables in order of name. The first failure ends the run with
 * its message in error, while rows keeps adding up from table to table.
 */
#include "tests/support/ctestpgsessioncopy.h"

#include "db/csqlitedb.h"
#include "db/csqlitestatement.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"

#include <QStringList>
#include <QVector>

#include <sqlite3.h>

namespace
{
const int kChunkBytes = 8 * 1024 * 1024;

// The SQLite text of a column of that server type, "v" before it so that a NULL (an empty text in
// the answer) differs from an empty text: reals with every digit they need to come back the same.
QString readExpression(const QString &column, const QString &type)
{
    // 17 significant digits are enough for a double to come back the same: 0.1 is written as
    // 0.10000000000000001.
    const QString value = type == QLatin1String("double precision")
                              ? QStringLiteral("printf('%.17g', %1)").arg(column)
                              : column;
    return QStringLiteral("case when %1 is null then null else 'v' || %2 end").arg(column, value);
}
} // namespace

CTestPgSessionCopy::CTestPgSessionCopy(CSqliteDB *from, CPgDB *admin) : from(from), admin(admin) {}

bool CTestPgSessionCopy::fail(const QString &message)
{
    error = message;
    return false;
}

bool CTestPgSessionCopy::Copy(const QString &schema)
{
    CPgSchema pgSchema(admin, schema);
    if (!pgSchema.Migrate())
        return fail(pgSchema.ErrorString());
    QVariantList tables;
    if (!admin->ExecStmt(
            QStringLiteral("select table_name from information_schema.tables where table_schema = %1 "
                           "and table_name <> 'schema_version' order by table_name")
                .arg(admin->QuoteLiteral(schema)),
            &tables))
        return fail(admin->LastError());
    for (const QVariant &table : tables)
        if (!copyTable(schema, table.toString()))
            return false;
    return true;
}

bool CTestPgSessionCopy::copyTable(const QString &schema, const QString &table)
{
    QVariantList described;
    if (!admin->ExecStmt(QStringLiteral("select column_name, data_type from information_schema.columns where "
                                        "table_schema = %1 and table_name = %2 order by ordinal_position")
                             .arg(admin->QuoteLiteral(schema), admin->QuoteLiteral(table)),
                         &described))
        return fail(admin->LastError());
    QStringList names, reads;
    // names and reads grow in step, so field i of the select belongs to column i of the COPY.
    for (const QVariant &c : described) {
        const QVariantList column = c.toList();
        names << column.value(0).toString();
        reads << readExpression(column.value(0).toString(), column.value(1).toString());
    }
    if (!admin->BeginCopy(QStringLiteral("copy %1.%2 (%3) from stdin")
                              .arg(admin->QuoteIdentifier(schema), admin->QuoteIdentifier(table),
                                   names.join(QLatin1String(", ")))))
        return fail(admin->LastError());
    // SQLite takes the server's lower-case names as they are: its names ignore case. One statement
    // read to its end, sent in chunks (paging by offset would read the table again for each).
    CSqliteStatement read(
        from->GetHandle(),
        QStringLiteral("select %1 from %2").arg(reads.join(QLatin1String(", ")), table).toUtf8());
    if (!read.isValid()) {
        // The COPY is open by now, and the connection can't take another statement until it is
        // ended.
        admin->EndCopy(QStringLiteral("the session's rows could not be read"));
        return fail(QStringLiteral("%1: %2").arg(table, read.errorMessage()));
    }
    QByteArray data;
    int code;
    while ((code = read.step()) == SQLITE_ROW) {
        QStringList fields;
        // Taking off the "v" gives the value back: a lone "v" becomes an empty text that is not
        // null, while a NULL becomes a null QString.
        for (int i = 0; i < names.size(); ++i)
            fields << (read.columnIsNull(i) ? QString() : read.columnText(i).mid(1));
        data += CPgDB::CopyRow(fields);
        ++rows;
        // Checked after a whole row is added, so a chunk can run past 8 MiB by part of a row but
        // doesn't split one.
        if (data.size() >= kChunkBytes) {
            if (!admin->PutCopyData(data)) {
                admin->EndCopy(QStringLiteral("the copy was broken off"));
                return fail(admin->LastError());
            }
            data.clear();
        }
    }
    // A result other than SQLITE_DONE is a read error, and then the rest is not sent. Otherwise
    // this sends the rows gathered since the last full chunk.
    if (code != SQLITE_DONE || !admin->PutCopyData(data)) {
        admin->EndCopy(QStringLiteral("the copy was broken off"));
        return fail(code != SQLITE_DONE ? QStringLiteral("%1: %2").arg(table, read.errorMessage())
                                        : admin->LastError());
    }
    // The server may report a bad row only when the copy ends, for instance one that breaks a
    // constraint, so success is known only here.
    return admin->EndCopy() || fail(QStringLiteral("%1: %2").arg(table, admin->LastError()));
}
