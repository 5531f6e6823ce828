#ifndef CIMPORTSPACE_H
#define CIMPORTSPACE_H

#include <QCoreApplication>
#include <QString>

// Whether the disks have room for an import of a report folder, judged before anything is
// written: the session's database grows by about the reports' size, and the raw rows and the work
// tables of the import take about half of it in the temporary folder while it runs. Where both
// folders are on one disk, that disk needs both. A session on a server keeps no database here: it
// needs only the temporary folder's room.
class CImportSpace
{
    Q_DECLARE_TR_FUNCTIONS(CImportSpace)

public:
    CImportSpace(const QString &session, const QString &folder, bool onServer = false);

    // Empty when there is room; else what is short, where, for the user.
    QString Shortage() const;

private:
    qint64 sessionNeed() const;
    qint64 tempNeed() const;
    // The folder SQLite puts the import's temporary files in.
    static QString tempFolder();
    static qint64 folderBytes(const QString &folder);
    static QString existingFolder(const QString &path);
    static qint64 freeBytes(const QString &folder);

    QString session;
    qint64 reportBytes = 0;
    bool onServer = false;
};

#endif
