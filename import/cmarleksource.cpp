#include "import/cmarleksource.h"
#include "base/sessionfiles.h"

#include "db/csqlitestatement.h"
#include "db/csqlitetransaction.h"
#include "import/cexportrecord.h"
#include "import/cfigureupdate.h"
#include "import/clinefigures.h"
#include "import/crecordbatch.h"
#include "import/creportprefetch.h"
#include "import/creportreader.h"
#include "import/cstoreitemfigures.h"
#include "query/cfiguretables.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTime>

#include <sqlite3.h>

// The scripts live in a static library, whose resources must be registered by hand.
static int initSqlResources()
{
    Q_INIT_RESOURCE(marlek_sql);
    return 0;
}

namespace
{
const int BigChunk = 4995;
const int StepCount = 6;
const int FilesBegin = 200;
const int FilesShare = 4800;
const int PaceSeconds = 2;
const int DocumentsStep = 4;
const int TransactionsStep = 6;
// Documents dated further than this from the middle of an import's dates are listed apart.
const int FarDays = 366;
const char *const IsoSeconds = "yyyy-MM-ddTHH:mm:ss";
// The figure tables take their new rows all over their keys, so with the default 2 MB of page
// cache most of their pages are read, decrypted, encrypted and written again several times in
// one import; 64 MB keeps a year of a chain's figures in memory.
const char *const ImportCache = "pragma main.cache_size = -65536";

QString isoText(const QDateTime &time)
{
    return time.toString(QLatin1String(IsoSeconds));
}

// Lets a cancel stop a long statement of the batch instead of waiting for its end.
int stopWhenCancelled(void *source)
{
    return static_cast<CSource *>(source)->IsCancelled() ? 1 : 0;
}

// The file's timestamp is fixed in the statement text: every row of one file gets the same one.
QByteArray insertStatement()
{
    QByteArray sql("INSERT INTO RawMTAs VALUES (?, ?, ?, ?, ?,");
    for (int i = 0; i < 5; ++i)
        sql += "?, ?, ?, ?, ?,";
    sql += '\'' + isoText(QDateTime::currentDateTime()).toLatin1() + "')";
    return sql;
}
} // namespace

CMarlekSource::CMarlekSource(QObject *parent) : CSource(parent)
{
    static const int resources = initSqlResources();
    Q_UNUSED(resources)
    qDebug() << this << "::CMarlekSource()";
}

CMarlekSource::~CMarlekSource()
{
    qDebug() << this << "::~CMarlekSource()";
}

bool CMarlekSource::OpenWorkingDirectory(const QString &path, const QString &key, bool create)
{
    if (HasWorkingDirectory())
        CloseWorkingDirectory();
    CSource::OpenWorkingDirectory(path, key, create);
    qDebug() << this << "::OpenWorkingDirectory(" << path << ", create =" << create << ")";
    const QString file = wdPath + SessionFiles::Cache;
    // The import's connection is only ever used by the thread running the import, so it goes
    // without the library's connection lock, which every step and column read would take.
    const char *failure = nullptr;
    if (create && !CSqliteDB::Create(file))
        failure = "::OpenWorkingDirectory(): can't create DB";
    else if (!db.Open(file, wdKey, false, true))
        failure = "::OpenWorkingDirectory(): can't open DB";
    else if (create && !(runScript(QStringLiteral("db_crt.sql")) && db.ExecStmt(CFigureTables::CreateSql())))
        failure = "::OpenWorkingDirectory(): error while running init";
    if (!failure)
        return true;
    qWarning() << this << failure;
    CloseWorkingDirectory();
    return false;
}

void CMarlekSource::CloseWorkingDirectory()
{
    qDebug() << this << "::CloseWorkingDirectory()";
    db.Close();
    CSource::CloseWorkingDirectory();
}

bool CMarlekSource::HasWorkingDirectory()
{
    return CSource::HasWorkingDirectory();
}

QString CMarlekSource::readScript(const QString &name)
{
    QFile file(QLatin1String(":/sql/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QByteArray::fromHex(file.readAll()));
}

bool CMarlekSource::runScript(const QString &name)
{
    return db.ExecStmt(readScript(name));
}

bool CMarlekSource::PrepareImport()
{
    CSource::PrepareImport();
    qDebug() << this << "::PrepareImport()";
    SetState(100, tr("Pre-import phase..."));
    records.clear();
    if (!HasWorkingDirectory()) {
        qWarning() << this << "::PrepareImport(): no wd";
        return false;
    }
    if (!db.ExecStmt(QLatin1String(ImportCache)) || !runScript(QStringLiteral("preimp_mq.sql"))) {
        qWarning() << this << "::PrepareImport(): error while running prepare";
        return false;
    }
    SetState(200, tr("Pre-import done."));
    return true;
}

bool CMarlekSource::FinishImport()
{
    qDebug() << this << "::FinishImport()";
    SetState(5000, tr("Processing raw data..."));
    if (!HasWorkingDirectory()) {
        qWarning() << this << "::FinishImport(): no wd";
        return false;
    }
    const bool kept = runBatch();
    finished = kept ? records : QList<ImportRecord>();
    records.clear();
    SetState(9900, tr("Post-import phase..."));
    if (!runScript(QStringLiteral("postimp_mq.sql"))) {
        qWarning() << this << "::FinishImport(): error while post-import";
        return false;
    }
    if (!kept)
        return false;
    SetState(10000, tr("Post-import done."));
    return true;
}

// Every phase runs inside one transaction: a cancel or a failure in any of them leaves the
// session exactly as it was before the import. A phase added to the list shares that rule.
bool CMarlekSource::runBatch()
{
    using Phase = bool (CMarlekSource::*)();
    static const Phase phases[] = {&CMarlekSource::markFigures,     &CMarlekSource::runPipeline,
                                   &CMarlekSource::updateFigures,   &CMarlekSource::countLeftOut,
                                   &CMarlekSource::writeStatistics, &CMarlekSource::updateCalendar};
    sqlite3 *handle = db.GetHandle();
    CSqliteTransaction batch(handle);
    if (!batch.begin()) {
        qWarning() << this << "::FinishImport(): begin ta error -" << batch.errorMessage();
        return false;
    }
    sqlite3_progress_handler(handle, 10000, stopWhenCancelled, this);
    bool done = true;
    for (const Phase phase : phases)
        if (!(done = !IsCancelled() && (this->*phase)()))
            break;
    done = done && !IsCancelled();
    if (done && !batch.commit()) {
        qWarning() << this << "::FinishImport(): commit ta error -" << batch.errorMessage();
        done = false;
    }
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    if (done)
        return true;
    if (IsCancelled())
        qDebug() << this << "::FinishImport(): cancelled, nothing of this import is kept";
    if (!batch.rollback())
        qWarning() << this << "::FinishImport(): rollback ta error -" << batch.errorMessage();
    return false;
}

bool CMarlekSource::runPipeline()
{
    for (int n = 1; n <= StepCount; ++n) {
        if (IsCancelled())
            return false;
        SetState(5000 + 880 * (n - 1),
                 tr("Processing phase") + QStringLiteral(" (%1/%2)").arg(n).arg(StepCount));
        if (n == DocumentsStep)
            firstNewDocument = nextDocument();
        if (!runStep(n)) {
            if (!IsCancelled())
                qWarning() << this << "::FinishImport(): error while import (step" << n << ")";
            return false;
        }
    }
    return true;
}

// Documents and transactions are added file by file, so that each file is credited with what
// came from it, even when files share their import second.
bool CMarlekSource::runStep(int n)
{
    const QString script = QStringLiteral("imp_mq_%1.sql").arg(n);
    if (n == DocumentsStep)
        return runPerFile(script, &ImportRecord::succDocs);
    if (n == TransactionsStep)
        return runPerFile(script, &ImportRecord::lines);
    return runScript(script);
}

// The statement's ?1 and ?2 are the first and the last raw row of a file.
bool CMarlekSource::runPerFile(const QString &script, int ImportRecord::*added)
{
    sqlite3 *handle = db.GetHandle();
    CSqliteStatement statement(handle, readScript(script).toUtf8());
    for (ImportRecord &record : records) {
        statement.bindInt(1, record.firstRow);
        statement.bindInt(2, record.lastRow);
        if (IsCancelled() || !statement.run()) {
            qDebug() << this << "::FinishImport():" << script << "-" << statement.errorMessage();
            return false;
        }
        record.*added = sqlite3_changes(handle);
        statement.reset();
    }
    return true;
}

qint64 CMarlekSource::nextDocument()
{
    CSqliteStatement last(db.GetHandle(), "select ifnull(max(doc_id_docid), 0) + 1 from Documents");
    return last.step() == SQLITE_ROW ? last.columnInt(0) : 0;
}

// What the steps left out of each file, by reason; the loader has counted the lines that were
// no records. What passed every test but was not added is already in the session.
bool CMarlekSource::countLeftOut()
{
    if (!countLeftOutRecords)
        return findFarDated();
    CSqliteStatement count(db.GetHandle(), readScript(QStringLiteral("leftout_mq.sql")).toUtf8());
    for (ImportRecord &record : records) {
        count.bindInt(1, record.firstRow);
        count.bindInt(2, record.lastRow);
        if (count.step() != SQLITE_ROW) {
            qWarning() << this << "::FinishImport(): error while counting left-out records -"
                       << count.errorMessage();
            return false;
        }
        auto &left = record.leftOut;
        left[int(LeftOut::Sum)] = count.columnInt(0);
        left[int(LeftOut::DateTime)] = count.columnInt(1);
        left[int(LeftOut::Opening)] = count.columnInt(2);
        left[int(LeftOut::Document)] = count.columnInt(4);
        left[int(LeftOut::Early)] = count.columnInt(5);
        left[int(LeftOut::Already)] =
            count.columnInt(3) - record.succDocs + count.columnInt(6) - record.lines;
        count.reset();
        warnLeftOut(record);
    }
    return findFarDated();
}

// One line per file that lost records; records that are in the session already are no loss.
void CMarlekSource::warnLeftOut(const ImportRecord &record)
{
    QStringList parts;
    for (int reason = 0; reason < int(LeftOut::Count); ++reason)
        if (reason != int(LeftOut::Already) && record.leftOut[reason] > 0)
            parts << QStringLiteral("%1 %2")
                         .arg(record.leftOut[reason])
                         .arg(QLatin1String(LeftOutCodes[reason]));
    if (!parts.isEmpty())
        qWarning() << this << "::FinishImport(): records left out of" << record.fileName << "-"
                   << parts.join(QStringLiteral(", "));
}

// A till whose clock was reset dates its receipts decades away from the others.
bool CMarlekSource::findFarDated()
{
    farDated.clear();
    CSqliteStatement days(db.GetHandle(), "select doc_dt_date, count(*) from Documents "
                                          "where doc_id_docid >= ?1 group by doc_dt_date order by 1");
    days.bindInt(1, firstNewDocument);
    QList<QPair<QDate, qint64>> counts;
    qint64 total = 0;
    while (days.step() == SQLITE_ROW) {
        counts << qMakePair(QDate::fromString(days.columnText(0), Qt::ISODate), days.columnInt(1));
        total += counts.last().second;
    }
    if (days.code() != SQLITE_DONE) {
        qWarning() << this << "::FinishImport(): error while checking document dates -"
                   << days.errorMessage();
        return false;
    }
    QDate middle;
    for (qint64 seen = 0, i = 0; i < counts.size() && !middle.isValid(); ++i)
        if ((seen += counts.at(int(i)).second) * 2 >= total)
            middle = counts.at(int(i)).first;
    for (const auto &day : counts)
        if (qAbs(day.first.daysTo(middle)) > FarDays)
            farDated << day;
    return true;
}

// Where the item lines end before the steps, so the figures can follow the lines they add.
bool CMarlekSource::markFigures()
{
    if (runScript(QStringLiteral("fig_mark.sql")))
        return true;
    qWarning() << this << "::FinishImport(): error while marking figures";
    return false;
}

bool CMarlekSource::updateFigures()
{
    sqlite3 *handle = db.GetHandle();
    CFigureUpdate pairs(handle), days(handle);
    CLineFigures lines(handle);
    // For each day and store the old figures go, the figures of its lines come from code, and
    // those summed from them follow; those over the whole period are built whole at the end.
    bool done = runScript(QStringLiteral("fig_update.sql")) &&
                db.ExecStmt(CFigureTables::ClearIncompleteSql()) && fillStoreHours() && lines.Prepare() &&
                pairs.Prepare(CFigureTables::ClearDayAndStoreSql());
    pairs.Add([&lines](sqlite3_stmt *row) { return lines.Build(row); });
    done = done && pairs.Prepare(CFigureTables::DayAndStoreSql(false)) &&
           pairs.Run("select ft_dt_date as day, ft_id_strid as store from FigTouchedT") &&
           days.Prepare(CFigureTables::DaySql()) &&
           days.Run("select distinct ft_dt_date as day from FigTouchedT") &&
           db.ExecStmt(CFigureTables::WholePeriodSql()) && CStoreItemFigures(handle).Build() &&
           db.ExecStmt(CFigureTables::CompleteSql()) && runScript(QStringLiteral("fig_done.sql"));
    if (done)
        return true;
    if (!IsCancelled())
        qWarning() << this << "::FinishImport(): error while updating figures";
    return false;
}

// FigStoreHours of a session whose figures were complete before it existed, and FigStoreDays from
// it: built whole from FigReceipts, before the days and stores this import touches are built again.
bool CMarlekSource::fillStoreHours()
{
    CFigureUpdate whole(db.GetHandle());
    return whole.Prepare(CFigureTables::DayAndStoreSql(true)) &&
           whole.Run("select distinct doc_dt_date as day, doc_id_strid as store from FigReceipts "
                     "where (select fm_n_storehours from FigMarkT) = 0");
}

// The file loaded last gets the smallest identifier of this import.
bool CMarlekSource::writeStatistics()
{
    SetState(9500, tr("Service phase..."));
    for (int i = records.size() - 1; i >= 0; --i)
        if (!writeStatistic(records.at(i), i))
            return false;
    return true;
}

// False only when the row could not be written at all. A file imported again within the same
// second keeps the row of its first import (the key is its start second and name): that is
// logged and not worth throwing the import away for.
bool CMarlekSource::writeStatistic(const ImportRecord &record, int index)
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
    qWarning() << this << "::FinishImport(): error while stats_p2 (step" << index << ")";
    qDebug() << this << "::FinishImport(): statistics of record" << index << "-" << insert.errorMessage();
    return insert.extendedCode() == SQLITE_CONSTRAINT_UNIQUE;
}

bool CMarlekSource::writeLeftOut(const ImportRecord &record, qint64 importId)
{
    CSqliteStatement insert(db.GetHandle(), "insert into SrvLeftOut values (?1, ?2, ?3)");
    for (int reason = 0; reason < int(LeftOut::Count); ++reason) {
        if (record.leftOut[reason] == 0)
            continue;
        insert.bindInt(1, importId);
        insert.bindText(2, LeftOutCodes[reason], -1);
        insert.bindInt(3, record.leftOut[reason]);
        if (!insert.run()) {
            qWarning() << this << "::FinishImport(): error while writing left-out counts -"
                       << insert.errorMessage();
            return false;
        }
        insert.reset();
    }
    return true;
}

bool CMarlekSource::updateCalendar()
{
    SetState(9700, tr("Calendar phase..."));
    QVariantList rows;
    if (!db.ExecStmt(QStringLiteral("select date(min(it_dt_mindate)), julianday(max(it_dt_maxdate)) - "
                                    "julianday(min(it_dt_mindate)) from IntervalsT;"),
                     &rows)) {
        qWarning() << this << "::FinishImport(): error while regenerating calendar";
        return false;
    }
    const QVariantList range = rows.value(0).toList();
    const QDate start = QDate::fromString(range.value(0).toString(), Qt::ISODate);
    return generateCalendar(start, static_cast<int>(range.value(range.size() - 1).toDouble()));
}

bool CMarlekSource::generateCalendar(const QDate &start, int days)
{
    qDebug() << this << "::generateCalendar(" << start.toString(Qt::ISODate) << ", days =" << days << ")";
    sqlite3 *handle = db.GetHandle();
    if (!handle) {
        qWarning() << this << "::generateCalendar(): no db";
        return false;
    }
    CSqliteTransaction transaction(handle);
    if (!transaction.begin()) {
        qWarning() << this << "::generateCalendar(): begin ta error(" << transaction.code() << ") -"
                   << transaction.errorMessage();
        return false;
    }
    CSqliteStatement insert(handle, "INSERT or ignore INTO Calendar VALUES (NULL, date(?1), ?, ?, ?, ?)");
    if (!insert.isValid()) {
        qWarning() << this << "::generateCalendar(): prepare error -" << insert.code();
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
            qWarning() << this << "::generateCalendar(): step error -" << insert.code();
            return false;
        }
        insert.reset();
    }
    if (!transaction.commit()) {
        qWarning() << this << "::generateCalendar(): commit ta error(" << transaction.code() << ") -"
                   << transaction.errorMessage();
        return false;
    }
    return true;
}

int CMarlekSource::ImportDirectory(const QString &dir)
{
    qDebug() << this << "::ImportDirectory(" << dir << ")";
    failedFiles.clear();
    reportCount = 0;
    if (!HasWorkingDirectory()) {
        qWarning() << this << "::ImportDirectory(): no wd";
        return 0;
    }
    const QDir directory(dir);
    if (!directory.exists()) {
        qWarning() << this << "::ImportDirectory(): no such path -" << dir;
        return 0;
    }
    const QStringList reports = findReports(dir);
    reportCount = reports.size();
    if (reports.isEmpty()) {
        qDebug() << this << "::ImportDirectory(): no reps detected";
        return 0;
    }
    return loadReports(dir, reports);
}

// Only regular files, links resolved: opening a pipe or a device would block for good.
QStringList CMarlekSource::findReports(const QString &dir)
{
    QStringList reports;
    const QStringList names =
        QDir(dir).entryList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile() && IsFileValid(path))
            reports << name;
    }
    return reports;
}

// Each file's share of the bar is computed from its position, so the bar moves for any number
// of files.
int CMarlekSource::loadReports(const QString &dir, const QStringList &reports)
{
    const int n = reports.size();
    QStringList paths;
    for (const QString &name : reports)
        paths << dir + QLatin1Char('/') + name;
    CReportPrefetch ahead(paths);
    prefetch = &ahead;
    int loaded = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 busy = 0;
    for (int i = 0; i < n && !IsCancelled(); ++i) {
        const int begin = FilesBegin + int(qint64(FilesShare) * i / n);
        const int end = FilesBegin + int(qint64(FilesShare) * (i + 1) / n);
        const QTime start = QTime::currentTime();
        const qint64 started = elapsed.elapsed();
        SetState(begin, reports.at(i));
        SetRange(begin, end);
        if (ImportFile(paths.at(i))) {
            ++loaded;
            busy += elapsed.elapsed() - started;
            pace(start, i == n - 1);
        } else {
            qWarning() << this << "::ImportDirectory(): file import error -" << reports.at(i);
            failedFiles << reports.at(i);
            busy += elapsed.elapsed() - started;
        }
        ResetRange();
        emit FilesLoaded(i + 1, n, secondsLeft(elapsed.elapsed(), busy, i + 1, n));
    }
    prefetch = nullptr;
    return loaded;
}

// The files still to load at the pace so far, and the processing, which takes about as long
// again as the loading without its pauses.
int CMarlekSource::secondsLeft(qint64 elapsedMs, qint64 busyMs, int done, int total)
{
    const double perFile = double(elapsedMs) / done;
    const double loading = perFile * (total - done);
    const double processing = double(busyMs) / done * total * 1.3;
    return int((loading + processing) / 1000.0 + 0.5);
}

void CMarlekSource::pace(const QTime &start, bool last)
{
    const int elapsed = qBound(0, start.secsTo(QTime::currentTime()), PaceSeconds);
    if (!paced || last || elapsed >= PaceSeconds)
        return;
    // Sleeps in slices so that a cancel does not wait for the whole pause.
    const qint64 pause = (PaceSeconds - elapsed) * 1000;
    QElapsedTimer timer;
    timer.start();
    while (!IsCancelled() && timer.elapsed() < pause)
        QThread::msleep(static_cast<unsigned long>(qBound<qint64>(1, pause - timer.elapsed(), 50)));
}

bool CMarlekSource::IsFileValid(const QString &path)
{
    qDebug() << this << "::IsFileValid(" << path << ")";
    CReportReader reader;
    if (!reader.open(path)) {
        qDebug() << this << "::IsFileValid(): can't open file";
        return false;
    }
    for (int counter = 1; !reader.atEnd(); ++counter) {
        const QString line = reader.readLine();
        if (line.isEmpty() || !CRecordBatch::isHeaderLine(counter - 1, line)) {
            qDebug() << this << "::IsFileValid(): wrong header";
            return false;
        }
        if (counter == 3)
            return true;
    }
    qDebug() << this << "::IsFileValid(): stream has ended prematurely";
    return false;
}

bool CMarlekSource::ImportFile(const QString &path)
{
    qDebug() << this << "::ImportFile(" << path << ")";
    if (!HasWorkingDirectory()) {
        qWarning() << this << "::ImportFile(): no wd";
        return false;
    }
    ImportRecord record;
    record.fileName = QFileInfo(path).fileName();
    record.start = QDateTime::currentDateTime();
    sqlite3 *handle = db.GetHandle();
    if (!handle) {
        qWarning() << this << "::ImportFile(): no db";
        return false;
    }
    // A report of the directory being loaded has been read ahead; any other is read beside.
    CReportPrefetch::Opening opening;
    std::unique_ptr<CReportPrefetch> own;
    CReportPrefetch *reader = prefetch;
    if (!reader || !reader->Begin(path, &opening)) {
        own = std::make_unique<CReportPrefetch>(QStringList{path});
        reader = own.get();
        reader->Begin(path, &opening);
    }
    if (!opening.opened) {
        qWarning() << this << "::ImportFile(): can't open file";
        return false;
    }
    record.encoding = opening.encoding;
    CSqliteTransaction transaction(handle);
    if (!transaction.begin()) {
        qWarning() << this << "::ImportFile(): begin ta error -" << transaction.errorMessage();
        return false;
    }
    return loadFile(*reader, opening.size, transaction, record);
}

bool CMarlekSource::loadFile(CReportPrefetch &reader, qint64 size, CSqliteTransaction &transaction,
                             ImportRecord &record)
{
    sqlite3 *handle = db.GetHandle();
    CSqliteStatement insert(handle, insertStatement());
    if (!insert.isValid()) {
        qWarning() << this << "::ImportFile(): prepare ta error(" << insert.code() << ") -"
                   << insert.errorMessage();
        return endFile(transaction, true);
    }
    record.firstRow = lastRawRow() + 1;
    const LoadResult result = loadRecords(reader, size, insert, record);
    if (result == LoadResult::Failed || IsCancelled())
        return endFile(transaction, result == LoadResult::Failed);
    if (!reader.Unchanged()) {
        qWarning() << this << "::ImportFile(): the file changed while it was loaded";
        return endFile(transaction, true);
    }
    record.lastRow = lastRawRow();
    if (!transaction.commit()) {
        // A file whose rows did not reach the table must not count as loaded.
        qWarning() << this << "::ImportFile(): commit ta error -" << transaction.errorMessage();
        return endFile(transaction, true);
    }
    if (record.lastRow < record.firstRow)
        qWarning() << this << "::ImportFile(): no usable records in" << record.fileName;
    record.stop = QDateTime::currentDateTime();
    records.append(record);
    return true;
}

qint64 CMarlekSource::lastRawRow()
{
    CSqliteStatement last(db.GetHandle(), "select ifnull(max(rowid), 0) from RawMTAs");
    return last.step() == SQLITE_ROW ? last.columnInt(0) : 0;
}

// The error and the cancel ending: the file's rows go. Cancelling is no error for the caller.
bool CMarlekSource::endFile(CSqliteTransaction &transaction, bool failed)
{
    qDebug() << this << "::ImportFile(): error/cancel flag detected, rollback...";
    if (!transaction.rollback())
        qWarning() << this << "::ImportFile(): rollback ta error(" << transaction.code() << ") -"
                   << transaction.errorMessage();
    return !failed;
}

CMarlekSource::LoadResult CMarlekSource::loadRecords(CReportPrefetch &reader, qint64 size,
                                                     CSqliteStatement &insert, ImportRecord &file)
{
    EmptyFields empty;
    while (const std::unique_ptr<CRecordBatch> batch = reader.Next()) {
        for (int i = 0; i < batch->count(); ++i) {
            const bool stored = loadChunk(*batch, batch->chunk(i), insert, file, empty);
            insert.reset();
            if (!stored)
                return LoadResult::Failed;
        }
        // A batch that is not full is the report's last.
        if (batch->count() < CRecordBatch::Chunks)
            continue;
        if (size > 0)
            Step(static_cast<int>(batch->position() * 100 / size));
        if (IsCancelled())
            return LoadResult::Stopped;
    }
    return LoadResult::Done;
}

bool CMarlekSource::loadChunk(const CRecordBatch &batch, const CRecordBatch::Chunk &chunk,
                              CSqliteStatement &insert, ImportRecord &file, EmptyFields &empty)
{
    static const LeftOut reasons[] = {LeftOut::Count, LeftOut::Fields, LeftOut::Type, LeftOut::Figure};
    if (chunk.kind != CRecordBatch::Data) {
        if (chunk.kind == CRecordBatch::BadHeader)
            qWarning() << this << "::ImportFile(): wrong header";
        return chunk.kind == CRecordBatch::GoodHeader;
    }
    if (chunk.size > BigChunk)
        qWarning() << this << "::ImportFile(): line is too big -" << chunk.size;
    if (chunk.parsed != CExportRecord::Record) {
        if (!chunk.blank) // a blank line is no record that went missing
            ++file.leftOut[int(reasons[chunk.parsed])];
        return true;
    }
    // A binding outlives the statement's reset: an empty field that was empty in the record
    // before is bound already, and most of the fields are empty in every record.
    for (int i = 0; i < CExportRecord::FieldCount; ++i) {
        const int size = batch.size(chunk.record, i);
        if (size > 0 || !empty.test(size_t(i)))
            insert.bindText(i + 1, size > 0 ? batch.value(chunk.record, i) : "", size);
        empty.set(size_t(i), size == 0);
    }
    if (insert.step() != SQLITE_DONE) {
        qWarning() << this << "::ImportFile(): step error(" << insert.code() << ")";
        return false;
    }
    return true;
}
