#include "import/cimportrun.h"

#include "base/sessionfiles.h"
#include "import/cmarleksource.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLockFile>

namespace
{
// A second importer waits this long for the first before it gives up.
const int LockWaitMs = 3000;
} // namespace

CImportSummary CImportRun::Run(CMarlekSource &source, const QString &session, const QString &key,
                               const QString &folder, CounterUpdate raiseCounter)
{
    CImportSummary summary;
    summary.folder = folder;
    QElapsedTimer timer;
    timer.start();
    QLockFile lock(session + SessionFiles::ImportLock);
    // An import may run for long; only a lock whose program is gone is stale.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(LockWaitMs)) {
        qWarning() << "CImportRun::Run(): the session is being imported by another program -" << session;
        summary.outcome = CImportSummary::Locked;
    } else {
        summary.outcome = runLocked(source, session, key, folder, summary);
        if (summary.kept() && !raiseCounter(session, key))
            summary.outcome = CImportSummary::CantCount;
    }
    summary.milliseconds = timer.elapsed();
    return summary;
}

CImportSummary::Outcome CImportRun::runLocked(CMarlekSource &source, const QString &session,
                                              const QString &key, const QString &folder,
                                              CImportSummary &summary)
{
    if (!source.OpenWorkingDirectory(session, key, true))
        return CImportSummary::CantOpen;
    if (!source.PrepareImport()) {
        source.CloseWorkingDirectory();
        return CImportSummary::CantOpen;
    }
    summary.loaded = source.ImportDirectory(folder);
    summary.found = source.ReportCount();
    summary.failed = source.FailedFiles();
    const bool finished = source.FinishImport();
    source.CloseWorkingDirectory();
    summary.addFiles(source.FinishedRecords());
    summary.farDated = source.FarDated();
    if (source.IsCancelled())
        return CImportSummary::Cancelled;
    if (summary.found == 0)
        return CImportSummary::NoReports;
    if (summary.loaded == 0)
        return CImportSummary::NothingLoaded;
    return finished ? CImportSummary::Imported : CImportSummary::CantFinish;
}
