#include "tests/support/ctestpgsessioncopy.h"

#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "db/pg/cpgschema.h"

#include <QStringList>
#include <QVector>

namespace
{
const int kChunkRows = 20000;

// The SQLite text of a column of that server type, "v" before it so that a NULL (an empty text in
// the answer) differs from an empty text: reals with every digit they need to come back the same.
QString readExpression(const QString &column, const QString &type)
{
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
    for (const QVariant &c : described) {
        const QVariantList column = c.toList();
        names << column.value(0).toString();
        reads << readExpression(column.value(0).toString(), column.value(1).toString());
    }
    if (!admin->BeginCopy(QStringLiteral("copy %1.%2 (%3) from stdin")
                              .arg(admin->QuoteIdentifier(schema), admin->QuoteIdentifier(table),
                                   names.join(QLatin1String(", ")))))
        return fail(admin->LastError());
    // SQLite takes the server's lower-case names as they are: its names ignore case.
    for (qint64 offset = 0;; offset += kChunkRows) {
        QList<QByteArrayList> chunk, columnNames;
        if (!from->ExecStmtText(QStringLiteral("select %1 from %2 limit %3 offset %4")
                                    .arg(reads.join(QLatin1String(", ")), table)
                                    .arg(kChunkRows)
                                    .arg(offset),
                                &chunk, &columnNames)) {
            admin->EndCopy(QStringLiteral("the session's rows could not be read"));
            return fail(QStringLiteral("%1: %2").arg(table, from->LastError()));
        }
        QByteArray data;
        for (const QByteArrayList &row : chunk) {
            QStringList fields;
            for (const QByteArray &value : row)
                fields << (value.isEmpty() ? QString() : QString::fromUtf8(value.mid(1)));
            data += CPgDB::CopyRow(fields);
        }
        rows += chunk.size();
        if (!admin->PutCopyData(data)) {
            admin->EndCopy(QStringLiteral("the copy was broken off"));
            return fail(admin->LastError());
        }
        if (chunk.size() < kChunkRows)
            break;
    }
    return admin->EndCopy() || fail(QStringLiteral("%1: %2").arg(table, admin->LastError()));
}
