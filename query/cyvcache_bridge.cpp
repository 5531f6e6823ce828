// The script-visible half of the session cache: what the report pages call as "yvDataBridge".
#include "session/cyvcache.h"

#include "query/cstmttemplate.h"
#include "session/cserverlink.h"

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

QVariantMap CYvCache::ConstraintOf(QString tbl, QString col)
{
    return constraints.Find(tbl, col);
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

// Blocks until the rows are there. A statement that can't be resolved is only logged and gives an
// empty list, which the caller can't tell from a result without rows.
QVariantList CYvCache::RunSqlStmtSync(QString stmt)
{
    qDebug("CYvCache::RunSqlStmtSync()");
    QString failure;
    const QString woven = weave(stmt, QVariantList(), &failure);
    QVariantList rows;
    if (failure.isEmpty())
        runSync(woven, &rows);
    else
        warnUnresolved(failure);
    return rows;
}

QVariantList CYvCache::RunSqlStmt(QString stmt)
{
    return RunSqlStmtSync(stmt);
}

bool CYvCache::RunSqlStmtAsync(QVariant signature, QString stmt)
{
    qDebug("CYvCache::RunSqlStmtAsync()");
    return queueWoven(signature, stmt, QVariantList());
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
    // Something that is no number is dropped before anything changes. Zero and negative numbers
    // are not kept as the last page, but still reset the swarm and are signalled.
    const int number = page.toInt(&ok);
    if (!ok)
        return;
    if (number > 0)
        info.insert(InfoLastPage, number);
    // Done before the signal, since a reset after it could also drop statements that the new page
    // has queued by then.
    solver.ResetSwarm();
    emit ChangePageSignal(number);
}

bool CYvCache::RunSqlStmtAsyncWith(QVariant signature, QString stmt, QVariantList overrides)
{
    qDebug("CYvCache::RunSqlStmtAsyncWith()");
    return queueWoven(signature, stmt, overrides);
}

QString CYvCache::PageOptions()
{
    qDebug("CYvCache::PageOptions()");
    return views.Options();
}

void CYvCache::SetPageOptions(QString options)
{
    // The length is tested first, so an oversized text is never parsed. Malformed text, an array
    // or an empty string is no object either, and the options in force stay.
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
    // RecallView() and RemoveView() trim too, so a view saved as " May " is found again under
    // "May".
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

// Puts the view's filters and options in force and returns its page, without going there itself.
// An unknown name changes nothing and gives 0, which can't be a saved page because SaveView()
// refuses pages below 1.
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
    // Cleared first, so an export nobody carries out returns an empty path and not the previous
    // one. The receiver of the signal has to set exportedPath while the emit below runs, which
    // needs a direct connection.
    exportedPath.clear();
    // Spreadsheet programs take a file as UTF-8 only when it starts with the byte-order mark.
    emit ExportRequested(fileName, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    return exportedPath;
}

QString CYvCache::WeaveStmt(QString stmt, QVariantList overrides)
{
    qDebug("CYvCache::WeaveStmt()");
    // Comes before weave(), which chooses its source by the figureStatus that a noticed import
    // renews.
    noticeOtherImports();
    QString failure;
    const QString woven = weave(stmt, overrides, &failure);
    if (!failure.isEmpty())
        warnUnresolved(failure);
    return woven;
}

// Runs the text as it is, without adding constraints, so it should come from WeaveStmt(). The
// result is true even when the queue is full: the solver then reports the failure under the
// signature.
bool CYvCache::RunWovenStmtAsync(QVariant signature, QString stmt)
{
    qDebug("CYvCache::RunWovenStmtAsync()");
    solver.AddStmt(signature, stmt);
    return true;
}

QVariantList CYvCache::RunWovenStmtSync(QString stmt)
{
    qDebug("CYvCache::RunWovenStmtSync()");
    QVariantList rows;
    runSync(stmt, &rows);
    return rows;
}

void CYvCache::runSync(const QString &stmt, QVariantList *rows)
{
    // Only a failed statement of a shared session leads to the check for a lost connection; other
    // failures are not reported from here.
    if (!syncDb->ExecStmt(stmt, rows) && IsShared() && CServerLink::ConnectionLost(serverDb))
        serverLost(serverDb.LastError());
}

// Turns a page statement into the one to run. With placeholders, a source is chosen and filled in
// before the constraints are applied; without them the constraints go straight into the text.
// Callers must look at *failure, which is set on each call, and not at the returned text.
QString CYvCache::weave(const QString &stmt, const QVariantList &overrides, QString *failure) const
{
    CConstraintStack::ConstraintList replaced;
    for (const QVariant &o : overrides)
        replaced.append(o.toMap());
    const CStmtTemplate page(stmt);
    *failure = page.Error();
    if (!failure->isEmpty())
        return QString();
    if (!page.HasPlaceholders())
        return constraints.ApplyTo(stmt, stmt, replaced, dialect);
    // The choice depends on the filters in force, overrides included, so one statement can read
    // different sources from call to call.
    const CFigureTables::Source source = CFigureTables::Choose(
        page.Keys(), page.Measures(), constraints.InForce(replaced), figureStatus, figuresFromLinesOnly);
    // The mask is made from the resolved text, since filling in placeholders moves positions and a
    // mask of stmt would no longer line up.
    const QString resolved = page.Resolve(source);
    return constraints.ApplyTo(resolved, CStmtTemplate::Masked(resolved), replaced, dialect);
}

// Returns true even when the statement can't be resolved: the page learns of that through
// StmtFailed, or only the log does when the signature is null.
bool CYvCache::queueWoven(const QVariant &signature, const QString &stmt, const QVariantList &overrides)
{
    QString failure;
    const QString woven = weave(stmt, overrides, &failure);
    if (failure.isEmpty()) {
        solver.AddStmt(signature, woven);
        return true;
    }
    warnUnresolved(failure);
    // After the call has returned, as the answers of the solver come.
    if (!signature.isNull())
        QMetaObject::invokeMethod(
            this, [this, signature, failure]() { emit StmtFailed(signature, failure); },
            Qt::QueuedConnection);
    return true;
}

// A fault of the page's program, not of the data: the statement never runs.
void CYvCache::warnUnresolved(const QString &failure)
{
    qWarning() << "CYvCache: a page statement can't be resolved, it is not run -" << failure;
}

void CYvCache::readFigureStatus()
{
    figureStatus = CFigureTables::ReadStatus(*syncDb);
}

void CYvCache::ImportFinished()
{
    if (HasWorkingDirectory() && !probe) {
        // Both are renewed before the signal, so statements woven in answer to it use the new
        // status, and noticeOtherImports() does not take this import for another program's.
        readFigureStatus();
        importSeen = lastImport();
    }
    emit DataImported(info.value(InfoImportCounter).toInt());
}

qint64 CYvCache::lastImport()
{
    // An empty table gives 0 through coalesce. A failed query gives importSeen, which the caller
    // reads as "nothing new".
    QVariantList rows;
    if (!syncDb->ExecStmt(
            QStringLiteral("select coalesce(max(srvimp_id_impid), 0) as v_n_last from SrvImport"), &rows) ||
        rows.isEmpty())
        return importSeen;
    return qint64(rows.first().toDouble());
}

// Another program's import commits through a connection of its own, so only the database tells
// of it. Looked up once per turn of the event loop, before the first statement a redraw weaves,
// so that no answer kept from before the import serves that redraw.
void CYvCache::noticeOtherImports()
{
    // A shared session hears of other managers' imports from the server itself.
    if (importLookedUp || probe || !HasWorkingDirectory() || watch)
        return;
    // Set before the query and lowered by a queued call, so ten statements woven in one turn cost
    // one lookup.
    importLookedUp = true;
    QMetaObject::invokeMethod(
        this, [this] { importLookedUp = false; }, Qt::QueuedConnection);
    const qint64 last = lastImport();
    if (last == importSeen)
        return;
    qDebug() << this << "::WeaveStmt(): the session was imported into by another program";
    // Must precede ImportFinished(), which sends the import counter out of info. That call also
    // moves importSeen on: with 41 seen and 42 found, the next lookup compares 42 with 42 and
    // stops.
    RefreshInfo();
    ImportFinished();
}
