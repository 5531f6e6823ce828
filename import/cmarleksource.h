#ifndef CMARLEKSOURCE_H
#define CMARLEKSOURCE_H

#include "db/csqlitedb.h"
#include "import/csource.h"
#include "import/importrecord.h"

#include <QDate>
#include <QList>

class QFile;
class QTextStream;
class CExportRecord;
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
    // timestamps of the files (one-second resolution) stay apart and the statistics of each
    // file count only its own documents. On by default.
    void SetPaced(bool on) { paced = on; }

private:
    enum class LoadResult { Done, Stopped, Failed };

    static QString readScript(const QString &name);
    bool runScript(const QString &name);
    bool runBatch();
    bool runPipeline();
    bool writeStatistics();
    bool writeStatistic(const ImportRecord &record, int index);
    bool updateCalendar();
    LoadResult loadRecords(QTextStream &stream, QFile &file, CSqliteStatement &insert);
    bool insertRecord(const QString &chunk, CExportRecord &record, CSqliteStatement &insert);
    bool endFile(CSqliteTransaction &transaction, bool failed);
    void pace(const QTime &start, bool last);

protected:
    QList<ImportRecord> records;
    CSqliteDB db;

private:
    bool paced = true;
};

#endif
