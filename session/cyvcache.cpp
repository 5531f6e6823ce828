/*
 * Opens, closes, creates and removes the working folders of sessions and holds the state of the
 * one that is open. Opening first closes the previous session, then reads the info file and,
 * unless it is a probe, the statement file and the database, which for a shared session is
 * replaced by its server. A non-empty wdPath is what marks a session as open, so failed opens and
 * closing both end in ResetState. Closing writes the info and statement files back unless the
 * session is read-only. Creating and removing work on other folders and refuse the open one.
 */
#include "session/cyvcache.h"

#include "base/sessionfiles.h"
#include "session/cserverwatch.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QXmlStreamWriter>

namespace
{
// How often a read server that lags behind the primary is asked again.
const int LagCheckMs = 2000;
} // namespace

CYvCache::CYvCache(QObject *parent) : QObject(parent)
{
    info = DefaultInfo();
    lagTimer.setInterval(LagCheckMs);
    connect(&lagTimer, &QTimer::timeout, this, &CYvCache::checkLag);
    qDebug() << this << "::CYvCache()";
}

CYvCache::~CYvCache()
{
    qDebug() << this << "::~CYvCache()";
    CloseWorkingDirectory();
    qDebug() << this << "::~CYvCache(): done";
}

QMap<int, QVariant> CYvCache::DefaultInfo() const
{
    QMap<int, QVariant> fields;
    fields.insert(InfoLastPage, 1);
    return fields;
}

void CYvCache::ResetState()
{
    // openError, passwordNeeded and serverPassword are left alone here, so the reason for a failed
    // open can still be asked for after the reset.
    wdPath = QString();
    wdKey = QString();
    readOnly = false;
    probe = false;
    keepStmtCtrlFile = false;
    info = DefaultInfo();
    infoAsRead.clear();
    constraints.Reset(QString(), QString());
    views.Clear();
    figureStatus = CFigureTables::Status();
    importSeen = -1;
    server = CServerSession();
    serverState.clear();
    setServerNote(QString());
}

bool CYvCache::HasWorkingDirectory() const
{
    return !wdPath.isEmpty();
}

QString CYvCache::LocalStoragePath() const
{
    return HasWorkingDirectory() ? wdPath + SessionFiles::LocalStorage : QString();
}

bool CYvCache::CanUseWorkingDirectory(const QString &path)
{
    qDebug() << this << "::CanUseWorkingDirectory(" << path << ")";
    // Only the presence of both files is checked, not whether they can be read or the key fits.
    // The path and the file names are joined without a separator.
    return QFile::exists(path + SessionFiles::Info) && QFile::exists(path + SessionFiles::Cache);
}

bool CYvCache::OpenWorkingDirectory(const QString &path, const QString &key, bool probe, bool readOnly)
{
    // Closing clears serverPassword, which the open that follows may need, so it is carried
    // across.
    const QString password = serverPassword;
    CloseWorkingDirectory();
    serverPassword = password;
    qDebug() << this << "::OpenWorkingDirectory(" << path << ", probe =" << probe << ")";
    openError.clear();
    passwordNeeded = false;
    this->readOnly = readOnly;
    this->probe = probe;
    // From here on HasWorkingDirectory() is true. Each failure below has to reset the state, or
    // the next close would write files into a folder that was not opened.
    wdPath = path;
    wdKey = key;
    if (!readInfoFile(path + SessionFiles::Info, &info)) {
        qWarning() << this << "::OpenWorkingDirectory(" << path << "): can't read info file";
        ResetState();
        return false;
    }
    infoAsRead = info;
    if (probe)
        return true;
    // An unreadable statement file does not stop the open. If the file exists, the flag keeps
    // closing from overwriting it; if it is missing, the flag stays false and closing writes a new
    // one.
    if (!readStmtCtrlFile()) {
        qWarning() << this << "::OpenWorkingDirectory(" << path << "): can't read scfile";
        keepStmtCtrlFile = QFile::exists(path + SessionFiles::StmtCtrl);
    }
    recoverInterruptedWrite(path + SessionFiles::Cache, key);
    if (!openDatabase(path, key)) {
        // CloseWorkingDirectory would be wrong here: it writes the info and statement files, and
        // this session never finished opening.
        ResetState();
        serverPassword.clear();
        return false;
    }
    return true;
}

// A database that does not decrypt with the key opens without complaint and fails at its first
// read: one statement on the schema tells, before any worker starts.
bool CYvCache::openDatabase(const QString &path, const QString &key)
{
    if (!localDb.Open(path + SessionFiles::Cache, key, true, false) ||
        !localDb.ExecStmt(QStringLiteral("select count(*) from sqlite_master"))) {
        qWarning() << this << "::OpenWorkingDirectory(" << path << "): can't read cache";
        localDb.Close();
        return false;
    }
    // A shared session's file holds the description of its server and no data.
    if (!CServerSession::Read(localDb, &server, &openError)) {
        qWarning() << this << "::OpenWorkingDirectory(" << path << "): can't read server -" << openError;
        localDb.Close();
        return false;
    }
    if (server.IsShared()) {
        localDb.Close();
        if (!openServer())
            return false;
    } else {
        syncDb = &localDb;
        SetDialect(CSqlDialect::SQLite);
        localDb.CapTimeLimit(stmtTimeCapMs);
        solver.CapTimeLimit(stmtTimeCapMs);
        if (!solver.OpenWorkingDirectory(path, key)) {
            qWarning() << this << "::OpenWorkingDirectory(" << path << "): can't open cache";
            localDb.Close();
            return false;
        }
    }
    // Connected only once the database is open, so a failed open leaves nothing to undo. Closing
    // disconnects the same two; otherwise each reopening would deliver every result once more.
    connect(&solver, &CSqliteSolver::stmtResolved, this, &CYvCache::StmtSolved, Qt::AutoConnection);
    connect(&solver, &CSqliteSolver::stmtFailed, this, &CYvCache::StmtFailed, Qt::AutoConnection);
    readFigureStatus();
    importSeen = lastImport();
    return true;
}

// Every connection of an open session is read-only, and a read-only connection cannot roll back
// the journal an interrupted import leaves behind: it would see no data at all. One short
// read-write connection restores the last committed state first.
void CYvCache::recoverInterruptedWrite(const QString &dbPath, const QString &key)
{
    // size() is 0 for a missing file as well as an empty one, so both mean there is nothing to
    // roll back.
    if (QFileInfo(dbPath + QStringLiteral("-journal")).size() == 0)
        return;
    CSqliteDB db;
    // Opening alone does not touch the journal: SQLite rolls it back at the first read, which the
    // count provides. A failure is only logged, and the open goes on.
    if (!db.Open(dbPath, key, false, false) ||
        !db.ExecStmt(QStringLiteral("select count(*) from sqlite_master")))
        qWarning() << this << "::OpenWorkingDirectory(" << wdPath
                   << "): can't roll back an interrupted write";
}

void CYvCache::CloseWorkingDirectory()
{
    if (!HasWorkingDirectory())
        return;
    qDebug() << this << "::CloseWorkingDirectory()";
    // A probe read nothing but the info file, so there is no database, solver or statement file to
    // close.
    if (!probe) {
        syncDb->Close();
        closeServer();
        disconnect(&solver, &CSqliteSolver::stmtResolved, this, &CYvCache::StmtSolved);
        disconnect(&solver, &CSqliteSolver::stmtFailed, this, &CYvCache::StmtFailed);
        solver.CloseWorkingDirectory();
        if (!readOnly && keepStmtCtrlFile)
            qWarning() << this << "::CloseWorkingDirectory(" << wdPath
                       << "): scfile kept as it was, it could not be read";
        else if (!readOnly && !writeStmtCtrlFile())
            qWarning() << this << "::CloseWorkingDirectory(" << wdPath << "): can't write scfile";
    }
    // This is outside the probe check: a probe that is not read-only writes its info back too.
    if (!readOnly && !writeInfoFile())
        qWarning() << this << "::CloseWorkingDirectory(" << wdPath << "): can't write info file";
    // Comes last because the steps above still use wdPath and the flags it clears.
    ResetState();
    serverPassword.clear();
    qDebug() << this << "::CloseWorkingDirectory(): done";
}

bool CYvCache::CreateWorkingDirectory(const QString &path, const QString &key, const QString &name)
{
    Q_UNUSED(key) // the database file is created empty; the key applies from the first open on
    qDebug() << this << "::CreateWorkingDirectory(" << path << ")";
    QMap<int, QVariant> fields = DefaultInfo();
    fields.insert(InfoName, name);
    return createFolder(path, fields);
}

bool CYvCache::createFolder(const QString &path, const QMap<int, QVariant> &fields)
{
    const auto fail = [&](const char *closing) {
        qWarning() << this << "::CreateWorkingDirectory(" << path << closing;
        return false;
    };
    // The refusals come before anything is written, so an existing session is left untouched.
    if (HasWorkingDirectory() && wdPath == path)
        return fail("): can't self-reconstruct");
    if (CanUseWorkingDirectory(path))
        return fail("): can't overwrite existing wd");
    if (!QDir().mkpath(path))
        return fail("): can't create wd");
    // The info file follows the cache file. CanUseWorkingDirectory needs both, so a folder where
    // either step failed does not count as a session.
    if (!CSqliteDB::Create(path + SessionFiles::Cache))
        return fail("): can't create cache");
    QXmlStreamWriter writer;
    if (!saveInfo(path + SessionFiles::Info, writer, fields))
        return fail("): can't create info file");
    if (!QDir().mkpath(path + SessionFiles::LocalStorage))
        return fail("): can't create ls dir");
    return true;
}

bool CYvCache::RemoveWorkingDirectory(const QString &path)
{
    qDebug() << "CYvCache::RemoveWorkingDirectory(" << path << ")";
    if (HasWorkingDirectory() && wdPath == path) {
        qWarning() << this << "::RemoveWorkingDirectory(" << path << "): can't self-deconstruct";
        return false;
    }
    // Only a folder with both session files is emptied, which keeps a mistaken path from losing
    // its contents.
    if (!CanUseWorkingDirectory(path)) {
        qDebug() << this << "::RemoveWorkingDirectory(): not a wd";
        return false;
    }
    bool result = true;
    // A failure is remembered in result but does not stop the removal, so as much as possible
    // goes. A missing file is no failure: a session may have no statement file.
    const auto removeFile = [&](const QString &file, const char *failure) {
        if (QFile::exists(file) && !QFile::remove(file)) {
            qDebug() << this << failure;
            result = false;
        }
    };
    // Lock files a killed program left behind go with the session; a held one stays and keeps
    // the folder.
    for (const QString &name : {SessionFiles::ImportLock, SessionFiles::InfoLock}) {
        // tryLock(0) takes over a lock whose program is gone, without waiting for a live one, and
        // the destructor at the end of each turn then deletes the lock file.
        QLockFile lock(path + name);
        lock.tryLock(0);
    }
    removeFile(path + SessionFiles::Info, "::RemoveWorkingDirectory(): can't remove info file");
    removeFile(path + SessionFiles::Cache, "::RemoveWorkingDirectory(): can't remove cache file");
    removeFile(path + SessionFiles::StmtCtrl, "::RemoveWorkingDirectory(): can't remove stmt file");
    const QDir storage(path + SessionFiles::LocalStorage);
    // The engine's own files may be hidden ones; they go too.
    const auto files = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // rmdir removes only empty folders, so the files go first. Subfolders are not listed; one in
    // here makes the rmdir below fail.
    for (const QString &name : storage.entryList(files, QDir::Unsorted)) {
        if (!QFile::remove(storage.filePath(name))) {
            qDebug() << this << "::RemoveWorkingDirectory(): can't remove subfile -" << name;
            result = false;
        }
    }
    if (!QDir().rmdir(path + SessionFiles::LocalStorage)) {
        qDebug() << this << "::RemoveWorkingDirectory(): can't remove ls dir";
        result = false;
    }
    // A file this code does not know, or a lock still held, keeps the folder in place and makes
    // the result false.
    if (!QDir().rmdir(path)) {
        qDebug() << this << "::RemoveWorkingDirectory(): can't remove wd dir";
        result = false;
    }
    return result;
}
