#ifndef CIMPORTBATCH_H
#define CIMPORTBATCH_H

#include "import/cimportoptions.h"
#include "import/importprogress.h"
#include "import/importrecord.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>

class CSource;
class CSqliteDB;

// Turns the raw rows of the loaded files into the session: the six steps into the analytic
// tables, the figure tables, the left-out records and the statistics of each file, and the
// calendar, all in one transaction, so that a cancel or a failure in any phase leaves the session
// as it was. Logs and reports progress and cancellation through the import source it works for.
class CImportBatch
{
public:
    CImportBatch(CSqliteDB &db, CSource &source, const CImportOptions &options);
    CImportBatch(const CImportBatch &) = delete;
    CImportBatch &operator=(const CImportBatch &) = delete;

    // True when the batch is in the session; the files get what each brought and lost.
    bool Run(QList<ImportRecord> &files);
    bool generateCalendar(const QDate &start, int days);
    // The days of the last batch's documents that lie far from its other dates, with their counts.
    QList<QPair<QDate, qint64>> FarDated() const { return farDated; }

    // The days among the documents' days (in day order, with their counts) that lie far from the
    // middle one.
    static QList<QPair<QDate, qint64>> FarDays(const QList<QPair<QDate, qint64>> &counts);
    // The file's left-out records by reason from the counts of the outcomes 1 to 7 the steps gave
    // its records and the sum of the totals of the closings of outcome 1; logs what it lost.
    static void SetLeftOut(const CSource &source, ImportRecord &record, const qint64 (&outcomes)[7],
                           double sum);

private:
    struct Phase {
        bool (CImportBatch::*run)();
        // Where the bar stands while the phase runs (none: where the phase before left it, or the
        // phase moves it itself).
        const ImportProgress::Mark *mark;
        // The phase runs only when this option is on (none: always).
        bool CImportOptions::*needs;
    };
    static const Phase phases[];

    static QString readScript(const QString &name);
    bool runScript(const QString &name);
    bool runPhases();
    bool markFigures();
    bool runSteps();
    bool runStep(int n);
    bool addDocuments(const QString &script);
    qint64 newDocuments();
    bool liftIndexes(const QString &table, QStringList &created);
    bool runPerFile(const QString &script, int ImportRecord::*added);
    qint64 nextDocument();
    bool updateFigures();
    bool fillStoreHours();
    bool countLeftOut();
    static void warnLeftOut(const CSource &source, const ImportRecord &record);
    bool findFarDated();
    bool writeStatistics();
    bool writeStatistic(const ImportRecord &record, int index);
    bool writeLeftOut(const ImportRecord &record, qint64 importId);
    bool updateCalendar();

    CSqliteDB &db;
    CSource &source;
    const CImportOptions &options;
    QList<ImportRecord> *records = nullptr;
    QList<QPair<QDate, qint64>> farDated;
    qint64 firstNewDocument = 0;
};

#endif
