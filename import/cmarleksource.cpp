#include "import/cmarleksource.h"

#include "base/sessionfiles.h"
#include "db/csqlitestatement.h"
#include "import/csqlscript.h"
#include "import/importprogress.h"
#include "query/cfiguretables.h"
#include "session/cserversession.h"

#include <QDebug>
#include <QFileInfo>

#include <sqlite3.h>

namespace
{
const char *const DamagedText = "::OpenWorkingDirectory(): the session's database is empty or damaged";
// The figure tables take their new rows all over their keys, so with the default 2 MB of page
// cache most of their pages are read, decrypted, encrypted and written again several times in
// one import; 64 MB keeps a year of a chain's figures in memory.
const char *const ImportCache = "pragma main.cache_size = -65536";
} // namespace

CMarlekSource::CMarlekSource(const CImportOptions &options, QObject *parent)
    : CSource(parent), options(options), rawRows(db),
      loader(rawRows, *this, this->options,
             [this](int done, int total, int secondsLeft) { emit FilesLoaded(done, total, secondsLeft); }),
      batch(db, *this, this->options), server(*this, this->options)
{
    qDebug() << this << "::CMarlekSource()";
}

CMarlekSource::~CMarlekSource()
{
    qDebug() << this << "::~CMarlekSource()";
}

bool CMarlekSource::OpenWorkingDirectory(const QString &path, const QString &key, bool create)
{
    if (HasWorkingDirectory())
        CloseWorkingDirectory();
    CSource::OpenWorkingDirectory(path, key, create);
    serverError.clear();
    qDebug() << this << "::OpenWorkingDirectory(" << path << ", create =" << create << ")";
    const char *failure = openDatabase(wdPath + SessionFiles::Cache, create);
    damaged = failure == DamagedText;
    if (!failure)
        return true;
    qWarning() << this << failure;
    CloseWorkingDirectory();
    return false;
}

// Why the database did not open for the import; none when it did. Nothing is created over a
// database that is damaged, or missing or empty in a session that has had imports.
const char *CMarlekSource::openDatabase(const QString &file, bool create)
{
    if (options.expectData && !QFileInfo::exists(file))
        return DamagedText;
    if (create && !CSqliteDB::Create(file))
        return "::OpenWorkingDirectory(): can't create DB";
    // The import's connection is only ever used by the thread running the import, so it goes
    // without the library's connection lock, which every step and column read would take.
    if (!db.Open(file, wdKey, false, true))
        return "::OpenWorkingDirectory(): can't open DB";
    if (holdsNoDatabase())
        return DamagedText;
    if (const char *failure = openServer(); failure || onServer)
        return failure;
    if (create && !createSchema())
        return "::OpenWorkingDirectory(): error while running init";
    return nullptr;
}

// A shared session's database holds where its data lives, and nothing else: the import goes there.
const char *CMarlekSource::openServer()
{
    CServerSession session;
    if (!CServerSession::Read(db, &session, &serverError))
        return "::OpenWorkingDirectory(): can't read the session's server";
    if (!session.IsShared())
        return nullptr;
    db.Close();
    onServer = true;
    if (server.Open(session))
        return nullptr;
    serverError = server.ErrorString();
    return "::OpenWorkingDirectory(): can't open the session on its server";
}

// A session made by an older program gets what its tables lack: the left-out sums (none for the
// imports before, which the pages tell), and figure tables of every measure, built whole by this
// import from the item lines.
bool CMarlekSource::createSchema()
{
    if (!CSqlScript::Run(db, QStringLiteral("db_crt.sql")))
        return false;
    if (!hasColumn("SrvLeftOut", "slo_n_sum") &&
        !db.ExecStmt(QStringLiteral("alter table SrvLeftOut add column slo_n_sum real")))
        return false;
    qint64 outdated = -1;
    {
        CSqliteStatement count(db.GetHandle(), CFigureTables::OutdatedSql().toUtf8());
        if (count.step() == SQLITE_ROW)
            outdated = count.columnInt(0);
    }
    return outdated >= 0 && (outdated == 0 || db.ExecStmt(CFigureTables::DropSql())) &&
           db.ExecStmt(CFigureTables::CreateSql());
}

bool CMarlekSource::hasColumn(const char *table, const char *column)
{
    CSqliteStatement info(db.GetHandle(), "select count(*) from pragma_table_info(?1) where name = ?2");
    info.bindText(1, table, -1);
    info.bindText(2, column, -1);
    return info.step() == SQLITE_ROW && info.columnInt(0) > 0;
}

// Reading the schema tells a database from a file that is none; an empty file reads as a new
// database, which a session that has had imports cannot have.
bool CMarlekSource::holdsNoDatabase()
{
    CSqliteStatement tables(db.GetHandle(), "select count(*) from sqlite_master");
    const int code = tables.isValid() ? tables.step() : tables.code();
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        return true;
    return options.expectData && code == SQLITE_ROW && tables.columnInt(0) == 0;
}

void CMarlekSource::CloseWorkingDirectory()
{
    qDebug() << this << "::CloseWorkingDirectory()";
    server.Close();
    onServer = false;
    db.Close();
    CSource::CloseWorkingDirectory();
}

bool CMarlekSource::HasWorkingDirectory()
{
    return CSource::HasWorkingDirectory();
}

bool CMarlekSource::PrepareImport()
{
    CSource::PrepareImport();
    qDebug() << this << "::PrepareImport()";
    SetState(ImportProgress::PreImport);
    loader.Clear();
    if (!HasWorkingDirectory()) {
        qWarning() << this << "::PrepareImport(): no wd";
        return false;
    }
    if (onServer) {
        loader.SetSink(server.Sink());
        if (!server.Prepare()) {
            serverError = server.ErrorString();
            return false;
        }
        SetState(ImportProgress::PreImportDone);
        return true;
    }
    loader.SetSink(rawRows);
    if (!db.ExecStmt(QLatin1String(ImportCache)) || !CSqlScript::Run(db, QStringLiteral("preimp_mq.sql"))) {
        qWarning() << this << "::PrepareImport(): error while running prepare";
        return false;
    }
    SetState(ImportProgress::PreImportDone);
    return true;
}

bool CMarlekSource::FinishImport()
{
    qDebug() << this << "::FinishImport()";
    SetState(ImportProgress::Processing);
    if (!HasWorkingDirectory()) {
        qWarning() << this << "::FinishImport(): no wd";
        return false;
    }
    QList<ImportRecord> files = loader.TakeRecords();
    if (onServer)
        return finishOnServer(files);
    const bool kept = batch.Run(files);
    finished = kept ? files : QList<ImportRecord>();
    SetState(ImportProgress::PostImport);
    if (!CSqlScript::Run(db, QStringLiteral("postimp_mq.sql"))) {
        qWarning() << this << "::FinishImport(): error while post-import";
        return false;
    }
    if (!kept)
        return false;
    SetState(ImportProgress::Done);
    return true;
}

bool CMarlekSource::finishOnServer(QList<ImportRecord> &files)
{
    const bool kept = server.Finish(files);
    serverError = server.ErrorString();
    finished = kept ? files : QList<ImportRecord>();
    SetState(ImportProgress::PostImport);
    if (!kept)
        return false;
    SetState(ImportProgress::Done);
    return true;
}

void CMarlekSource::Cancel()
{
    CSource::Cancel();
    if (onServer)
        server.Cancel();
}

int CMarlekSource::ImportDirectory(const QString &dir)
{
    return loader.ImportDirectory(dir);
}

bool CMarlekSource::ImportFile(const QString &path)
{
    return loader.ImportFile(path);
}

bool CMarlekSource::IsFileValid(const QString &path)
{
    return loader.IsFileValid(path);
}

bool CMarlekSource::generateCalendar(const QDate &start, int days)
{
    return batch.generateCalendar(start, days);
}
