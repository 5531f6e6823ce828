#ifndef CSQLITERAWSINK_H
#define CSQLITERAWSINK_H

#include "import/crawrowsink.h"
#include "import/crawrowwriter.h"

#include <memory>

class CSqliteDB;
class CSqliteTransaction;

// The raw rows in the temporary tables of the session's database (see CRawRowWriter), a file in a
// transaction of its own.
class CSqliteRawSink : public CRawRowSink
{
public:
    explicit CSqliteRawSink(CSqliteDB &db);
    ~CSqliteRawSink() override;

    bool BeginFile() override;
    bool Add(const CRecordBatch &batch, int record) override;
    bool EndFile(bool keep) override;
    qint64 LastRow() override;
    void Clear() override { writer.Clear(); }
    QString ErrorString() const override { return error; }

private:
    bool fail(const QString &message);

    CSqliteDB &db;
    std::unique_ptr<CSqliteTransaction> transaction;
    CRawRowWriter writer;
    QString error;
};

#endif
