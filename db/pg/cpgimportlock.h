#ifndef CPGIMPORTLOCK_H
#define CPGIMPORTLOCK_H

#include <QString>

class CPgDB;

// The lock that lets one importer at a time write a session's schema: a session-level advisory
// lock of the server, keyed by the schema's name, held by the importer's connection until
// Release(), the object's end or the connection's end (a crashed importer frees it). Schema
// migrations take the same key for their transaction.
class CPgImportLock
{
public:
    CPgImportLock(CPgDB *db, const QString &schema);
    ~CPgImportLock();
    CPgImportLock(const CPgImportLock &) = delete;
    CPgImportLock &operator=(const CPgImportLock &) = delete;

    // The same 64-bit key for a schema in every program: the first bytes of its name's SHA-256.
    static qint64 KeyFor(const QString &schema);

    // Takes the lock, waiting up to waitMs for an importer that holds it. When it stays held,
    // false, and ErrorString() names who holds it (as far as the server shows it to this role).
    bool Acquire(int waitMs);
    void Release();
    bool IsHeld() const { return held; }
    QString ErrorString() const { return error; }
    // The last Acquire() failed because another connection holds the lock.
    bool WasBusy() const { return busy; }

    // Who holds the lock, as far as the server shows it to this role (empty texts where it does
    // not): its user, program and address, and since when its transaction (or, between
    // transactions, its connection) runs; seen false when no holder was found.
    struct Holder {
        bool seen = false;
        QString pid, application, user, address, since;
    };
    Holder HeldBy();

private:
    QString holder();

    CPgDB *db;
    QString schema;
    qint64 key;
    bool held = false;
    bool busy = false;
    QString error;
};

#endif
