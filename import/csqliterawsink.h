#ifndef CSQLITERAWSINK_H
#define CSQLITERAWSINK_H

#include "import/cexportrecord.h"
#include "import/crawrowsink.h"

#include <bitset>
#include <memory>

class CSqliteDB;
class CSqliteStatement;
class CSqliteTransaction;

// The raw rows in the temporary table RawMTAs of the session's database, a file in a transaction
// of its own.
class CSqliteRawSink : public CRawRowSink
{
public:
    explicit CSqliteRawSink(CSqliteDB &db);
    ~CSqliteRawSink() override;

    bool BeginFile() override;
    bool Add(const CRecordBatch &batch, int record) override;
    bool EndFile(bool keep) override;
    qint64 LastRow() override;
    QString ErrorString() const override { return error; }

private:
    bool fail(const QString &message);

    CSqliteDB &db;
    std::unique_ptr<CSqliteTransaction> transaction;
    std::unique_ptr<CSqliteStatement> insert;
    // The fields whose parameter is bound to an empty text.
    std::bitset<CExportRecord::FieldCount> empty;
    QString error;
};

#endif
