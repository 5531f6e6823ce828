#include "import/csqliterawsink.h"

#include "db/csqlitedb.h"
#include "db/csqlitestatement.h"
#include "db/csqlitetransaction.h"

#include <QDateTime>

#include <sqlite3.h>

namespace
{
// The file's timestamp is fixed in the statement text: every row of one file gets the same one.
QByteArray insertStatement()
{
    QByteArray sql("INSERT INTO RawMTAs VALUES (?, ?, ?, ?, ?,");
    for (int i = 0; i < 5; ++i)
        sql += "?, ?, ?, ?, ?,";
    sql +=
        '\'' + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "')";
    return sql;
}
} // namespace

CSqliteRawSink::CSqliteRawSink(CSqliteDB &db) : db(db) {}

CSqliteRawSink::~CSqliteRawSink() = default;

bool CSqliteRawSink::BeginFile()
{
    insert.reset();
    transaction = std::make_unique<CSqliteTransaction>(db.GetHandle());
    if (!transaction->begin())
        return fail(QStringLiteral("begin ta error - \"%1\"").arg(transaction->errorMessage()));
    insert = std::make_unique<CSqliteStatement>(db.GetHandle(), insertStatement());
    empty.reset();
    if (!insert->isValid())
        return fail(QStringLiteral("prepare ta error( %1 ) - \"%2\"")
                        .arg(insert->code())
                        .arg(insert->errorMessage()));
    return true;
}

// A binding outlives the statement's reset: an empty field that was empty in the record before is
// bound already, and most of the fields are empty in every record.
bool CSqliteRawSink::Add(const CRecordBatch &batch, int record)
{
    for (int i = 0; i < CExportRecord::FieldCount; ++i) {
        const int size = batch.size(record, i);
        if (size > 0 || !empty.test(size_t(i)))
            insert->bindText(i + 1, size > 0 ? batch.value(record, i) : "", size);
        empty.set(size_t(i), size == 0);
    }
    const int code = insert->step();
    insert->reset();
    return code == SQLITE_DONE || fail(QStringLiteral("step error( %1 )").arg(code));
}

bool CSqliteRawSink::EndFile(bool keep)
{
    insert.reset();
    const std::unique_ptr<CSqliteTransaction> file = std::move(transaction);
    if (!file)
        return !keep;
    if (keep) {
        if (file->commit())
            return true;
        fail(QStringLiteral("commit ta error - \"%1\"").arg(file->errorMessage()));
        file->rollback();
        return false;
    }
    if (file->rollback())
        return true;
    return fail(
        QStringLiteral("rollback ta error( %1 ) - \"%2\"").arg(file->code()).arg(file->errorMessage()));
}

qint64 CSqliteRawSink::LastRow()
{
    CSqliteStatement last(db.GetHandle(), "select ifnull(max(rowid), 0) from RawMTAs");
    return last.step() == SQLITE_ROW ? last.columnInt(0) : 0;
}

bool CSqliteRawSink::fail(const QString &message)
{
    error = message;
    return false;
}
