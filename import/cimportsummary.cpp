/*
 * Turns the outcome and counts of one import into the sentences shown to the user. CImportRun
 * fills the fields; addFiles folds the record of each file into the totals and name lists. text
 * joins the headline, chosen by the outcome, with the details, which give a line or block only to
 * what has something to report. Nothing here changes the outcome, so it and the reason, counts and
 * time must be set before the texts are asked for.
 */
#include "import/cimportsummary.h"

#include <numeric>

namespace
{
// Takes the index into the leftOut array, which is the number of the LeftOut value. Count only
// marks the end of the array and gives an empty text, as does a number outside the enumeration.
QString reasonText(int reason)
{
    switch (LeftOut(reason)) {
    case LeftOut::Type:
        return CImportSummary::tr("records of an unknown type");
    case LeftOut::Fields:
        return CImportSummary::tr("records with too few fields");
    case LeftOut::Long:
        return CImportSummary::tr("records on a line too long to read (over 5000 characters)");
    case LeftOut::Figure:
        return CImportSummary::tr("records with a figure that is not a finite number");
    case LeftOut::Sum:
        return CImportSummary::tr("receipts whose sum is not a positive number");
    case LeftOut::DateTime:
        return CImportSummary::tr("records whose date or time is not valid");
    case LeftOut::Opening:
        return CImportSummary::tr("receipts without their opening record in this import");
    case LeftOut::Document:
        return CImportSummary::tr("item lines without their receipt");
    case LeftOut::Early:
        return CImportSummary::tr("item lines timed before their receipt was opened");
    case LeftOut::Already:
        return CImportSummary::tr("receipts and item lines already in the session");
    case LeftOut::Count:
        break;
    }
    return QString();
}
} // namespace

qint64 CImportSummary::leftOutTotal() const
{
    // The sum is formed in the type of the start value; a plain 0 would add up in int.
    return std::accumulate(leftOut.begin(), leftOut.end(), qint64(0));
}

// Adds to what is already there, so passing the same records twice counts them twice. The import
// run calls it before it settles the outcome, so a cancelled import can have totals too.
void CImportSummary::addFiles(const QList<ImportRecord> &records)
{
    for (const ImportRecord &record : records) {
        receipts += record.succDocs;
        lines += record.lines;
        for (int reason = 0; reason < int(LeftOut::Count); ++reason)
            leftOut[reason] += record.leftOut[reason];
        // Both ends belong to the range: rows 10 to 10 are one row, 10 to 9 none.
        if (record.lastRow < record.firstRow)
            empty << record.fileName;
        if (!record.encoding.isEmpty())
            encodings << QStringLiteral("%1 (%2)").arg(record.fileName, record.encoding);
    }
}

// 59 gives "59 s", 60 gives "1 min 0 s". Minutes are not turned into hours: 3725 gives "62 min 5
// s".
QString CImportSummary::duration(qint64 seconds)
{
    if (seconds < 60)
        return tr("%n s", nullptr, int(seconds));
    return tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString CImportSummary::progressText(int done, int total, int secondsLeft)
{
    return tr("%1 of %2 files, about %3 left").arg(done).arg(total).arg(duration(secondsLeft));
}

QString CImportSummary::headline() const
{
    // Rounds to the nearest second: 1499 ms shows as 1 s, 1500 ms as 2 s.
    const QString time = duration((milliseconds + 500) / 1000);
    switch (outcome) {
    case Imported:
        return tr("Imported %1 of %2 files in %3: %4 receipts and %5 item lines added.")
            .arg(loaded)
            .arg(found)
            .arg(time)
            .arg(receipts)
            .arg(lines);
    case NoReports:
        return tr("No export files found in %1. Choose the folder the point-of-sale software exports to.")
            .arg(folder);
    case NothingLoaded:
        return tr("None of the %1 export files could be loaded; nothing was imported.").arg(found);
    case Cancelled:
        return tr("The import was cancelled: nothing from it was kept.");
    case Locked:
        return tr("The session is being imported by another program. Try again when that import has ended.");
    case CantLock:
        return tr("The import could not start: %1. Check that the session folder is writable and that its "
                  "disk has free space, then try again.")
            .arg(reason);
    case NoSpace:
        // The shortage text comes without a closing full stop, so the sentence adds it.
        return tr("Import refused: not enough free disk space. %1. Nothing was written; free some space "
                  "(or set TMPDIR to a folder on a larger disk for the temporary files), then try again.")
            .arg(reason);
    case CantOpen:
        return tr("The session's database could not be opened for the import. Check that the session folder "
                  "is writable, then try again.");
    case Damaged:
        return tr("Import refused: the session's database is empty or damaged. Nothing was written to it; "
                  "restore the session folder from a backup, or import into a new session.");
    case CantFinish:
        return tr("The imported data could not be processed: nothing from this import was kept. The details "
                  "are in the log: the program's debug.log, or the warnings above on the command line.");
    case CantCount:
        // Here the batch itself is in the session; only raising the counter failed.
        return tr("The data was imported, but the session's import counter could not be saved. Check that "
                  "the session folder is writable, then import again.");
    case ServerRefused:
        return tr("The import into the session's server did not go through: nothing from it was kept. %1")
            .arg(reason);
    }
    return QString();
}

QString CImportSummary::skipText(const SkippedEntry &entry)
{
    switch (entry.reason) {
    case Skipped::BadName:
        return tr("%1: its name is not valid in the file system's encoding; rename it").arg(entry.name);
    case Skipped::CantOpen:
        return tr("%1: the file could not be opened").arg(entry.name);
    case Skipped::Subfolder:
        return tr("%1: a subfolder; only the files of the chosen folder are read").arg(entry.name);
    }
    return entry.name;
}

QStringList CImportSummary::details() const
{
    // Hides the member of the same name, which counts the item lines.
    QStringList lines;
    if (!failed.isEmpty())
        lines << tr("%n file(s) failed to load and are not in the session: %1", nullptr, failed.size())
                     .arg(failed.join(QStringLiteral(", ")));
    if (!skipped.isEmpty()) {
        lines << tr("%n file(s) or folder(s) not read, so not in the session:", nullptr, skipped.size());
        for (const SkippedEntry &entry : skipped)
            lines << QStringLiteral("  ") + skipText(entry);
    }
    if (leftOutTotal() > 0) {
        lines << tr("%1 records left out:").arg(leftOutTotal());
        // Reasons with no records are passed over, so with counts of 3, 0 and 2 the total line
        // says 5 and two lines follow it.
        for (int reason = 0; reason < int(LeftOut::Count); ++reason)
            if (leftOut[reason] > 0)
                lines << QStringLiteral("  %1 %2").arg(leftOut[reason]).arg(reasonText(reason));
    }
    if (!empty.isEmpty())
        lines << tr("No usable records in: %1").arg(empty.join(QStringLiteral(", ")));
    if (!encodings.isEmpty())
        lines << tr("Not in Windows-1251: %1").arg(encodings.join(QStringLiteral(", ")));
    if (!farDated.isEmpty()) {
        QStringList days;
        for (const auto &day : farDated)
            days << QStringLiteral("%1 (%2)").arg(day.first.toString(Qt::ISODate)).arg(day.second);
        lines << tr("Receipts dated far outside the other dates (check the tills' clocks): %1")
                     .arg(days.join(QStringLiteral(", ")));
    }
    return lines;
}

QStringList CImportSummary::text() const
{
    QStringList all{headline()};
    // Details follow where the data was kept, or where the failed and skipped files help explain
    // why nothing was loaded. For the other outcomes the headline stands alone, since counts of
    // records that were not kept would mislead.
    if (outcome == Imported || outcome == CantCount || outcome == NothingLoaded || outcome == NoReports)
        all << details();
    return all;
}
