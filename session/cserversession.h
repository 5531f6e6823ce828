#ifndef CSERVERSESSION_H
#define CSERVERSESSION_H

#include <QString>
#include <QStringList>

class CSqliteDB;

// Where a shared session's data lives: a schema on a PostgreSQL server, read through its primary
// or its read servers (hot standbys). A shared session's working folder is an ordinary one; its
// encrypted cache.dat holds this description in the table SrvServer and no data, so the key, the
// probe, removing and renaming work as for any session. No password is kept: libpq finds it in
// the user's password file or service file, or asks.
class CServerSession
{
public:
    // A libpq connection string ("host=... dbname=... sslmode=verify-full"), a postgresql:// URI
    // or a bare service name (taken as "service=NAME").
    QString primary;
    // Read servers the pages may read from; imports always write to the primary.
    QStringList readers;
    QString schema;

    bool IsShared() const { return !primary.isEmpty(); }

    // What is wrong with a connection text, for the user; empty when it can be used. Refuses a
    // text libpq cannot read, a password in it (it would be written to the session) and an
    // unknown sslmode.
    static QString CheckConninfo(const QString &text);
    // The connection string the text names: a bare service name becomes "service=NAME".
    static QString Conninfo(const QString &text);
    // The schema name a session of that name gets by default: lower-case letters, digits and
    // underscores, starting with a letter, at most 48 characters.
    static QString SchemaFor(const QString &sessionName);

    // The description an open cache.dat holds: false with *error when it cannot be read; a local
    // session gives true and a description that is not shared.
    static bool Read(CSqliteDB &db, CServerSession *session, QString *error);
    // Writes the description into an empty cache.dat (one transaction).
    bool Write(CSqliteDB &db, QString *error) const;
    // For the session list and log lines: "host:port/dbname" of the primary (or its service),
    // never the password.
    QString Display() const;
};

#endif
