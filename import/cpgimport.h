#ifndef CPGIMPORT_H
#define CPGIMPORT_H

#include "db/pg/cpgdb.h"
#include "import/cimportoptions.h"
#include "import/cpgimportbatch.h"
#include "import/cpgrawsink.h"
#include "import/importrecord.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

class CPgImportLock;
class CServerSession;
class CSource;

// An import into a shared session's schema on its server, for the import source: the connection
// as the user's own login, acting as the schema's writer role (so the tables stay the writer's),
// the importers' lock held for the whole import (a second importer waits a while, then is told
// who imports), the schema migrated first when an older program made it, and one transaction
// from the first raw row to the announced import, so that a cancel or a failure keeps nothing.
class CPgImport
{
    Q_DECLARE_TR_FUNCTIONS(CPgImport)

public:
    CPgImport(CSource &source, const CImportOptions &options);
    ~CPgImport();
    CPgImport(const CPgImport &) = delete;
    CPgImport &operator=(const CPgImport &) = delete;

    bool Open(const CServerSession &session);
    // Begins the import's transaction with an empty raw table.
    bool Prepare();
    CRawRowSink &Sink() { return sink; }
    // Processes the raw rows and commits; false (and nothing kept) on a failure or a cancel.
    bool Finish(QList<ImportRecord> &files);
    void Close();
    bool IsOpen() const { return db.IsOpen(); }
    // May be called from another thread: stops the statement running on the server.
    void Cancel() { db.Cancel(); }

    // Why the last call failed, for the user (empty after a cancel, which needs no reason).
    QString ErrorString() const { return error; }
    QList<QPair<QDate, qint64>> FarDated() const { return batch.FarDated(); }

private:
    bool connect(const CServerSession &session);
    bool checkWriter();
    bool lock();
    bool migrate();
    bool fail(const QString &message);
    bool serverFailed(const QString &what);

    CSource &source;
    const CImportOptions &options;
    CPgDB db;
    CPgRawSink sink;
    CPgImportBatch batch;
    std::unique_ptr<CPgImportLock> importLock;
    QString schema;
    QString server;
    QString error;
};

#endif
