#ifndef CMARLEKSOURCE_H
#define CMARLEKSOURCE_H

#include "db/csqlitedb.h"
#include "import/crecordbatch.h"
#include "import/csource.h"
#include "import/importrecord.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>

#include <bitset>

class CReportPrefetch;
class CSqliteStatement;
class CSqliteTransaction;

// The import source for the sales export files of the Marlek point-of-sale software: loads each
// report into the raw table of the import connection and turns the raw rows into the analytic
// tables, the per-file statistics and the calendar of the session database.
class CMarlekSource : public CSource
{
    Q_OBJECT

public:
    explicit CMarlekSource(QObject *parent = nullptr);
    ~CMarlekSource() override;

    bool OpenWorkingDirectory(const QString &path, const QString &key, bool create) override;
    void CloseWorkingDirectory() override;
    bool HasWorkingDirectory() override;
    bool PrepareImport() override;
    bool FinishImport() override;
    int ImportDirectory(const QString &dir) override;
    bool ImportFile(const QString &path) override;
    bool IsFileValid(const QString &path) override;

    bool generateCalendar(const QDate &start, int days);

    // Every loaded report but the last is held to two seconds of the clock, so that the import
    // timestamps of the files (one-second resolution) stay apart. On by default; the statistics
    // of each file are exact either way.
    void SetPaced(bool on) { paced = on; }

    // What the last import did, for its summary: the files of the last finished batch (empty
    // when nothing was kept), the report files found and those that failed to load, and the
    // days of the batch's documents that lie far from its other dates, with their counts.
    const QList<ImportRecord> &FinishedRecords() const { return finished; }
    int ReportCount() const { return reportCount; }
    QStringList FailedFiles() const { return failedFiles; }
    QList<QPair<QDate, qint64>> FarDated() const { return farDated; }

signals:
    // After each report: files done of all, and an estimate of the seconds the import still needs.
    void FilesLoaded(int done, int total, int secondsLeft);

private:
    enum class LoadResult { Done, Stopped, Failed };

    static QString readScript(const QString &name);
    bool runScript(const QString &name);
    bool runBatch();
    bool markFigures();
    bool fillStoreHours();
    bool runPipeline();
    bool runStep(int n);
    bool runPerFile(const QString &script, int ImportRecord::*added);
    qint64 nextDocument();
    bool countLeftOut();
    void warnLeftOut(const ImportRecord &record);
    bool findFarDated();
    bool writeStatistics();
    bool writeStatistic(const ImportRecord &record, int index);
    bool writeLeftOut(const ImportRecord &record, qint64 importId);
    bool updateCalendar();
    QStringList findReports(const QString &dir);
    int loadReports(const QString &dir, const QStringList &reports);
    static int secondsLeft(qint64 elapsedMs, qint64 busyMs, int done, int total);
    bool loadFile(CReportPrefetch &reader, qint64 size, CSqliteTransaction &transaction,
                  ImportRecord &record);
    qint64 lastRawRow();
    LoadResult loadRecords(CReportPrefetch &reader, qint64 size, CSqliteStatement &insert,
                           ImportRecord &file);
    // The fields whose parameter is bound to an empty text.
    using EmptyFields = std::bitset<CExportRecord::FieldCount>;
    bool loadChunk(const CRecordBatch &batch, const CRecordBatch::Chunk &chunk, CSqliteStatement &insert,
                   ImportRecord &file, EmptyFields &empty);
    bool endFile(CSqliteTransaction &transaction, bool failed);
    void pace(const QTime &start, bool last);

protected:
    // Builds the figure tables again for every day and store whose receipts gained item lines.
    virtual bool updateFigures();

    QList<ImportRecord> records;
    CSqliteDB db;
    // Off only to measure what counting the left-out records costs.
    bool countLeftOutRecords = true;

private:
    bool paced = true;
    QList<ImportRecord> finished;
    int reportCount = 0;
    QStringList failedFiles;
    QList<QPair<QDate, qint64>> farDated;
    qint64 firstNewDocument = 0;
    // The reports of the directory being loaded, read ahead.
    CReportPrefetch *prefetch = nullptr;
};

#endif
