/*
 * Stores the rows of one report in SQLite inside one transaction, so that they are kept or dropped
 * together. Beginning a file opens the transaction and prepares the writer, records are then
 * handed to the writer one by one, and ending the file commits or rolls back.
 */
#include "import/csqliterawsink.h"

#include "db/csqlitedb.h"
#include "db/csqlitestatement.h"
#include "db/csqlitetransaction.h"

#include <QDateTime>

#include <sqlite3.h>

CSqliteRawSink::CSqliteRawSink(CSqliteDB &db) : db(db) {}

CSqliteRawSink::~CSqliteRawSink() = default;

bool CSqliteRawSink::BeginFile()
{
    transaction = std::make_unique<CSqliteTransaction>(db.GetHandle());
    if (!transaction->begin())
        return fail(QStringLiteral("begin ta error - \"%1\"").arg(transaction->errorMessage()));
    // Every row of one file gets the same timestamp.
    const QByteArray importTime =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    if (!writer.BeginFile(db.GetHandle(), importTime))
        return fail(
            QStringLiteral("prepare ta error( %1 ) - \"%2\"").arg(writer.code()).arg(writer.errorMessage()));
    return true;
}

bool CSqliteRawSink::Add(const CRecordBatch &batch, int record)
{
    return writer.Add(batch, record) || fail(QStringLiteral("step error( %1 )").arg(writer.code()));
}

bool CSqliteRawSink::EndFile(bool keep)
{
    // Taken out of the member, so the transaction object is destroyed on every way out and a
    // second call finds none. Without one, keeping fails and dropping succeeds.
    const std::unique_ptr<CSqliteTransaction> file = std::move(transaction);
    if (!file) {
        writer.EndFile(false);
        return !keep;
    }
    if (keep) {
        const bool committed = file->commit();
        if (!committed) {
            fail(QStringLiteral("commit ta error - \"%1\"").arg(file->errorMessage()));
            file->rollback();
        }
        // Comes after the commit, because the writer is told whether the rows really stayed.
        writer.EndFile(committed);
        return committed;
    }
    const bool rolledBack = file->rollback();
    writer.EndFile(false);
    return rolledBack || fail(QStringLiteral("rollback ta error( %1 ) - \"%2\"")
                                  .arg(file->code())
                                  .arg(file->errorMessage()));
}

qint64 CSqliteRawSink::LastRow()
{
    // An empty table gives 0. The loader takes this plus 1 as a file's first row: after row 120
    // that is 121, and a file that adds nothing ends at 120, below its first.
    CSqliteStatement last(db.GetHandle(), "select ifnull(max(rowid), 0) from RawMTAs");
    return last.step() == SQLITE_ROW ? last.columnInt(0) : 0;
}

bool CSqliteRawSink::fail(const QString &message)
{
    error = message;
    return false;
}
