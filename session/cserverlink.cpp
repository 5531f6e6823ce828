/*
 * Connects to a session's PostgreSQL server and turns failures into messages that say what to do.
 * Prepare() opens a writing connection, brings the schema up to this program's version and ends in
 * CheckSchema(); Open() with reader set makes a read-only connection. After the login, failures
 * are told apart by the server's error codes; failed logins and lost connections are recognized by
 * the wording of the message. Nothing is kept between calls.
 */
#include "session/cserverlink.h"

#include "base/csettings.h"
#include "db/pg/cpgschema.h"
#include "session/cserversession.h"

#include <QDebug>

#include <libpq-fe.h>

namespace
{
// A server that does not answer must not hold the window longer than this at each connection, and
// one that stops answering in the middle of a statement (its machine or the network gone, with no
// word to the client) is noticed within about a minute.
const char *const ConnectionDefaults[][2] = {{"connect_timeout", "10"},
                                             {"keepalives_idle", "30"},
                                             {"keepalives_interval", "10"},
                                             {"keepalives_count", "3"}};
const char PrivilegeState[] = "42501";
const char NoTableState[] = "42P01";

bool mentions(const QString &message, std::initializer_list<const char *> parts)
{
    for (const char *part : parts)
        if (message.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

// The text as keyword=value pairs (a URI or a service name too), with the defaults above where it
// names none, and the password typed for this one connection.
QString connectionText(const QString &text, const QString &password)
{
    QString conninfo = CPgDB::DisplayConninfo(CServerSession::Conninfo(text));
    // Only missing keywords are added: a text with connect_timeout=3 keeps its 3 and gains the
    // three keepalive settings.
    for (const auto &option : ConnectionDefaults)
        if (!conninfo.contains(QLatin1String(option[0]) + QLatin1Char('=')))
            conninfo +=
                QLatin1Char(' ') + QLatin1String(option[0]) + QLatin1Char('=') + QLatin1String(option[1]);
    // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
    // added for the quotes would be doubled too. So a'b\c becomes a\'b\\c.
    if (!password.isEmpty())
        conninfo += QStringLiteral(" password='") +
                    QString(password)
                        .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                        .replace(QLatin1Char('\''), QStringLiteral("\\'")) +
                    QLatin1Char('\'');
    return conninfo;
}

QString loginOf(CPgDB &db)
{
    return db.IsOpen() ? QString::fromUtf8(PQuser(db.GetHandle())) : QString();
}
} // namespace

bool CServerLink::Open(CPgDB *db, const QString &text, const QString &password, const QString &schema,
                       bool reader, int timeCapMs, QString *error)
{
    CPgDB::ReadOnly mode;
    mode.on = reader;
    mode.searchPath = schema;
    if (reader) {
        // The smaller limit wins, and 0 means none on either side. With a setting of 30 s, a cap
        // of 5000 gives 5000 ms and a cap of 60000 leaves 30000; with a setting of 0, the cap of
        // 5000 applies.
        mode.statementTimeoutMs = CSettings::stmtTimeLimit() * 1000;
        if (timeCapMs > 0 && (mode.statementTimeoutMs <= 0 || timeCapMs < mode.statementTimeoutMs))
            mode.statementTimeoutMs = timeCapMs;
    }
    // On failure the message names the server from text and not from what connectionText()
    // returned, since that holds the typed password.
    if (db->Open(connectionText(text, password), mode))
        return true;
    *error = connectFailure(CPgDB::DisplayConninfo(CServerSession::Conninfo(text)), db->LastError());
    return false;
}

// The first match wins, so the order counts. A refusal that mentions pg_hba.conf can also name the
// database and SSL, and would get the wrong advice if those tests came first. Whatever matches
// nothing is reported as a server that does not answer.
QString CServerLink::connectFailure(const QString &server, const QString &message)
{
    if (PasswordNeeded(message))
        return QStringLiteral("the server %1 asks for a password (%2): keep it in the password file "
                              "(~/.pgpass) or a service file, or type it when the window asks")
            .arg(server, message);
    if (mentions(message, {"authentication failed", "role \"", "pg_hba.conf"}))
        return QStringLiteral("the server %1 refused the login (%2): check the user name and its password "
                              "in the password file (~/.pgpass) or the service file, or ask the server's "
                              "administrator for a login")
            .arg(server, message);
    if (mentions(message, {"database \""}))
        return QStringLiteral("the server %1 has no such database (%2): check dbname in the connection text")
            .arg(server, message);
    if (mentions(message, {"ssl", "certificate"}))
        return QStringLiteral("the secure connection to %1 failed (%2): check sslmode and the certificates "
                              "(sslrootcert), or ask the server's administrator")
            .arg(server, message);
    return QStringLiteral("the server %1 does not answer (%2): check that it runs and that the network "
                          "reaches it, or ask its administrator")
        .arg(server, message);
}

// True only when the schema has exactly the version this program knows. An older one is refused as
// well, because nothing is migrated here; that is left to Prepare().
bool CServerLink::CheckSchema(CPgDB *db, const QString &schema, QString *error)
{
    QVariantList rows;
    if (!db->ExecStmt(
            QStringLiteral("select version from %1.schema_version").arg(db->QuoteIdentifier(schema)),
            &rows) ||
        rows.size() != 1) {
        // Read before anything else runs on the connection: a missing right, a missing schema or
        // table, and other failures each need different advice.
        const QByteArray code = db->LastErrorCode();
        if (code == PrivilegeState)
            *error = noReader(*db, schema);
        else if (code == NoTableState || code == "3F000")
            *error = QStringLiteral("the server has no schema %1 for this session: it was removed, or the "
                                    "session names another database; make it again with marlek-cli create "
                                    "--server, or ask the server's administrator")
                         .arg(schema);
        else
            *error = QStringLiteral("can't read the session's schema %1: %2").arg(schema, db->LastError());
        return false;
    }
    const int version = rows.first().toInt();
    if (version > CPgSchema::CurrentVersion())
        *error = QStringLiteral("the session's schema %1 is version %2, newer than this program knows (%3): "
                                "update the program")
                     .arg(schema)
                     .arg(version)
                     .arg(CPgSchema::CurrentVersion());
    else if (version < CPgSchema::CurrentVersion())
        *error = QStringLiteral("the session's schema %1 is version %2, older than this program reads (%3): "
                                "create the session once more with a login that may bring it up to date "
                                "(marlek-cli create --server), or ask the server's administrator")
                     .arg(schema)
                     .arg(version)
                     .arg(CPgSchema::CurrentVersion());
    else
        return true;
    return false;
}

// What the administrator runs so that this login reads the session as the managers do.
QString CServerLink::noReader(CPgDB &connection, const QString &schema)
{
    // Needs no connection, as it only supplies the name of the reader role.
    const CPgSchema roles(nullptr, schema);
    const QString login = connection.QuoteIdentifier(loginOf(connection));
    // The numbers follow the order of the arg() calls and not of the text: the first call fills %1
    // and %2, the next ones %3 and %4. With a limit of 30 the last setting reads '30s'.
    return QStringLiteral(
               "the login %2 may not read the session's schema %4: ask the server's administrator "
               "to run: GRANT %1 TO %2; ALTER ROLE %2 SET default_transaction_read_only = on; ALTER "
               "ROLE %2 SET statement_timeout = '%3s'")
        .arg(connection.QuoteIdentifier(roles.ReaderRole()), login)
        .arg(CSettings::stmtTimeLimit())
        .arg(schema);
}

// Makes the schema or brings it up to date, then checks that this login can read it. *made is set
// before that check, so it can be true although the result is false.
bool CServerLink::Prepare(const CServerSession &session, const QString &password, bool *made, QString *error)
{
    *made = false;
    CPgDB db;
    // Opened as a writer with no schema to search, since the schema may not exist yet and
    // Migrate() has to write.
    if (!Open(&db, session.primary, password, QString(), false, 0, error))
        return false;
    CPgSchema schema(&db, session.schema);
    const int version = schema.Version();
    // Negative means the version could not be read; 0 means there is no schema yet, which
    // Migrate() below then makes.
    if (version < 0) {
        *error = db.LastErrorCode() == PrivilegeState
                     ? noReader(db, session.schema)
                     : QStringLiteral("can't read the schemas of the server: ") + db.LastError();
        return false;
    }
    // Refused before Migrate() is reached, so an older program never alters a newer schema.
    if (version > CPgSchema::CurrentVersion()) {
        *error =
            QStringLiteral("the schema %1 on the server is version %2, newer than this program knows (%3): "
                           "update the program")
                .arg(session.schema)
                .arg(version)
                .arg(CPgSchema::CurrentVersion());
        return false;
    }
    if (version < CPgSchema::CurrentVersion() && !schema.Migrate()) {
        // Only a missing right gets the long advice for the administrator; other failures pass on
        // the schema's own message.
        if (db.LastErrorCode() != PrivilegeState) {
            *error = schema.ErrorString();
            return false;
        }
        const QString login = db.QuoteIdentifier(loginOf(db));
        *error =
            QStringLiteral("the login %1 may not make the schema %2 and its roles on the server (%3): ask "
                           "the server's administrator to run marlek-cli create --server with a login "
                           "that may (a superuser, or one with CREATEROLE and CREATE on the database), "
                           "or to give yours that right: ALTER ROLE %1 CREATEROLE; GRANT CREATE ON "
                           "DATABASE %4 TO %1")
                .arg(login, session.schema, schema.ErrorString(),
                     db.QuoteIdentifier(QString::fromUtf8(PQdb(db.GetHandle()))));
        return false;
    }
    *made = version == 0;
    // Runs even when nothing had to be migrated, because it does the very read a session starts
    // from and explains a refusal.
    return CheckSchema(&db, session.schema, error);
}

// Matches a login for which no password was found. A wrong password is worded differently and ends
// in the "refused the login" message of connectFailure().
bool CServerLink::PasswordNeeded(const QString &message)
{
    return message.contains(QLatin1String("no password supplied"));
}

bool CServerLink::ConnectionLost(CPgDB &db)
{
    // IsOpen() comes first, so the handle is only asked while there is a connection. The last
    // message is searched too, for a loss that the status does not show.
    return !db.IsOpen() || PQstatus(db.GetHandle()) == CONNECTION_BAD || ConnectionLost(db.LastError());
}

// For callers that have only the text. "terminating connection" is what the server sends when it
// ends a session itself, as on a shutdown.
bool CServerLink::ConnectionLost(const QString &message)
{
    return mentions(message, {"server closed the connection", "no connection to the server",
                              "could not receive data from server", "could not send data to server",
                              "terminating connection", "connection to server was lost",
                              "SSL connection has been closed", "SSL SYSCALL error"});
}
