#ifndef CSERVERLINK_H
#define CSERVERLINK_H

#include "db/pg/cpgdb.h"

#include <QString>

class CServerSession;

// The connections of a shared session to its servers, and what their failures mean to the user.
// A password the user typed is put into the connection text of that one connection and is never
// stored or logged (CPgDB logs the text without it).
class CServerLink
{
public:
    // A connection of the user's login to the server the text names (a connection string, a URI
    // or a service name), with the session's schema as its search path: read-only with the
    // statement time of the "stmtTimeLimit" setting (capped by timeCapMs when positive) for a
    // reader, else a plain one. False with *error: what happened and what to do.
    static bool Open(CPgDB *db, const QString &text, const QString &password, const QString &schema,
                     bool reader, int timeCapMs, QString *error);
    // The schema can be read at a version this program knows: false with *error otherwise.
    static bool CheckSchema(CPgDB *db, const QString &schema, QString *error);
    // For a new session on the server: makes the schema when it is missing (or older), attaches to
    // it when it is current; refuses a newer one, and a login that may not do what is needed.
    // *made tells whether the schema was made here.
    static bool Prepare(const CServerSession &session, const QString &password, bool *made, QString *error);

    // The failure to connect asked for a password that was not given.
    static bool PasswordNeeded(const QString &message);
    // A failure of a statement because the connection to the server is gone.
    static bool ConnectionLost(CPgDB &db);
    static bool ConnectionLost(const QString &message);

private:
    static QString connectFailure(const QString &server, const QString &message);
    static QString noReader(CPgDB &db, const QString &schema);
};

#endif
