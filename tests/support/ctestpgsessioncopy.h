#ifndef CTESTPGSESSIONCOPY_H
#define CTESTPGSESSIONCOPY_H

#include <QString>

class CPgDB;
class CSqliteDB;

// A session's data on the server, as the server import would leave it: a fresh schema made by
// CPgSchema::Migrate, and every row of each of its tables copied from the SQLite session database
// through COPY, values as SQLite holds them (reals to the last bit, NULLs as NULLs, empty texts as
// empty texts). For suites that compare what the pages read on either engine.
class CTestPgSessionCopy
{
public:
    // from: a connection opened for writing (a reading one bounds the time of each statement,
    // which a whole table's copy outlasts); admin: a connection that may make schemas and roles.
    CTestPgSessionCopy(CSqliteDB *from, CPgDB *admin);

    bool Copy(const QString &schema);
    // The rows copied in all.
    qint64 Rows() const { return rows; }
    QString ErrorString() const { return error; }

private:
    struct Column {
        QString name;
        QString type;
    };
    bool copyTable(const QString &schema, const QString &table);
    bool fail(const QString &message);

    CSqliteDB *from;
    CPgDB *admin;
    qint64 rows = 0;
    QString error;
};

#endif
