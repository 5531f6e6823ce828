// A session shared on a server: its creation, the connections of an open one, the imports of
// other managers and a read server's lag.
#include "session/cyvcache.h"

#include "base/sessionfiles.h"
#include "db/pg/cpgschema.h"
#include "session/cpgconnectionpool.h"
#include "session/cserverlink.h"
#include "session/cserverwatch.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>

namespace
{
// The workers of a session whose statements run on a server: more only queue at the server behind
// the other managers' statements (eight managers with four each read a 100-store chain's pages as
// fast as one alone, and faster than with fifteen each), and each one is a server connection that
// counts against the server's max_connections.
const int ServerWorkers = 4;
} // namespace

bool CYvCache::CreateSharedWorkingDirectory(const QString &path, const QString &key, const QString &name,
                                            const CServerSession &description, QString *error)
{
    qDebug() << this << "::CreateSharedWorkingDirectory(" << path << "," << description.Display() << ","
             << description.schema << ")";
    const QString password = serverPassword;
    serverPassword.clear();
    passwordNeeded = false;
    for (const QString &text : QStringList(description.primary) + description.readers) {
        *error = CServerSession::CheckConninfo(text);
        if (!error->isEmpty())
            return false;
    }
    if (!CPgSchema::IsValidName(description.schema)) {
        *error = QStringLiteral("\"%1\" is no schema name for a session: use lower-case letters, digits and "
                                "underscores, at most 48, starting with a letter")
                     .arg(description.schema);
        return false;
    }
    bool made = false;
    if (!CServerLink::Prepare(description, password, &made, error)) {
        passwordNeeded = CServerLink::PasswordNeeded(*error);
        return false;
    }
    qDebug() << this << "::CreateSharedWorkingDirectory(): schema" << description.schema
             << (made ? "made" : "attached");
    QMap<int, QVariant> fields = DefaultInfo();
    fields.insert(InfoName, name);
    fields.insert(InfoServer, description.Display());
    fields.insert(InfoShared, 1);
    if (!createFolder(path, fields)) {
        *error = QStringLiteral("can't make the session folder %1").arg(path);
        return false;
    }
    CSqliteDB db;
    if (!db.Open(path + SessionFiles::Cache, key, false, false) || !description.Write(db, error)) {
        if (error->isEmpty())
            *error = QStringLiteral("can't write %1").arg(path + SessionFiles::Cache);
        db.Close();
        RemoveWorkingDirectory(path);
        return false;
    }
    return true;
}

// Where a shared session opens: the pages' statements from here on run on the server.
bool CYvCache::openServer()
{
    qDebug() << this << "::openServer(" << server.Display() << "," << server.schema << ")";
    readsPrimary = false;
    bool opened = false;
    for (const QString &text : server.readers) {
        opened = openReader(text);
        if (opened)
            break;
        qWarning() << this << "::openServer(): read server"
                   << CPgDB::DisplayConninfo(CServerSession::Conninfo(text))
                   << "does not answer, the next is tried -" << openError;
    }
    if (!opened) {
        if (!server.readers.isEmpty())
            qWarning() << this << "::openServer(): no read server answers, the pages read from the primary";
        readsPrimary = true;
        if (!openReader(server.primary))
            return false;
    }
    syncDb = &serverDb;
    SetDialect(CSqlDialect::PostgreSQL);
    const QString text = readerText;
    const QString password = serverPassword;
    const QString schema = server.schema;
    const int timeCap = stmtTimeCapMs;
    readerPool =
        std::make_shared<CPgConnectionPool>([text, password, schema, timeCap](CPgDB *db, QString *error) {
            return CServerLink::Open(db, text, password, schema, true, timeCap, error);
        });
    const std::shared_ptr<CPgConnectionPool> pool = readerPool;
    solver.OpenConnections([pool](QString *error) { return pool->Take(error); }, ServerWorkers);
    connect(&solver, &CSqliteSolver::stmtFailed, this, [this](const QVariant &, const QString &message) {
        if (CServerLink::ConnectionLost(message))
            serverLost(message);
    });
    watch.reset(new CServerWatch);
    QString watchError;
    if (watch->Start(server, serverPassword, &watchError)) {
        connect(watch.get(), &CServerWatch::Imported, this, &CYvCache::serverImported);
        connect(watch.get(), &CServerWatch::Lost, this, &CYvCache::serverLost);
    } else {
        qWarning() << this << "::openServer(): other managers' imports will show at the next open -"
                   << watchError;
        watch.reset();
    }
    QMetaObject::invokeMethod(this, &CYvCache::checkLag, Qt::QueuedConnection);
    return true;
}

bool CYvCache::openReader(const QString &text)
{
    readerText = text;
    if (CServerLink::Open(&serverDb, text, serverPassword, server.schema, true, stmtTimeCapMs, &openError) &&
        CServerLink::CheckSchema(&serverDb, server.schema, &openError))
        return true;
    passwordNeeded = CServerLink::PasswordNeeded(openError);
    serverDb.Close();
    return false;
}

void CYvCache::closeServer()
{
    lagTimer.stop();
    watch.reset();
    if (readerPool)
        readerPool->Close();
    readerPool.reset();
    serverDb.Close();
    syncDb = &localDb;
    SetDialect(CSqlDialect::SQLite);
    disconnect(&solver, &CSqliteSolver::stmtFailed, this, nullptr);
}

// A read server replays the primary's changes a moment later, or stops replaying: while its newest
// import is older than the primary's, every page says whose figures it shows.
void CYvCache::checkLag()
{
    if (!IsShared() || !watch || readsPrimary) {
        lagTimer.stop();
        return;
    }
    const qint64 primaryImport = watch->LastImport();
    const qint64 readerImport = lastImport();
    const bool lagging = primaryImport >= 0 && readerImport < primaryImport;
    const bool wasLagging = !serverNote.isEmpty();
    if (lagging) {
        setServerNote(tr("figures up to the import of %1").arg(readerImportTime()));
        lagTimer.start();
        return;
    }
    lagTimer.stop();
    setServerNote(QString());
    // The read server has caught up: the pages read again what they kept.
    if (wasLagging)
        ImportFinished();
}

QString CYvCache::readerImportTime()
{
    QVariantList rows;
    syncDb->ExecStmt(QStringLiteral("select max(srvimp_dt_stop) from SrvImport"), &rows);
    const QDateTime time = QDateTime::fromString(
        rows.value(0).toString().replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODate);
    return time.isValid() ? QLocale().toString(time, QStringLiteral("d MMM yyyy, HH:mm")) : tr("none yet");
}

void CYvCache::serverImported()
{
    qDebug() << this << "::serverImported(): another manager has imported into the session";
    checkLag();
    ImportFinished();
}

void CYvCache::serverLost(const QString &message)
{
    if (!serverState.isEmpty())
        return;
    qWarning() << this << "::serverLost(" << server.Display() << "):" << message;
    serverState = tr("The server %1 stopped answering (%2). The pages show what they read before; check the "
                     "network or ask the server's administrator, then launch the session again.")
                      .arg(server.Display(), message.simplified());
    emit ServerStateChanged(serverState);
}

void CYvCache::setServerNote(const QString &note)
{
    if (note == serverNote)
        return;
    serverNote = note;
    emit ServerNoteChanged();
}
