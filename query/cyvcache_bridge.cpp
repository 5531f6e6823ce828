// The script-visible half of the session cache: what the report pages call as "yvDataBridge".
#include "session/cyvcache.h"

#include <QDebug>
#include <QJsonDocument>

namespace
{
const int kMaxPageOptions = CSessionViews::MaxOptions;
} // namespace

void CYvCache::SetConstraint(QVariantMap sel)
{
    qDebug("CYvCache::SetConstraint()");
    // One such value would make the saved filters unreadable, history and all.
    if (!CConstraintStack::IsStorable(sel)) {
        qWarning("CYvCache::SetConstraint(): refused a constraint with a value that can't be saved");
        return;
    }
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

bool CYvCache::RunSqlStmtAsyncWith(QVariant signature, QString stmt, QVariantList overrides)
{
    qDebug("CYvCache::RunSqlStmtAsyncWith()");
    CConstraintStack::ConstraintList replaced;
    for (const QVariant &o : overrides)
        replaced.append(o.toMap());
    solver.AddStmt(signature, constraints.ApplyTo(stmt, replaced));
    return true;
}

QString CYvCache::PageOptions()
{
    qDebug("CYvCache::PageOptions()");
    return views.Options();
}

void CYvCache::SetPageOptions(QString options)
{
    qDebug("CYvCache::SetPageOptions()");
    // Bounded and well-formed, so one page cannot make the control file unreadable or huge.
    if (options.size() > kMaxPageOptions || !QJsonDocument::fromJson(options.toUtf8()).isObject()) {
        qWarning("CYvCache::SetPageOptions(): not a JSON object of at most 64 KiB, ignored");
        return;
    }
    views.SetOptions(options);
}

QVariantList CYvCache::SavedViews()
{
    qDebug("CYvCache::SavedViews()");
    return views.List();
}

bool CYvCache::SaveView(QString name, int page)
{
    qDebug("CYvCache::SaveView()");
    name = name.trimmed();
    if (!CSessionViews::IsName(name) || page < 1 || page > CSessionViews::MaxPage) {
        qWarning("CYvCache::SaveView(): a view needs a name of 1 to 80 characters without control "
                 "characters, and a page");
        return false;
    }
    if (!views.Save({name, page, constraints.Current(), views.Options()})) {
        qWarning("CYvCache::SaveView(): a session keeps at most 100 views of at most 64 filters each");
        return false;
    }
    return true;
}

int CYvCache::RecallView(QString name)
{
    qDebug("CYvCache::RecallView()");
    CSessionViews::View view;
    if (!views.Find(name.trimmed(), &view))
        return 0;
    constraints.Replace(view.constraints);
    views.SetOptions(view.options);
    return view.page;
}

bool CYvCache::RemoveView(QString name)
{
    qDebug("CYvCache::RemoveView()");
    return views.Remove(name.trimmed());
}

QString CYvCache::SaveExport(QString fileName, QString text)
{
    qDebug("CYvCache::SaveExport()");
    exportedPath.clear();
    // Spreadsheet programs take a file as UTF-8 only when it starts with the byte-order mark.
    emit ExportRequested(fileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    return exportedPath;
}
