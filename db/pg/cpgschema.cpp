/*
 * Creates and upgrades a session's schema on the server and grants logins its reader or writer
 * role. Migrate() does its work in one transaction: it takes the lock the importers use, has
 * ensureSchema() make the roles, the schema and the version row, reads the version and has
 * applySteps() run what is missing. Statements go through run(), which keeps the server's message
 * in error, or straight to the connection when rows are wanted. A failure in Migrate() ends in
 * abandon(), which rolls everything back.
 */
#include "db/pg/cpgschema.h"

#include "db/pg/cpgdb.h"
#include "db/pg/cpgimportlock.h"
#include "db/pg/pgschemasteps.h"

#include <QRegularExpression>

#include <libpq-fe.h>

namespace
{
// How long a migration waits for an import of the session to end.
const int LockWaitMs = 30000;
} // namespace

CPgSchema::CPgSchema(CPgDB *db, const QString &schema) : db(db), schema(schema) {}

int CPgSchema::CurrentVersion()
{
    // Each step raises the version by one, so adding a step to the list raises this number too.
    return pgSchemaSteps().size();
}

bool CPgSchema::IsValidName(const QString &schema)
{
    // The longest name, 48 characters, makes a role name of 55 with "_writer", within the server's
    // usual limit of 63 bytes. Schema names starting with pg_ are reserved by the server.
    static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,47}$"));
    return pattern.match(schema).hasMatch() && !schema.startsWith(QStringLiteral("pg_"));
}

bool CPgSchema::Migrate(int version)
{
    error.clear();
    if (!IsValidName(schema))
        return abandon(QStringLiteral("\"%1\" is no session schema name: use lower-case letters, digits and "
                                      "underscores, at most 48, not starting with a digit or pg_")
                           .arg(schema));
    if (version < 1 || version > CurrentVersion())
        return abandon(QStringLiteral("this program knows schema versions 1 to %1, not %2")
                           .arg(CurrentVersion())
                           .arg(version));
    // The lock comes before the version is read, so that two migrations can't both see the same
    // version and apply the same step. It belongs to the transaction: commit or rollback frees it.
    if (!run(QStringLiteral("begin; set local lock_timeout = %1; select pg_advisory_xact_lock(%2)")
                 .arg(LockWaitMs)
                 .arg(CPgImportLock::KeyFor(schema))))
        return abandon(
            db->LastErrorCode() == "55P03"
                ? QStringLiteral("an import or a migration of schema %1 is running: try again once it "
                                 "has finished")
                      .arg(schema)
                : error);
    if (!ensureSchema())
        return abandon(error);
    QVariantList rows;
    if (!db->ExecStmt(
            QStringLiteral("select version from %1.schema_version").arg(db->QuoteIdentifier(schema)),
            &rows) ||
        rows.size() != 1)
        return abandon(
            QStringLiteral("can't read the version of schema %1: %2").arg(schema, db->LastError()));
    const int current = rows.first().toInt();
    if (current > CurrentVersion())
        return abandon(
            QStringLiteral("schema %1 is version %2, newer than this program knows (%3): update the "
                           "program")
                .arg(schema)
                .arg(current)
                .arg(CurrentVersion()));
    // A schema already at or above the requested version runs no step and is never taken back; the
    // commit still keeps what ensureSchema() did.
    if (current < version && !applySteps(current, version))
        return abandon(error);
    return run(QStringLiteral("commit")) || abandon(error);
}

int CPgSchema::Version()
{
    QVariantList rows;
    const QString table = db->QuoteIdentifier(schema) + QStringLiteral(".schema_version");
    // to_regclass() gives null for a missing table, where selecting from it would be an error. It
    // parses its text as a name, hence the identifier quotes inside the literal.
    if (!db->ExecStmt(QStringLiteral("select to_regclass(%1) is not null").arg(db->QuoteLiteral(table)),
                      &rows) ||
        rows.size() != 1)
        return -1;
    if (rows.first().toString() != QLatin1String("t"))
        return 0;
    if (!db->ExecStmt(QStringLiteral("select version from ") + table, &rows) || rows.size() != 1)
        return -1;
    return rows.first().toInt();
}

bool CPgSchema::GrantReader(const QString &login, int statementTimeoutMs)
{
    const QString role = db->QuoteIdentifier(login);
    // The role's settings apply from its next connection on; sessions already open keep theirs. A
    // negative timeout becomes 0, no limit.
    return run(QStringLiteral("grant %1 to %2; alter role %2 set default_transaction_read_only = on; "
                              "alter role %2 set statement_timeout = %3")
                   .arg(db->QuoteIdentifier(ReaderRole()), role)
                   .arg(qMax(0, statementTimeoutMs)));
}

bool CPgSchema::GrantWriter(const QString &login)
{
    return run(
        QStringLiteral("grant %1 to %2").arg(db->QuoteIdentifier(WriterRole()), db->QuoteIdentifier(login)));
}

// The schema owned by the writer, usable by the reader, whose tables the writer makes from now on
// are the reader's to select from, and its version row. What exists already is not made again, so
// that a member of the writer role (an importer) may migrate its session's schema.
bool CPgSchema::ensureSchema()
{
    const QString name = db->QuoteIdentifier(schema);
    const QString writer = db->QuoteIdentifier(WriterRole());
    const QString reader = db->QuoteIdentifier(ReaderRole());
    QVariantList rows;
    if (!ensureRole(WriterRole()) || !ensureRole(ReaderRole()) ||
        !db->ExecStmt(
            QStringLiteral("select pg_has_role(current_user, %1, 'member'), to_regnamespace(%2) is null")
                .arg(db->QuoteLiteral(WriterRole()), db->QuoteLiteral(name)),
            &rows) ||
        rows.size() != 1) {
        error = db->LastError();
        return false;
    }
    const QVariantList state = rows.first().toList();
    // Making a schema for the writer and switching to its role both need membership in it, so the
    // current user joins first unless it is a member already.
    const QString join = state.value(0).toString() == QLatin1String("t")
                             ? QString()
                             : QStringLiteral("grant %1 to current_user; ");
    const QString create = state.value(1).toString() == QLatin1String("t")
                               ? QStringLiteral("create schema %2 authorization %1; ")
                               : QString();
    // The version table is made as the writer, so that the writer owns it. Its row starts at 0, so
    // a new schema gets the steps from the first one on; an existing row is left alone, which
    // keeps it the only one. The last grant also covers tables older than the default privileges.
    return run(
        (join + create +
         QStringLiteral("grant usage on schema %2 to %3; set local role %1; "
                        "alter default privileges for role %1 in schema %2 grant select on tables to %3; "
                        "create table if not exists %2.schema_version (version integer not null); "
                        "insert into %2.schema_version select 0 "
                        "where not exists (select 1 from %2.schema_version); "
                        "grant select on all tables in schema %2 to %3; reset role"))
            .arg(writer, name, reader));
}

bool CPgSchema::ensureRole(const QString &role)
{
    QVariantList rows;
    // Looked up first because "create role" has no "if not exists", and an importer may lack the
    // right to make roles.
    if (!db->ExecStmt(QStringLiteral("select 1 from pg_roles where rolname = ") + db->QuoteLiteral(role),
                      &rows)) {
        error = db->LastError();
        return false;
    }
    return !rows.isEmpty() || run(QStringLiteral("create role %1 nologin").arg(db->QuoteIdentifier(role)));
}

bool CPgSchema::applySteps(int from, int to)
{
    const QString name = db->QuoteIdentifier(schema);
    // From version 2 to 4, steps 2 and 3 run and record versions 3 and 4. Each step resets the
    // role and search path it set, so the next starts from the connection's own.
    for (int step = from; step < to; ++step)
        if (!run(QStringLiteral("set local role %1; set local search_path = %2; %3; "
                                "update %2.schema_version set version = %4; reset role; reset search_path")
                     .arg(db->QuoteIdentifier(WriterRole()), name, pgSchemaSteps().at(step))
                     .arg(step + 1))) {
            error = QStringLiteral("can't bring schema %1 to version %2: %3")
                        .arg(schema)
                        .arg(step + 1)
                        .arg(error);
            return false;
        }
    return true;
}

bool CPgSchema::run(const QString &statements)
{
    if (db->ExecStmt(statements))
        return true;
    error = db->LastError();
    return false;
}

// Rolls back what the migration did so far and keeps the reason.
bool CPgSchema::abandon(const QString &message)
{
    error = message;
    // A refused name or version gets here before "begin", with nothing to roll back.
    if (db->IsOpen() && PQtransactionStatus(db->GetHandle()) != PQTRANS_IDLE)
        db->ExecStmt(QStringLiteral("rollback"));
    return false;
}
