#include "session/csessionsummary.h"

#include "base/sessionfiles.h"
#include "db/csqlitedb.h"
#include "db/pg/cpgdb.h"
#include "session/cserversession.h"
#include "session/cyvcache.h"

#include <QDebug>

namespace
{
// One row: first day, last day, receipts, stores, end of the last import (local time, as the
// import statistics keep it). The dates are indexed; the counts are plain table counts.
const char kStatement[] = "select (select min(doc_dt_date) from Documents), (select max(doc_dt_date) from "
                          "Documents), (select count(*) from Documents), (select count(*) from Stores), "
                          "(select max(srvimp_dt_stop) from SrvImport)";

const int kFields[] = {CYvCache::InfoFirstDay, CYvCache::InfoLastDay, CYvCache::InfoReceipts,
                       CYvCache::InfoStores, CYvCache::InfoLastImport};

// A shared session's figures are read from its schema on the server.
bool readFromServer(const CServerSession &session, QVariantList *rows)
{
    CPgDB server;
    CPgDB::ReadOnly readOnly;
    readOnly.on = true;
    return server.Open(CServerSession::Conninfo(session.primary), readOnly) &&
           server.ExecStmt(QStringLiteral("set search_path = ") + server.QuoteIdentifier(session.schema)) &&
           server.ExecStmt(QString::fromLatin1(kStatement), rows);
}
} // namespace

bool CSessionSummary::update(const QString &workdir, const QString &key, QMap<int, QVariant> *info)
{
    CSqliteDB db;
    QVariantList rows;
    CServerSession server;
    QString error;
    const bool opened =
        db.Open(workdir + SessionFiles::Cache, key, true, false) && CServerSession::Read(db, &server, &error);
    if (!opened ||
        !(server.IsShared() ? readFromServer(server, &rows)
                            : db.ExecStmt(QString::fromLatin1(kStatement), &rows)) ||
        rows.size() != 1) {
        qWarning() << "CSessionSummary::update(): can't read the session's figures -" << workdir;
        return false;
    }
    const QVariantList row = rows.first().toList();
    for (int column = 0; column < row.size(); ++column)
        info->insert(kFields[column], row.at(column).toString());
    return true;
}

bool CSessionSummary::present(const QMap<int, QVariant> &info)
{
    return info.contains(CYvCache::InfoReceipts);
}
