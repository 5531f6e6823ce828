/*
 * Splits a report into batches of lines, sorting each into header, record or other data. The
 * fields of all records in a batch share one buffer, with offsets marking where each begins; a new
 * read discards them.
 */
#include "import/crecordbatch.h"

#include "import/creportreader.h"

namespace
{
const int HeaderLines = 3;
} // namespace

bool CRecordBatch::isHeaderLine(qint64 index, const QString &line)
{
    if (index == 0)
        return line == QLatin1String("#") || line == QLatin1String("@");
    return line.size() <= 5;
}

void CRecordBatch::read(CReportReader &reader, qint64 before)
{
    chunks.clear();
    data.clear();
    offsets.clear();
    types.clear();
    records = 0;
    // The count goes on from the lines read before, so only a batch that starts at the top of the
    // report meets header lines.
    for (qint64 index = before; count() < Chunks && !reader.atEnd(); ++index) {
        const QString line = reader.readLine();
        const bool longLine = reader.cut() || reader.continued();
        if (index < HeaderLines) {
            chunks.push_back({isHeaderLine(index, line) ? GoodHeader : BadHeader, line.size(),
                              CExportRecord::FewFields, false, -1, longLine, reader.continued()});
            continue;
        }
        const CExportRecord::Parsed parsed = parser.parse(line);
        const bool isRecord = parsed == CExportRecord::Record;
        chunks.push_back({Data, line.size(), parsed, !isRecord && line.trimmed().isEmpty(),
                          isRecord ? records : -1, longLine, reader.continued()});
        if (isRecord)
            addRecord();
    }
    readerPosition = reader.position();
}

void CRecordBatch::addRecord()
{
    // The offsets hold only if the parser's fields lie back to back: sizes 3, 0 and 4 start at
    // base, base + 3 and base + 3.
    const int base = int(data.size());
    for (int field = 0; field < CExportRecord::FieldCount; ++field) {
        offsets.push_back(base + int(parser.value(field) - parser.value(0)));
        data.append(parser.value(field), size_t(parser.size(field)));
    }
    // One more offset closes the record, so that the last field's end is known too.
    offsets.push_back(int(data.size()));
    types.push_back(parser.type());
    ++records;
}
