// The script-visible half of the session cache: what the report pages call as "yvDataBridge".
#include "session/cyvcache.h"

#include <QDebug>

void CYvCache::SetConstraint(QVariantMap sel)
{
    qDebug("CYvCache::SetConstraint()");
    constraints.Set(sel);
}

QVariantList CYvCache::GetConstraint(QString tbl, QString col)
{
    qDebug("CYvCache::GetConstraint()");
    QVariantList values;
    constraints.Get(tbl, col, values);
    return values;
}

void CYvCache::ResetConstraint(QString tbl, QString col)
{
    qDebug("CYvCache::ResetConstraint()");
    constraints.Reset(tbl, col);
}

void CYvCache::UndoLastConstraint()
{
    qDebug("CYvCache::UndoLastConstraint()");
    constraints.Undo();
}

bool CYvCache::CanUndoConstraint()
{
    qDebug("CYvCache::CanUndoConstraint()");
    return constraints.CanUndo();
}

QVariantList CYvCache::RunSqlStmtSync(QString stmt)
{
    qDebug("CYvCache::RunSqlStmtSync()");
    QVariantList rows;
    syncDb.ExecStmt(constraints.ApplyTo(stmt), &rows);
    return rows;
}

QVariantList CYvCache::RunSqlStmt(QString stmt)
{
    return RunSqlStmtSync(stmt);
}

bool CYvCache::RunSqlStmtAsync(QVariant signature, QString stmt)
{
    qDebug("CYvCache::RunSqlStmtAsync()");
    solver.AddStmt(signature, constraints.ApplyTo(stmt));
    return true;
}

void CYvCache::CancelAllStmts()
{
    qDebug("CYvCache::CancelAllStmts()");
    if (!probe)
        solver.ResetSwarm();
}

void CYvCache::ChangePage(QVariant page)
{
    qDebug("CYvCache::ChangePage()");
    bool ok = false;
    const int number = page.toInt(&ok);
    if (!ok)
        return;
    if (number > 0)
        info.insert(InfoLastPage, number);
    solver.ResetSwarm();
    emit ChangePageSignal(number);
}
