#ifndef CPGIMPORTBATCH_H
#define CPGIMPORTBATCH_H

#include "import/cimportoptions.h"
#include "import/importprogress.h"
#include "import/importrecord.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

class CPgDB;
class CSource;

// The import batch on a session's server: the raw rows of the loaded files (the temporary table
// RawMTAs of the connection) turned into the session's schema by the same six steps in the
// server's SQL, the figure tables (CPgFigureUpdate), the left-out records, the statistics of each
// file and the calendar, then the import announced on the schema's channel. Runs inside the
// transaction of the import, which its caller commits or rolls back; the figures each file
// brought and lost are those the session's own batch gives.
class CPgImportBatch
{
public:
    CPgImportBatch(CPgDB &db, CSource &source, const CImportOptions &options);
    CPgImportBatch(const CPgImportBatch &) = delete;
    CPgImportBatch &operator=(const CPgImportBatch &) = delete;

    // True when every phase ran; `channel` is the one the new import is announced on.
    bool Run(QList<ImportRecord> &files, const QString &channel);
    QList<QPair<QDate, qint64>> FarDated() const { return farDated; }

private:
    struct Phase {
        bool (CPgImportBatch::*run)();
        // What failed, for the log (none: the phase logs its own failure).
        const char *what;
        // Where the bar stands while the phase runs (none: where the phase before left it).
        const ImportProgress::Mark *mark;
        bool CImportOptions::*needs;
    };
    static const Phase phases[];

    bool markFigures();
    bool runSteps();
    bool runStep(int n);
    bool credit(const QVariantList &rows, int ImportRecord::*added);
    bool runLifted(const QString &table, const QString &newRows, const QString &script, QVariantList *rows);
    bool liftIndexes(const QString &table, QStringList &created);
    bool updateFigures();
    bool countLeftOut();
    bool findFarDated();
    bool writeStatistics();
    bool writeLeftOut(const QVariantList &imports);
    bool updateCalendar();
    bool announce();
    bool exec(const QString &sql, QVariantList *rows = nullptr);
    QString isoLiteral(const QDateTime &time) const;

    CPgDB &db;
    CSource &source;
    const CImportOptions &options;
    QList<ImportRecord> *records = nullptr;
    QList<QPair<QDate, qint64>> farDated;
    QString channel;
    qint64 firstNewDocument = 0;
    bool figuresComplete = false;
};

#endif
