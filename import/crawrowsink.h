#ifndef CRAWROWSINK_H
#define CRAWROWSINK_H

#include "import/crecordbatch.h"

#include <QString>
#include <QtGlobal>

// Where the report loader puts the raw rows of the files it reads: the raw table of the session's
// own database, or that of the import's connection to the session's server. Rows are numbered
// from 1 in the order they are added; a file's rows are kept or dropped together.
class CRawRowSink
{
public:
    virtual ~CRawRowSink() = default;

    virtual bool BeginFile() = 0;
    // The record `record` of the batch as the next raw row.
    virtual bool Add(const CRecordBatch &batch, int record) = 0;
    // Keeps the file's rows, or, with keep false, drops them.
    virtual bool EndFile(bool keep) = 0;
    // The number of the last row kept (0 before any).
    virtual qint64 LastRow() = 0;
    // The raw tables were made anew: what the sink remembers of earlier files goes.
    virtual void Clear() {}
    // What went wrong in the last call that failed.
    virtual QString ErrorString() const = 0;
};

#endif
