#ifndef CMARLEKSOURCE_H
#define CMARLEKSOURCE_H

#include "db/csqlitedb.h"
#include "import/cimportbatch.h"
#include "import/cimportoptions.h"
#include "import/cpgimport.h"
#include "import/creportloader.h"
#include "import/csource.h"
#include "import/csqliterawsink.h"
#include "import/importrecord.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>

#include <atomic>

// The import source for the sales export files of the Marlek point-of-sale software. Opens the
// session database for the import; the report loader brings the files into its raw table and the
// import batch turns the raw rows into the analytic tables, the per-file statistics and the
// calendar. A shared session, whose database names a server and holds no data, is imported into
// its schema on that server the same way (CPgImport).
class CMarlekSource : public CSource
{
    Q_OBJECT

public:
    explicit CMarlekSource(const CImportOptions &options = CImportOptions(), QObject *parent = nullptr);
    ~CMarlekSource() override;

    bool OpenWorkingDirectory(const QString &path, const QString &key, bool create) override;
    void CloseWorkingDirectory() override;
    bool HasWorkingDirectory() override;
    bool PrepareImport() override;
    bool FinishImport() override;
    int ImportDirectory(const QString &dir) override;
    bool ImportFile(const QString &path) override;
    bool IsFileValid(const QString &path) override;
    // Also stops the statement running on the session's server.
    void Cancel() override;

    bool generateCalendar(const QDate &start, int days);

    const CImportOptions &Options() const { return options; }
    // Takes effect from the next file loaded or batch processed.
    void SetOptions(const CImportOptions &value) { options = value; }

    // What the last import did, for its summary: the files of the last finished batch (empty
    // when nothing was kept), the report files found and those that failed to load, and the
    // days of the batch's documents that lie far from its other dates, with their counts.
    const QList<ImportRecord> &FinishedRecords() const { return finished; }
    int ReportCount() const { return loader.ReportCount(); }
    QStringList FailedFiles() const { return loader.FailedFiles(); }
    QList<SkippedEntry> SkippedEntries() const { return loader.SkippedEntries(); }
    QList<QPair<QDate, qint64>> FarDated() const { return onServer ? server.FarDated() : batch.FarDated(); }
    // Why the session's server refused or failed the import, for the user; empty for a local
    // session and after a cancel.
    QString ServerError() const { return serverError; }
    // The open session's data lives on a server.
    bool IsShared() const { return onServer; }
    // The last OpenWorkingDirectory() refused the session's database as empty or damaged.
    bool DatabaseDamaged() const { return damaged; }
    // The files loaded and not yet processed.
    const QList<ImportRecord> &LoadedRecords() const { return loader.Records(); }
    // The import's connection, for looking at what it wrote; used by the import's thread only.
    CSqliteDB &Connection() { return db; }

signals:
    // After each report: files done of all, and an estimate of the seconds the import still needs.
    void FilesLoaded(int done, int total, int secondsLeft);

private:
    const char *openDatabase(const QString &file, bool create);
    const char *openServer();
    bool finishOnServer(QList<ImportRecord> &files);
    bool holdsNoDatabase();
    bool createSchema();
    bool hasColumn(const char *table, const char *column);

    CImportOptions options;
    CSqliteDB db;
    CSqliteRawSink rawRows;
    CReportLoader loader;
    CImportBatch batch;
    CPgImport server;
    std::atomic<bool> onServer{false};
    QString serverError;
    QList<ImportRecord> finished;
    bool damaged = false;
};

#endif
