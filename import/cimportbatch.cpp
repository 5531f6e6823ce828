#include "import/cimportbatch.h"

#include "db/csqlitedb.h"
#include "db/csqlitestatement.h"
#include "db/csqlitetransaction.h"
#include "import/cfigureupdate.h"
#include "import/citemstafffigures.h"
#include "import/clinefigures.h"
#include "import/csource.h"
#include "import/csqlscript.h"
#include "import/cstoreitemfigures.h"
#include "import/importprogress.h"
#include "query/cfiguretables.h"

#include <QDebug>
#include <QLocale>
#include <QStringList>

#include <sqlite3.h>

namespace
{
const int DocumentsStep = 4;
const int TransactionsStep = 6;
// Documents dated further than this from the middle of an import's dates are listed apart.
const int FarLimitDays = 366;

QString isoText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Lets a cancel stop a long statement of the batch instead of waiting for its end.
int stopWhenCancelled(void *source)
{
    return static_cast<CSource *>(source)->IsCancelled() ? 1 : 0;
}
} // namespace

// The phases, in order; each starts only when no cancel has come. A phase added here shares the
// batch's transaction.
const CImportBatch::Phase CImportBatch::phases[] = {
    {&CImportBatch::markFigures, nullptr, nullptr},
    {&CImportBatch::runSteps, nullptr, nullptr},
    {&CImportBatch::updateFigures, nullptr, &CImportOptions::updateFigures},
    {&CImportBatch::countLeftOut, nullptr, &CImportOptions::countLeftOut},
    {&CImportBatch::findFarDated, nullptr, nullptr},
    {&CImportBatch::writeStatistics, &ImportProgress::Service, nullptr},
    {&CImportBatch::updateCalendar, &ImportProgress::Calendar, nullptr},
};

CImportBatch::CImportBatch(CSqliteDB &db, CSource &source, const CImportOptions &options)
    : db(db), source(source), options(options)
{
}

QString CImportBatch::readScript(const QString &name)
{
    return CSqlScript::Text(name);
}

bool CImportBatch::runScript(const QString &name)
{
    return CSqlScript::Run(db, name);
}

bool CImportBatch::Run(QList<ImportRecord> &files)
{
    records = &files;
    sqlite3 *handle = db.GetHandle();
    CSqliteTransaction batch(handle);
    if (!batch.begin()) {
        qWarning() << &source << "::FinishImport(): begin ta error -" << batch.errorMessage();
        return false;
    }
    sqlite3_progress_handler(handle, 10000, stopWhenCancelled, &source);
    bool done = runPhases() && !source.IsCancelled();
    if (done && !batch.commit()) {
        qWarning() << &source << "::FinishImport(): commit ta error -" << batch.errorMessage();
        done = false;
    }
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    records = nullptr;
    if (done)
        return true;
    if (source.IsCancelled())
        qDebug() << &source << "::FinishImport(): cancelled, nothing of this import is kept";
    if (!batch.rollback())
        qWarning() << &source << "::FinishImport(): rollback ta error -" << batch.errorMessage();
    return false;
}

bool CImportBatch::runPhases()
{
    for (const Phase &phase : phases) {
        if (source.IsCancelled())
            return false;
        if (phase.needs && !(options.*phase.needs))
            continue;
        if (phase.mark)
            source.SetState(*phase.mark);
        if (!(this->*phase.run)())
            return false;
    }
    return true;
}

bool CImportBatch::runSteps()
{
    using namespace ImportProgress;
    for (int n = 1; n <= StepCount; ++n) {
        if (source.IsCancelled())
            return false;
        source.SetState(stepValue(n), stepText(n));
        if (n == DocumentsStep)
            firstNewDocument = nextDocument();
        if (!runStep(n)) {
            if (!source.IsCancelled())
                qWarning() << &source << "::FinishImport(): error while import (step" << n << ")";
            return false;
        }
    }
    return true;
}

// Documents and transactions are added file by file, so that each file is credited with what
// came from it, even when files share their import second.
bool CImportBatch::runStep(int n)
{
    const QString script = QStringLiteral("imp_mq_%1.sql").arg(n);
    if (n == DocumentsStep)
        return addDocuments(script);
    if (n == TransactionsStep)
        return runPerFile(script, &ImportRecord::lines);
    return runScript(script);
}

// An import that brings more documents than the session holds adds them without the indexes that
// only the pages and the figures read, and builds those again afterwards: one sort is much faster
// than millions of inserts all over each index. The steps themselves read only the unique keys.
bool CImportBatch::addDocuments(const QString &script)
{
    QStringList indexes;
    if (newDocuments() > firstNewDocument && !liftIndexes(QStringLiteral("Documents"), indexes))
        return false;
    if (!runPerFile(script, &ImportRecord::succDocs))
        return false;
    for (const QString &index : indexes)
        if (!db.ExecStmt(index))
            return false;
    return true;
}

qint64 CImportBatch::newDocuments()
{
    CSqliteStatement closings(db.GetHandle(), "select count(*) from DocRowsT where dr_n_outcome = 4");
    return closings.step() == SQLITE_ROW ? closings.columnInt(0) : 0;
}

// Drops the table's own indexes (not those of its unique keys), giving their statements.
bool CImportBatch::liftIndexes(const QString &table, QStringList &created)
{
    CSqliteStatement list(db.GetHandle(), "select name, sql from sqlite_master "
                                          "where type = 'index' and tbl_name = ?1 and sql is not null");
    const QByteArray name = table.toUtf8();
    list.bindText(1, name);
    QStringList names;
    while (list.step() == SQLITE_ROW) {
        names << list.columnText(0);
        created << list.columnText(1);
    }
    // A table cannot lose an index while a statement reads its schema.
    if (list.code() != SQLITE_DONE)
        return false;
    list.reset();
    for (const QString &index : names)
        if (!db.ExecStmt(QStringLiteral("drop index \"%1\"")
                             .arg(QString(index).replace(QLatin1Char('"'), QStringLiteral("\"\"")))))
            return false;
    return true;
}

// The statement's ?1 and ?2 are the first and the last raw row of a file.
bool CImportBatch::runPerFile(const QString &script, int ImportRecord::*added)
{
    sqlite3 *handle = db.GetHandle();
    CSqliteStatement statement(handle, readScript(script).toUtf8());
    for (ImportRecord &record : *records) {
        statement.bindInt(1, record.firstRow);
        statement.bindInt(2, record.lastRow);
        if (source.IsCancelled() || !statement.run()) {
            qDebug() << &source << "::FinishImport():" << script << "-" << statement.errorMessage();
            return false;
        }
        record.*added = sqlite3_changes(handle);
        statement.reset();
    }
    return true;
}

qint64 CImportBatch::nextDocument()
{
    CSqliteStatement last(db.GetHandle(), "select ifnull(max(doc_id_docid), 0) + 1 from Documents");
    return last.step() == SQLITE_ROW ? last.columnInt(0) : 0;
}

// Where the item lines end before the steps, so the figures can follow the lines they add.
bool CImportBatch::markFigures()
{
    if (runScript(QStringLiteral("fig_mark.sql")))
        return true;
    qWarning() << &source << "::FinishImport(): error while marking figures";
    return false;
}

// Builds the figure tables again for every day and store whose receipts gained item lines.
bool CImportBatch::updateFigures()
{
    sqlite3 *handle = db.GetHandle();
    CFigureUpdate pairs(handle), days(handle);
    CLineFigures lines(handle);
    // For each day and store the old figures go, the figures of its lines come from code, and
    // those summed from them follow; those over the whole period are built whole at the end. Day
    // by day, so the tables keyed by item and then day take a day's rows at the end of each item's
    // rows, not all through the table.
    bool done = runScript(QStringLiteral("fig_update.sql")) &&
                db.ExecStmt(CFigureTables::ClearIncompleteSql()) && fillStoreHours() && lines.Prepare() &&
                pairs.Prepare(CFigureTables::ClearDayAndStoreSql());
    pairs.Add([&lines](sqlite3_stmt *row) { return lines.Build(row); });
    done = done && pairs.Prepare(CFigureTables::DayAndStoreSql(false)) &&
           pairs.Run("select ft_dt_date as day, ft_id_strid as store from FigTouchedT order by day, store") &&
           days.Prepare(CFigureTables::DaySql()) &&
           days.Run("select distinct ft_dt_date as day from FigTouchedT") &&
           db.ExecStmt(CFigureTables::WholePeriodSql()) && CStoreItemFigures(handle).Build() &&
           CItemStaffFigures(handle).Build() && db.ExecStmt(CFigureTables::CompleteSql()) &&
           runScript(QStringLiteral("fig_done.sql"));
    if (done)
        return true;
    if (!source.IsCancelled())
        qWarning() << &source << "::FinishImport(): error while updating figures";
    return false;
}

// FigStoreHours of a session whose figures were complete before it existed, and FigStoreDays from
// it: built whole from FigReceipts, before the days and stores this import touches are built again.
bool CImportBatch::fillStoreHours()
{
    CFigureUpdate whole(db.GetHandle());
    return whole.Prepare(CFigureTables::DayAndStoreSql(true)) &&
           whole.Run("select distinct doc_dt_date as day, doc_id_strid as store from FigReceipts "
                     "where (select fm_n_storehours from FigMarkT) = 0");
}

// What the steps left out of each file, by reason; the loader has counted the lines that were
// no records. What passed every test but was not added is already in the session.
bool CImportBatch::countLeftOut()
{
    CSqliteStatement count(db.GetHandle(), readScript(QStringLiteral("leftout_mq.sql")).toUtf8());
    for (ImportRecord &record : *records) {
        count.bindInt(1, record.firstRow);
        count.bindInt(2, record.lastRow);
        if (count.step() != SQLITE_ROW) {
            qWarning() << &source << "::FinishImport(): error while counting left-out records -"
                       << count.errorMessage();
            return false;
        }
        qint64 outcomes[7];
        for (int i = 0; i < 7; ++i)
            outcomes[i] = count.columnInt(i);
        SetLeftOut(source, record, outcomes, count.columnDouble(7));
        count.reset();
    }
    return true;
}

// What passed every test but was not added is already in the session.
void CImportBatch::SetLeftOut(const CSource &source, ImportRecord &record, const qint64 (&outcomes)[7],
                              double sum)
{
    auto &left = record.leftOut;
    left[int(LeftOut::Sum)] = outcomes[0];
    left[int(LeftOut::DateTime)] = outcomes[1];
    left[int(LeftOut::Opening)] = outcomes[2];
    left[int(LeftOut::Document)] = outcomes[4];
    left[int(LeftOut::Early)] = outcomes[5];
    left[int(LeftOut::Already)] = outcomes[3] - record.succDocs + outcomes[6] - record.lines;
    record.leftOutSum = sum;
    warnLeftOut(source, record);
}

// One line per file that lost records; records that are in the session already are no loss.
void CImportBatch::warnLeftOut(const CSource &source, const ImportRecord &record)
{
    QStringList parts;
    for (int reason = 0; reason < int(LeftOut::Count); ++reason)
        if (reason != int(LeftOut::Already) && record.leftOut[reason] > 0)
            parts << QStringLiteral("%1 %2")
                         .arg(record.leftOut[reason])
                         .arg(QLatin1String(LeftOutCodes[reason]));
    if (!parts.isEmpty())
        qWarning() << &source << "::FinishImport(): records left out of" << record.fileName << "-"
                   << parts.join(QStringLiteral(", "));
}

// A till whose clock was reset dates its receipts decades away from the others.
bool CImportBatch::findFarDated()
{
    farDated.clear();
    CSqliteStatement days(db.GetHandle(), "select doc_dt_date, count(*) from Documents "
                                          "where doc_id_docid >= ?1 group by doc_dt_date order by 1");
    days.bindInt(1, firstNewDocument);
    QList<QPair<QDate, qint64>> counts;
    while (days.step() == SQLITE_ROW)
        counts << qMakePair(QDate::fromString(days.columnText(0), Qt::ISODate), days.columnInt(1));
    if (days.code() != SQLITE_DONE) {
        qWarning() << &source << "::FinishImport(): error while checking document dates -"
                   << days.errorMessage();
        return false;
    }
    farDated = FarDays(counts);
    return true;
}

QList<QPair<QDate, qint64>> CImportBatch::FarDays(const QList<QPair<QDate, qint64>> &counts)
{
    qint64 total = 0;
    for (const auto &day : counts)
        total += day.second;
    QDate middle;
    for (qint64 seen = 0, i = 0; i < counts.size() && !middle.isValid(); ++i)
        if ((seen += counts.at(int(i)).second) * 2 >= total)
            middle = counts.at(int(i)).first;
    QList<QPair<QDate, qint64>> far;
    for (const auto &day : counts)
        if (qAbs(day.first.daysTo(middle)) > FarLimitDays)
            far << day;
    return far;
}

// The file loaded last gets the smallest identifier of this import.
bool CImportBatch::writeStatistics()
{
    for (int i = records->size() - 1; i >= 0; --i)
        if (!writeStatistic(records->at(i), i))
            return false;
    return true;
}

// False only when the row could not be written at all. A file imported again within the same
// second keeps the row of its first import (the key is its start second and name): that is
// logged and not worth throwing the import away for.
bool CImportBatch::writeStatistic(const ImportRecord &record, int index)
{
    CSqliteStatement insert(db.GetHandle(), "INSERT INTO SrvImport VALUES (NULL, ?, ?, ?, ?, ?, ?)");
    const QByteArray texts[4] = {isoText(record.start).toUtf8(), isoText(record.stop).toUtf8(),
                                 record.fileName.toUtf8(), record.user.toUtf8()};
    for (int i = 0; i < 4; ++i)
        insert.bindText(i + 1, texts[i]);
    insert.bindInt(5, record.overDocs);
    insert.bindInt(6, record.succDocs);
    if (insert.isValid() && insert.run())
        return writeLeftOut(record, sqlite3_last_insert_rowid(db.GetHandle()));
    qWarning() << &source << "::FinishImport(): error while stats_p2 (step" << index << ")";
    qDebug() << &source << "::FinishImport(): statistics of record" << index << "-" << insert.errorMessage();
    return insert.extendedCode() == SQLITE_CONSTRAINT_UNIQUE;
}

bool CImportBatch::writeLeftOut(const ImportRecord &record, qint64 importId)
{
    CSqliteStatement insert(db.GetHandle(),
                            "insert into SrvLeftOut (slo_id_impid, slo_s_reason, slo_n_count, "
                            "slo_n_sum) values (?1, ?2, ?3, ?4)");
    for (int reason = 0; reason < int(LeftOut::Count); ++reason) {
        if (record.leftOut[reason] == 0)
            continue;
        insert.bindInt(1, importId);
        insert.bindText(2, LeftOutCodes[reason], -1);
        insert.bindInt(3, record.leftOut[reason]);
        if (reason == int(LeftOut::Sum))
            insert.bindDouble(4, record.leftOutSum);
        else
            insert.bindNull(4);
        if (!insert.run()) {
            qWarning() << &source << "::FinishImport(): error while writing left-out counts -"
                       << insert.errorMessage();
            return false;
        }
        insert.reset();
    }
    return true;
}

bool CImportBatch::updateCalendar()
{
    QVariantList rows;
    if (!db.ExecStmt(QStringLiteral("select date(min(it_dt_mindate)), julianday(max(it_dt_maxdate)) - "
                                    "julianday(min(it_dt_mindate)) from IntervalsT;"),
                     &rows)) {
        qWarning() << &source << "::FinishImport(): error while regenerating calendar";
        return false;
    }
    const QVariantList range = rows.value(0).toList();
    const QDate start = QDate::fromString(range.value(0).toString(), Qt::ISODate);
    return generateCalendar(start, static_cast<int>(range.value(range.size() - 1).toDouble()));
}

bool CImportBatch::generateCalendar(const QDate &start, int days)
{
    qDebug() << &source << "::generateCalendar(" << start.toString(Qt::ISODate) << ", days =" << days << ")";
    sqlite3 *handle = db.GetHandle();
    if (!handle) {
        qWarning() << &source << "::generateCalendar(): no db";
        return false;
    }
    CSqliteTransaction transaction(handle);
    if (!transaction.begin()) {
        qWarning() << &source << "::generateCalendar(): begin ta error(" << transaction.code() << ") -"
                   << transaction.errorMessage();
        return false;
    }
    CSqliteStatement insert(handle, "INSERT or ignore INTO Calendar VALUES (NULL, date(?1), ?, ?, ?, ?)");
    if (!insert.isValid()) {
        qWarning() << &source << "::generateCalendar(): prepare error -" << insert.code();
        return false;
    }
    const QLocale locale = QLocale::system();
    for (int i = 0; i <= days; ++i) {
        const QDate day = start.addDays(i);
        const QByteArray date = day.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray month = locale.monthName(day.month(), QLocale::LongFormat).toUtf8();
        const QByteArray weekday = locale.dayName(day.dayOfWeek(), QLocale::LongFormat).toUtf8();
        insert.bindText(1, date);
        insert.bindInt(2, day.year());
        insert.bindText(3, month);
        insert.bindInt(4, day.day());
        insert.bindText(5, weekday);
        if (insert.step() != SQLITE_DONE) {
            qWarning() << &source << "::generateCalendar(): step error -" << insert.code();
            return false;
        }
        insert.reset();
    }
    if (!transaction.commit()) {
        qWarning() << &source << "::generateCalendar(): commit ta error(" << transaction.code() << ") -"
                   << transaction.errorMessage();
        return false;
    }
    return true;
}
