#ifndef BENCHDATA_H
#define BENCHDATA_H

#include <QString>

class CMarlekSource;

namespace benchdata
{

const qint64 DataLines = 1000000;

// A directory holding only the generated report of DataLines data lines; made once, then reused.
QString reportDirectory();
QString reportFile();
// The same records as CSV (30 fields and the import timestamp, 31 columns), for the SQLite shell.
QString csvFile();
// A fresh encrypted session database opened for import, with the raw table prepared.
bool openPrepared(CMarlekSource &source, const QString &sessionDir);
// Ends the process with a message.
[[noreturn]] void fail(const char *what);

} // namespace benchdata

#endif
