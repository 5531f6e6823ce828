#ifndef CPGSCHEMA_H
#define CPGSCHEMA_H

#include <QString>

class CPgDB;

// The analytic tables of one session in a schema of its own on a PostgreSQL server, with the
// session's two group roles: "<schema>_writer" owns the schema and its tables (the importers are
// its members), "<schema>_reader" may only use the schema and select from its tables (the report
// readers are its members). The tables carry the names and columns of the SQLite schema; the
// schema's version is the one row of its table schema_version, and Migrate() brings a schema made
// by an older program to the current version step by step, in one transaction, under the lock
// the importers take (CPgImportLock). Runs on the connection of a role that may make schemas and
// roles (a superuser, or one with CREATEROLE and CREATE on the database).
class CPgSchema
{
public:
    CPgSchema(CPgDB *db, const QString &schema);

    static int CurrentVersion();
    // Lower-case letters, digits and underscores, starting with a letter or an underscore, at most
    // 48 characters (the role names add to it).
    static bool IsValidName(const QString &schema);

    QString Name() const { return schema; }
    QString WriterRole() const { return schema + QStringLiteral("_writer"); }
    QString ReaderRole() const { return schema + QStringLiteral("_reader"); }

    // Makes the schema and its roles when missing and applies the steps up to `version`. Refuses a
    // schema newer than this program knows.
    bool Migrate(int version = CurrentVersion());
    // The schema's version, 0 when there is no such schema, -1 when it can't be read.
    int Version();
    // Makes an existing login role a reader of the session: its connections then read only and
    // give up a statement after statementTimeoutMs (0: no limit).
    bool GrantReader(const QString &login, int statementTimeoutMs);
    bool GrantWriter(const QString &login);

    QString ErrorString() const { return error; }

private:
    bool ensureSchema();
    bool ensureRole(const QString &role);
    bool applySteps(int from, int to);
    bool run(const QString &statements);
    bool abandon(const QString &message);

    CPgDB *db;
    QString schema;
    QString error;
};

#endif
