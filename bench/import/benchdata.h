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
// The number of stores of the chain a benchmark runs on: its first argument, else the variable
// MARLEK_BENCH_STORES, else fallback.
int chainStores(int argc, char *argv[], int fallback);
// A year of generated reports of a chain of that many stores (one per store and day); made once.
QString chainReports(int stores);
// The same imported into an encrypted session with marlek-cli; made once.
QString chainSession(int stores);
// Drops debug lines; the rest goes to stderr.
void quiet();
// Loads the report with ImportFile into a fresh encrypted session below dir, prepared for import;
// the seconds it took.
double loadReport(CMarlekSource &source, const QString &dir);
// Ends the process with a message.
[[noreturn]] void fail(const char *what);

} // namespace benchdata

#endif
