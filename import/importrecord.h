#ifndef IMPORTRECORD_H
#define IMPORTRECORD_H

#include <QDateTime>
#include <QString>

#include <array>

// Why a record of a report file was not imported.
enum class LeftOut {
    Type,     // record type not 1..99 or not a number
    Fields,   // too few fields
    Long,     // a line too long to be read as one record
    Figure,   // a figure that is no finite number
    Sum,      // a closing whose sum is not a positive number
    DateTime, // a date or time that does not parse where it is used
    Opening,  // a closing without its opening in the same import
    Document, // item lines without their document
    Early,    // item lines timed before their document was opened
    Already,  // documents and item lines the session has already
    Count
};

// The reasons as stored in SrvLeftOut, in the order above.
inline constexpr const char *LeftOutCodes[] = {"type",     "fields",  "long",     "figure", "sum",
                                               "datetime", "opening", "document", "early",  "already"};

// Why an entry of a report folder was not read.
enum class Skipped {
    BadName,   // its name is not valid in the file system's encoding, so it cannot be opened
    CantOpen,  // the file could not be opened (no permission, or another program holds it)
    Subfolder, // a folder: only the chosen folder's own files are read
};

struct SkippedEntry {
    QString name;
    Skipped reason;
};

// What the import remembers of one loaded report file until it writes the file's statistics.
struct ImportRecord {
    int overDocs = 0;
    int succDocs = 0;
    QString fileName;
    QString user;
    QDateTime start;
    QDateTime stop;
    // The file's rows in the raw table have the row identifiers firstRow to lastRow.
    qint64 firstRow = 0;
    qint64 lastRow = -1;
    int lines = 0;    // transactions added from the file
    QString encoding; // empty for Windows-1251
    std::array<qint64, int(LeftOut::Count)> leftOut{};
    double leftOutSum = 0; // the totals of the closings left out for their sum
};

#endif
