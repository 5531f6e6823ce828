#include "import/cimportrun.h"

#include "base/cfilewriter.h"
#include "base/sessionfiles.h"
#include "import/cimportspace.h"
#include "import/cmarleksource.h"
#include "session/cserversession.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace
{
// A second importer waits this long for the first before it gives up.
const int LockWaitMs = 3000;
// A lock file is written within moments of its creation.
const int TornLockAgeMs = 1000;
// How often a waiting importer looks at the lock again.
const int LockPollMs = 100;

// A program killed between creating its lock file and writing its process into it leaves an
// empty file, which the lock never takes for stale since an import's lock has no age limit.
void removeTornLock(const QString &path)
{
    const QFileInfo lock(path);
    if (lock.exists() && lock.size() == 0 &&
        lock.lastModified().msecsTo(QDateTime::currentDateTime()) > TornLockAgeMs) {
        qWarning() << "CImportRun::Run(): removing an empty lock file a stopped import left -" << path;
        QFile::remove(path);
    }
}

// Waits for the lock up to LockWaitMs. A program killed just before this one started may have
// left its lock empty moments ago: it is judged again while waiting, once it is old enough.
bool takeLock(QLockFile &lock, const QString &path)
{
    QElapsedTimer waited;
    waited.start();
    do {
        removeTornLock(path);
        if (lock.tryLock(LockPollMs))
            return true;
        // Not another importer: the file cannot be made at all, and waiting will not change that.
        if (lock.error() != QLockFile::LockFailedError)
            return false;
    } while (waited.elapsed() < LockWaitMs);
    return false;
}

// The lock names no reason; a file written beside it meets the same one (a read-only folder, a
// full disk).
QString lockFailure(const QString &path)
{
    CFileWriter probe(path);
    if (probe.open() && probe.write(QByteArrayLiteral("import")))
        return QStringLiteral("can't create ") + QDir::toNativeSeparators(path);
    return probe.errorString();
}
} // namespace

CImportSummary CImportRun::Run(CMarlekSource &source, const QString &session, const QString &key,
                               const QString &folder, CounterUpdate raiseCounter)
{
    CImportSummary summary;
    summary.folder = folder;
    QElapsedTimer timer;
    timer.start();
    if (!HasRoom(session, folder, summary, key)) {
        summary.milliseconds = timer.elapsed();
        return summary;
    }
    QLockFile lock(session + SessionFiles::ImportLock);
    // An import may run for long; only a lock whose program is gone is stale.
    lock.setStaleLockTime(0);
    if (!takeLock(lock, session + SessionFiles::ImportLock)) {
        if (lock.error() == QLockFile::LockFailedError) {
            qWarning() << "CImportRun::Run(): the session is being imported by another program -" << session;
            summary.outcome = CImportSummary::Locked;
        } else {
            summary.reason = lockFailure(session + SessionFiles::ImportLock);
            qWarning() << "CImportRun::Run(): can't lock the session -" << summary.reason;
            summary.outcome = CImportSummary::CantLock;
        }
    } else {
        summary.outcome = runLocked(source, session, key, folder, summary);
        if (summary.kept() && !raiseCounter(session, key))
            summary.outcome = CImportSummary::CantCount;
    }
    summary.milliseconds = timer.elapsed();
    return summary;
}

bool CImportRun::HasRoom(const QString &session, const QString &folder, CImportSummary &summary,
                         const QString &key)
{
    summary.folder = folder;
    summary.reason = CImportSpace(session, folder, isShared(session, key)).Shortage();
    if (summary.reason.isEmpty())
        return true;
    qWarning() << "CImportRun::Run(): not enough free disk space -" << summary.reason;
    summary.outcome = CImportSummary::NoSpace;
    return false;
}

// A session that cannot be read here is judged as a local one; its import tells what is wrong.
bool CImportRun::isShared(const QString &session, const QString &key)
{
    const QString file = session + SessionFiles::Cache;
    if (!QFileInfo::exists(file))
        return false;
    CSqliteDB db;
    CServerSession server;
    QString error;
    return db.Open(file, key, true, false) && CServerSession::Read(db, &server, &error) && server.IsShared();
}

CImportSummary::Outcome CImportRun::runLocked(CMarlekSource &source, const QString &session,
                                              const QString &key, const QString &folder,
                                              CImportSummary &summary)
{
    if (!source.OpenWorkingDirectory(session, key, true)) {
        summary.reason = source.ServerError();
        if (!summary.reason.isEmpty())
            return source.IsCancelled() ? CImportSummary::Cancelled : CImportSummary::ServerRefused;
        return source.DatabaseDamaged() ? CImportSummary::Damaged : CImportSummary::CantOpen;
    }
    if (!source.PrepareImport()) {
        summary.reason = source.ServerError();
        source.CloseWorkingDirectory();
        return summary.reason.isEmpty() ? CImportSummary::CantOpen : CImportSummary::ServerRefused;
    }
    summary.loaded = source.ImportDirectory(folder);
    summary.found = source.ReportCount();
    summary.failed = source.FailedFiles();
    summary.skipped = source.SkippedEntries();
    const bool finished = source.FinishImport();
    summary.reason = source.ServerError();
    source.CloseWorkingDirectory();
    summary.addFiles(source.FinishedRecords());
    summary.farDated = source.FarDated();
    if (source.IsCancelled())
        return CImportSummary::Cancelled;
    if (summary.found == 0)
        return CImportSummary::NoReports;
    if (summary.loaded == 0)
        return CImportSummary::NothingLoaded;
    if (finished)
        return CImportSummary::Imported;
    return summary.reason.isEmpty() ? CImportSummary::CantFinish : CImportSummary::ServerRefused;
}
