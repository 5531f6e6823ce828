#include "import/cimportspace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

namespace
{
// Measured on a year of 30, 100 and 300 stores: the database grows by 1.05 of the reports' size
// (its figure tables included), and the import's temporary files (the raw rows, what the steps
// read of each record, and the outcome of every row) reach 0.49 at most.
const double SessionShare = 1.15;
const double TempShare = 0.6;
// Room for the journal, the small files and what the estimate cannot see.
const qint64 Margin = 64 << 20;

// Lets the tests make the disks look nearly full; the program never sets it.
qint64 testLimit()
{
    bool ok = false;
    const qint64 limit = qEnvironmentVariable("MARLEK_TEST_FREE_BYTES").toLongLong(&ok);
    return ok && limit >= 0 ? limit : -1;
}
} // namespace

CImportSpace::CImportSpace(const QString &session, const QString &folder, bool onServer)
    : session(session), reportBytes(folderBytes(folder)), onServer(onServer)
{
}

qint64 CImportSpace::folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files)
        if (file.isFile())
            bytes += file.size();
    return bytes;
}

qint64 CImportSpace::sessionNeed() const
{
    return qint64(reportBytes * SessionShare) + Margin;
}

qint64 CImportSpace::tempNeed() const
{
    return qint64(reportBytes * TempShare) + Margin;
}

// The order SQLite's file layer tries.
QString CImportSpace::tempFolder()
{
    const QStringList candidates{qEnvironmentVariable("SQLITE_TMPDIR"), qEnvironmentVariable("TMPDIR"),
                                 QStringLiteral("/var/tmp"), QStringLiteral("/usr/tmp"),
                                 QStringLiteral("/tmp")};
    for (const QString &folder : candidates) {
        const QFileInfo info(folder);
        if (!folder.isEmpty() && info.isDir() && info.isWritable())
            return folder;
    }
    return QStringLiteral(".");
}

// A session made by this import has no folder yet: its disk is that of the nearest folder above.
QString CImportSpace::existingFolder(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    while (!info.exists() && !info.isRoot())
        info = QFileInfo(info.absolutePath());
    return info.absoluteFilePath();
}

qint64 CImportSpace::freeBytes(const QString &folder)
{
    const qint64 limit = testLimit();
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    return limit >= 0 && (free < 0 || limit < free) ? limit : free;
}

QString CImportSpace::Shortage() const
{
    const QString sessionFolder = existingFolder(session);
    const QString tempPath = existingFolder(tempFolder());
    const qint64 sessionFree = freeBytes(sessionFolder);
    const qint64 tempFree = freeBytes(tempPath);
    const QLocale locale;
    auto size = [&locale](qint64 bytes) { return locale.formattedDataSize(bytes); };
    auto native = [](const QString &folder) { return QDir::toNativeSeparators(folder); };
    // An unknown free figure (a file system that tells none) refuses nothing.
    if (!onServer && QStorageInfo(sessionFolder).device() == QStorageInfo(tempPath).device()) {
        const qint64 need = sessionNeed() + tempNeed();
        if (sessionFree < 0 || sessionFree >= need)
            return QString();
        return tr("The session folder (%1) and the temporary folder (%2), on one disk, need about %3 free "
                  "and have %4")
            .arg(native(sessionFolder), native(tempPath), size(need), size(sessionFree));
    }
    QStringList parts;
    if (!onServer && sessionFree >= 0 && sessionFree < sessionNeed())
        parts << tr("The session folder (%1) needs about %2 free and has %3")
                     .arg(native(sessionFolder), size(sessionNeed()), size(sessionFree));
    if (tempFree >= 0 && tempFree < tempNeed())
        parts << tr("The temporary folder (%1) needs about %2 free and has %3")
                     .arg(native(tempPath), size(tempNeed()), size(tempFree));
    return parts.join(QStringLiteral(". "));
}
