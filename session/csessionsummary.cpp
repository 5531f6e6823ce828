#include "session/csessionsummary.h"

#include "base/sessionfiles.h"
#include "db/csqlitedb.h"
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
} // namespace

bool CSessionSummary::update(const QString &workdir, const QString &key, QMap<int, QVariant> *info)
{
    CSqliteDB db;
    QVariantList rows;
    if (!db.Open(workdir + SessionFiles::Cache, key, true, false) ||
        !db.ExecStmt(QString::fromLatin1(kStatement), &rows) || rows.size() != 1) {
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
