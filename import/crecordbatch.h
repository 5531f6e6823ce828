#ifndef CRECORDBATCH_H
#define CRECORDBATCH_H

#include "import/cexportrecord.h"

#include <QtGlobal>

#include <string>
#include <vector>

class CReportReader;

// The next chunks of a report (lines, or pieces of an overlong one), at most Chunks of them,
// each with what the loader needs of it: whether a header line is one, how long a data line is,
// whether it is blank or part of an overlong line, and the raw row values of each record.
class CRecordBatch
{
public:
    static const int Chunks = 1000;

    enum Kind { GoodHeader, BadHeader, Data };
    struct Chunk {
        Kind kind;
        int size;
        CExportRecord::Parsed parsed;
        bool blank;
        int record; // the record's number in the batch, when parsed is Record
        // Part of a line longer than a chunk; the part that begins such a line is not continued.
        bool longLine;
        bool continued;
    };

    // A report opens with three header lines: a marker line, then two short ones.
    static bool isHeaderLine(qint64 index, const QString &line);

    // Reads up to Chunks chunks; `before` is the number the report gave before them (the first
    // three are its header).
    void read(CReportReader &reader, qint64 before);

    int count() const { return int(chunks.size()); }
    const Chunk &chunk(int index) const { return chunks[size_t(index)]; }
    const char *value(int record, int field) const { return data.data() + offset(record, field); }
    int size(int record, int field) const { return offset(record, field + 1) - offset(record, field); }
    int type(int record) const { return types[size_t(record)]; }
    // Where the reader stood after the last chunk.
    qint64 position() const { return readerPosition; }

private:
    int offset(int record, int field) const
    {
        return offsets[size_t(record) * (CExportRecord::FieldCount + 1) + size_t(field)];
    }
    void addRecord();

    std::vector<Chunk> chunks;
    std::string data;
    std::vector<int> offsets;
    std::vector<int> types;
    qint64 readerPosition = 0;
    int records = 0;
    CExportRecord parser;
};

#endif
