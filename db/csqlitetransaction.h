#ifndef CSQLITETRANSACTION_H
#define CSQLITETRANSACTION_H

#include <QString>

struct sqlite3;

// A transaction that is rolled back when it goes out of scope unless its commit succeeded.
// Begun while the connection is already inside a transaction it is a savepoint of that one:
// its commit then keeps the work for the outer transaction to commit or roll back.
class CSqliteTransaction
{
public:
    explicit CSqliteTransaction(sqlite3 *db);
    ~CSqliteTransaction();
    CSqliteTransaction(const CSqliteTransaction &) = delete;
    CSqliteTransaction &operator=(const CSqliteTransaction &) = delete;

    [[nodiscard]] bool begin();
    [[nodiscard]] bool commit();
    // Undoes the work; false (with code() and errorMessage()) when the library refused.
    bool rollback();
    bool isActive() const { return active; }

    int code() const { return lastCode; }
    QString errorMessage() const { return message; }

private:
    bool exec(const char *sql);

    sqlite3 *db;
    bool active = false;
    bool nested = false;
    int lastCode = 0;
    QString message;
};

#endif
