#ifndef CIMPORTSUMMARY_H
#define CIMPORTSUMMARY_H

#include "import/importrecord.h"

#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QPair>
#include <QStringList>

#include <array>

// What one import of a report folder did, as the window's session page and the command line
// tell it: files loaded, failed and not read, receipts and item lines added, records left out by reason,
// how long it took, and why nothing was kept when nothing was.
class CImportSummary
{
    Q_DECLARE_TR_FUNCTIONS(CImportSummary)

public:
    enum Outcome {
        Imported,      // the batch is in the session (some files may have failed)
        NoReports,     // the folder holds no export files
        NothingLoaded, // every report failed to load
        Cancelled,
        Locked,       // another program is importing into the session
        CantLock,     // the session's lock file could not be made (read-only folder, full disk)
        NoSpace,      // the disks have too little free space for the import: nothing was written
        CantOpen,     // the session database did not open or prepare
        Damaged,      // the session database is empty or no database: nothing was written to it
        CantFinish,   // processing failed: nothing was kept
        CantCount,    // kept, but the import counter could not be written
        ServerRefused // the session's server refused the import or failed it: nothing was kept
    };

    Outcome outcome = CantOpen;
    QString folder;
    // Why the import could not start: the file and the system's reason (CantLock), what disk
    // space is short where (NoSpace), or what the session's server said (ServerRefused).
    QString reason;
    int found = 0;
    int loaded = 0;
    QStringList failed;
    QList<SkippedEntry> skipped; // files and folders of the folder that were not read
    qint64 receipts = 0;
    qint64 lines = 0;
    std::array<qint64, int(LeftOut::Count)> leftOut{};
    QStringList empty;     // files without a usable record
    QStringList encodings; // "name (encoding)" for files not in Windows-1251
    QList<QPair<QDate, qint64>> farDated;
    qint64 milliseconds = 0;

    // The batch is in the session and counted.
    bool kept() const { return outcome == Imported; }
    qint64 leftOutTotal() const;
    void addFiles(const QList<ImportRecord> &records);
    // The summary as lines of text for the user.
    QStringList text() const;
    // "3 of 480 files, about 2 min left".
    static QString progressText(int done, int total, int secondsLeft);
    // "45 s", "9 min 58 s".
    static QString duration(qint64 seconds);

private:
    QString headline() const;
    QStringList details() const;
    static QString skipText(const SkippedEntry &entry);
};

#endif
