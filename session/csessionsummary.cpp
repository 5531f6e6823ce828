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
bool readFromServer(const CServerSession &session, const QString &stmt, QVariantList *rows)
{
    CPgDB server;
    CPgDB::ReadOnly readOnly;
    readOnly.on = true;
    return server.Open(CServerSession::Conninfo(session.primary), readOnly) &&
           server.ExecStmt(QStringLiteral("set search_path = ") + server.QuoteIdentifier(session.schema)) &&
           server.ExecStmt(stmt, rows);
}
} // namespace

bool CSessionSummary::Query(const QString &workdir, const QString &key, const QString &stmt,
                            QVariantList *rows)
{
    CSqliteDB db;
    CServerSession server;
    QString error;
    if (!db.Open(workdir + SessionFiles::Cache, key, true, false) ||
        !CServerSession::Read(db, &server, &error))
        return false;
    return server.IsShared() ? readFromServer(server, stmt, rows) : db.ExecStmt(stmt, rows);
}

bool CSessionSummary::update(const QString &workdir, const QString &key, QMap<int, QVariant> *info)
{
    QVariantList rows;
    if (!Query(workdir, key, QString::fromLatin1(kStatement), &rows) || rows.size() != 1) {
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
