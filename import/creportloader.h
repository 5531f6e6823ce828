#ifndef CREPORTLOADER_H
#define CREPORTLOADER_H

#include "import/cexportrecord.h"
#include "import/cimportoptions.h"
#include "import/crecordbatch.h"
#include "import/importrecord.h"

#include <QList>
#include <QStringList>

#include <functional>

class CRawRowSink;
class CReportPrefetch;
class CSource;

// Brings report files into the raw table of the import (through a sink): picks the reports out of a
// folder, reads each (a few batches ahead, on a thread of its own) and inserts its records as raw
// rows, one transaction per file, spreading the files over the progress bar and pacing them.
// Remembers each loaded file for the batch that processes them. Logs and reports progress and
// cancellation through the import source it works for.
class CReportLoader
{
public:
    // Files done of all, and an estimate of the seconds the import still needs.
    using FilesLoaded = std::function<void(int done, int total, int secondsLeft)>;

    CReportLoader(CRawRowSink &sink, CSource &source, const CImportOptions &options, FilesLoaded filesLoaded);
    CReportLoader(const CReportLoader &) = delete;
    CReportLoader &operator=(const CReportLoader &) = delete;

    // Where the rows of the next files go.
    void SetSink(CRawRowSink &rows) { sink = &rows; }
    bool IsFileValid(const QString &path);
    // The number of reports loaded.
    int ImportDirectory(const QString &dir);
    bool ImportFile(const QString &path);

    // The files loaded since the last Clear() or TakeRecords(), in the order they were loaded.
    const QList<ImportRecord> &Records() const { return records; }
    QList<ImportRecord> TakeRecords();
    // Before the raw tables are made anew.
    void Clear();
    // Of the last folder: the report files found, those that failed to load, and what was not
    // read at all.
    int ReportCount() const { return reportCount; }
    QStringList FailedFiles() const { return failedFiles; }
    QList<SkippedEntry> SkippedEntries() const { return skipped; }

private:
    enum class LoadResult { Done, Stopped, Failed };
    // What the loading of one file carries from record to record.
    struct FileState {
        // The overlong line being read has been counted as left out.
        bool longCounted = false;
    };

    QStringList findReports(const QString &dir);
    void findSubfolders(const QString &dir);
    int loadReports(const QString &dir, const QStringList &reports);
    static int secondsLeft(qint64 elapsedMs, qint64 busyMs, int done, int total);
    void pace(qint64 fileMs, bool last);
    bool loadFile(CReportPrefetch &reader, qint64 size, ImportRecord &record);
    LoadResult loadRecords(CReportPrefetch &reader, qint64 size, ImportRecord &file);
    bool loadChunk(const CRecordBatch &batch, const CRecordBatch::Chunk &chunk, ImportRecord &file,
                   FileState &state);
    static void countLeftOut(const CRecordBatch::Chunk &chunk, ImportRecord &file, FileState &state);
    bool endFile(bool failed);

    CRawRowSink *sink;
    CSource &source;
    const CImportOptions &options;
    const FilesLoaded filesLoaded;
    QList<ImportRecord> records;
    int reportCount = 0;
    QStringList failedFiles;
    QList<SkippedEntry> skipped;
    // The reports of the folder being loaded, read ahead.
    CReportPrefetch *prefetch = nullptr;
};

#endif
