/*
 * Runs an import over one PostgreSQL connection. Open() gets the connection ready, Prepare()
 * begins the transaction and makes the raw table, the caller fills that through Sink(), and
 * Finish() processes the rows and commits; the calls must come in this order. Close() rolls back
 * what wasn't committed, and a failed step leaves the connection open for it. Failures come back
 * as false with the reason in `error`, which serverFailed() leaves alone after a cancel.
 */
#include "import/cpgimport.h"

#include "db/pg/cpgimportlock.h"
#include "db/pg/cpgschema.h"
#include "import/csource.h"
#include "session/cserversession.h"

#include <QDebug>

#include <libpq-fe.h>

namespace
{
// Goes into a quoted SQL literal as it stands, so it must hold no single quote. The server lists
// the connection under this name.
const char ApplicationName[] = "Marlek import";
// The import's temporary tables (a year of a chain's raw rows) and its joins and sorts work in
// memory of this connection's own rather than in the server's small defaults; they take effect
// before the first temporary table.
const char ImportSettings[] = "set temp_buffers = '256MB'; set work_mem = '128MB'; "
                              "set maintenance_work_mem = '256MB'";
} // namespace

// Source and options are kept by reference, so both must outlive this object, and a changed option
// counts from the next time it is read. `db` is declared before the sink and the batch because
// both are built on it.
CPgImport::CPgImport(CSource &source, const CImportOptions &options)
    : source(source), options(options), sink(db), batch(db, source, options)
{
}

CPgImport::~CPgImport()
{
    Close();
}

bool CPgImport::Open(const CServerSession &session)
{
    Close();
    error.clear();
    schema = session.schema;
    server = session.Display();
    if (!CPgSchema::IsValidName(schema))
        return fail(
            tr("The session names \"%1\" as its schema on the server, which is no schema name a session "
               "can have: create the session again.")
                .arg(schema));
    // The rights come before the lock, so a login that may not import never waits for one. The
    // writer role is taken last: the check, the lock and the migration start out under the login
    // itself.
    return connect(session) && checkWriter() && lock() && migrate() &&
           (db.ExecStmt(QStringLiteral("set role %1; set search_path = %2")
                            .arg(db.QuoteIdentifier(CPgSchema(&db, schema).WriterRole()),
                                 db.QuoteIdentifier(schema))) ||
            serverFailed(tr("can't act as the session's writer role")));
}

bool CPgImport::connect(const CServerSession &session)
{
    if (!db.Open(CServerSession::Conninfo(session.primary)))
        return fail(tr("Can't connect to the session's server %1: %2").arg(server, db.LastError()));
    return db.ExecStmt(QStringLiteral("set application_name = '%1'; %2")
                           .arg(QLatin1String(ApplicationName), QLatin1String(ImportSettings))) ||
           serverFailed(tr("can't name the connection"));
}

// The login imports as a member of the writer role, so whoever may import is the server's to say.
bool CPgImport::checkWriter()
{
    const QString writer = CPgSchema(&db, schema).WriterRole();
    QVariantList rows;
    // A role that doesn't exist yields no row, which the coalesce turns into false, so the login
    // is told what to ask for. Indirect membership counts too.
    if (!db.ExecStmt(
            QStringLiteral("select coalesce((select pg_has_role(current_user, oid, 'member') from pg_roles "
                           "where rolname = %1), false), session_user")
                .arg(db.QuoteLiteral(writer)),
            &rows) ||
        rows.size() != 1)
        return serverFailed(tr("can't read the rights of the login"));
    const QVariantList row = rows.first().toList();
    if (row.value(0).toString() == QLatin1String("t"))
        return true;
    // Puts UTF-8 bytes that came as single characters back together, so two of them become one é
    // in the message.
    const QString login = QString::fromUtf8(row.value(1).toString().toLatin1());
    return fail(
        tr("The login %1 may not import into the session's schema %2 on the server %3: ask the server's "
           "administrator to grant it the role %4 (grant %4 to %1).")
            .arg(login, schema, server, writer));
}

// A second importer waits a while for the first, saying so on the progress bar, then names it.
bool CPgImport::lock()
{
    importLock = std::make_unique<CPgImportLock>(&db, schema);
    // The first try passes a wait of 0, so the waiting text appears only when another import holds
    // the lock.
    if (importLock->Acquire(0))
        return true;
    if (importLock->WasBusy()) {
        source.SetStateText(tr("Waiting for another import into this session on the server to finish..."));
        if (importLock->Acquire(options.serverLockWaitMs))
            return true;
    }
    // Asked before the lock's own state, or a cancelled wait would be reported as a busy session.
    if (source.IsCancelled())
        return fail(tr("The import was cancelled while it waited for the other import into this session."));
    if (!importLock->WasBusy())
        return fail(tr("Can't lock the session on the server %1 for the import: %2")
                        .arg(server, importLock->ErrorString()));
    const CPgImportLock::Holder who = importLock->HeldBy();
    QString holder = tr("Another import");
    if (who.seen && !who.user.isEmpty())
        holder = who.address.isEmpty()
                     ? tr("The login %1 (%2)").arg(who.user, who.application)
                     : tr("The login %1 (%2, from %3)").arg(who.user, who.application, who.address);
    const QString since = who.since.isEmpty() ? tr("a moment ago") : who.since;
    return fail(
        tr("%1 is importing into this session on the server since %2: try again when it has finished.")
            .arg(holder, since));
}

// An older program's schema is brought up to date first, under the lock this import holds; a
// newer one is refused before anything is written.
bool CPgImport::migrate()
{
    CPgSchema pg(&db, schema);
    const int version = pg.Version();
    // A negative version means it couldn't be read, 0 that there is no schema. If the current
    // version were 5, a schema at 3 would be migrated and one at 6 refused.
    if (version < 0)
        return serverFailed(tr("can't read the version of the session's schema %1").arg(schema));
    if (version == 0)
        return fail(
            tr("The session's schema %1 does not exist on the server %2: create the session again, or ask "
               "the server's administrator whether it was removed.")
                .arg(schema, server));
    if (version > CPgSchema::CurrentVersion())
        return fail(
            tr("The session's schema %1 on the server is version %2, newer than this program knows (version "
               "%3): update the program to import into it.")
                .arg(schema)
                .arg(version)
                .arg(CPgSchema::CurrentVersion()));
    if (version == CPgSchema::CurrentVersion())
        return true;
    qDebug() << "CPgImport::Open(): migrating schema" << schema << "from version" << version;
    if (pg.Migrate())
        return true;
    return fail(tr("Can't bring the session's schema %1 from version %2 to version %3: %4")
                    .arg(schema)
                    .arg(version)
                    .arg(CPgSchema::CurrentVersion())
                    .arg(pg.ErrorString()));
}

bool CPgImport::Prepare()
{
    sink.Reset();
    // If the table can't be made, the transaction stays open until Close() rolls it back.
    return db.ExecStmt(QStringLiteral("begin; ") + CPgRawSink::CreateSql()) ||
           serverFailed(tr("can't begin the import"));
}

bool CPgImport::Finish(QList<ImportRecord> &files)
{
    // Comes before the analyze so that the planner's statistics cover the last rows as well.
    if (!sink.Flush())
        return serverFailed(sink.ErrorString());
    if (!db.ExecStmt(QStringLiteral("analyze RawMTAs")))
        return serverFailed(tr("can't read the raw rows"));
    // A schema named sales announces on sales_import, so each schema has its own channel.
    const QString channel = schema + QStringLiteral("_import");
    if (!batch.Run(files, channel)) {
        serverFailed(tr("can't process the imported data"));
        return false;
    }
    // A cancel that came first leaves the commit unsent, and the transaction open.
    if (source.IsCancelled() || !db.ExecStmt(QStringLiteral("commit")) ||
        PQtransactionStatus(db.GetHandle()) != PQTRANS_IDLE)
        return serverFailed(tr("can't commit the import"));
    return true;
}

void CPgImport::Close()
{
    if (!db.IsOpen())
        return;
    // A failed transaction isn't idle either and needs the rollback as much as a running one.
    if (PQtransactionStatus(db.GetHandle()) != PQTRANS_IDLE)
        db.ExecStmt(QStringLiteral("rollback"));
    // Released after the rollback, so the next importer doesn't start beside unfinished work, and
    // before the close, since the lock uses this connection.
    importLock.reset();
    db.Close();
}

bool CPgImport::fail(const QString &message)
{
    error = message;
    qWarning() << "CPgImport:" << message;
    return false;
}

// A failure that is the server's: what failed and what it said.
bool CPgImport::serverFailed(const QString &what)
{
    // A cancelled statement fails like any other, but the user asked for it: nothing is logged and
    // `error` stays as it was.
    if (source.IsCancelled())
        return false;
    return fail(tr("The session's server %1 failed the import (%2): %3").arg(server, what, db.LastError()));
}
