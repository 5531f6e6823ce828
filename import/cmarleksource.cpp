#include "import/cmarleksource.h"
#include "base/sessionfiles.h"

#include "import/cexportrecord.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextCodec>
#include <QTextStream>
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
const int MaxChunk = 5000;
const int BigChunk = 4995;
const int ProgressLines = 1000;
const int StepCount = 6;
const int FilesBegin = 200;
const int FilesShare = 4800;
const int PaceSeconds = 2;
const char *const IsoSeconds = "yyyy-MM-ddTHH:mm:ss";

QTextCodec *exportCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

// A report opens with three header lines: a marker line, then two short ones.
bool isHeaderLine(qint64 index, const QString &line)
{
    if (index == 0)
        return line == QLatin1String("#") || line == QLatin1String("@");
    return line.size() <= 5;
}

QString isoText(const QDateTime &time)
{
    return time.toString(QLatin1String(IsoSeconds));
}

// Takes SQLite's message of a one-shot execution and releases it.
QString takeMessage(char *message)
{
    const QString text = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    return text;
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
    const char *failure = nullptr;
    if (create && !CSqliteDB::Create(file))
        failure = "::OpenWorkingDirectory(): can't create DB";
    else if (!db.Open(file, wdKey, false, false))
        failure = "::OpenWorkingDirectory(): can't open DB";
    else if (create && !runScript(QStringLiteral("db_crt.sql")))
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
    if (!runScript(QStringLiteral("preimp_mq.sql"))) {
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
    if (!runPipeline())
        return false;
    writeStatistics();
    updateCalendar();
    SetState(9900, tr("Post-import phase..."));
    if (!runScript(QStringLiteral("postimp_mq.sql"))) {
        qWarning() << this << "::FinishImport(): error while post-import";
        return false;
    }
    records.clear();
    SetState(10000, tr("Post-import done."));
    return true;
}

bool CMarlekSource::runPipeline()
{
    for (int n = 1; n <= StepCount; ++n) {
        if (IsCancelled())
            break;
        SetState(5000 + 880 * (n - 1),
                 tr("Processing phase") + QStringLiteral(" (%1/%2)").arg(n).arg(StepCount));
        if (!runScript(QStringLiteral("imp_mq_%1.sql").arg(n))) {
            qWarning() << this << "::FinishImport(): error while import (step" << n << ")";
            return false;
        }
    }
    return true;
}

// The file loaded last gets the smallest identifier of this import.
void CMarlekSource::writeStatistics()
{
    SetState(9500, tr("Service phase..."));
    for (int i = records.size() - 1; i >= 0; --i) {
        ImportRecord record = records.at(i);
        QVariantList rows;
        const QString count = QLatin1String("select count(doc_id_docid) from Documents where "
                                            "(doc_dt_incdate >= '") +
                              isoText(record.start) + QLatin1String("' and doc_dt_incdate <= '") +
                              isoText(record.stop) + QLatin1String("');");
        if (!db.ExecStmt(count, &rows)) {
            qWarning() << this << "::FinishImport(): error while stats_p1 (step" << i << ")";
            continue;
        }
        record.succDocs = rows.value(0).toInt();
        if (!writeStatistic(record, i))
            qWarning() << this << "::FinishImport(): error while stats_p2 (step" << i << ")";
    }
}

bool CMarlekSource::writeStatistic(const ImportRecord &record, int index)
{
    sqlite3 *handle = db.GetHandle();
    sqlite3_stmt *stmt = nullptr;
    if (!handle || sqlite3_prepare_v2(handle, "INSERT INTO SrvImport VALUES (NULL, ?, ?, ?, ?, ?, ?)", -1,
                                      &stmt, nullptr) != SQLITE_OK)
        return false;
    const QByteArray texts[4] = {isoText(record.start).toUtf8(), isoText(record.stop).toUtf8(),
                                 record.fileName.toUtf8(), record.user.toUtf8()};
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_text(stmt, i + 1, texts[i].constData(), texts[i].size(), SQLITE_STATIC);
    sqlite3_bind_int(stmt, 5, record.overDocs);
    sqlite3_bind_int(stmt, 6, record.succDocs);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        qDebug() << this << "::FinishImport(): statistics of record" << index << "-"
                 << QString::fromUtf8(sqlite3_errmsg(handle));
    return rc == SQLITE_DONE;
}

void CMarlekSource::updateCalendar()
{
    SetState(9700, tr("Calendar phase..."));
    QVariantList rows;
    if (!db.ExecStmt(QStringLiteral("select date(min(it_dt_mindate)), julianday(max(it_dt_maxdate)) - "
                                    "julianday(min(it_dt_mindate)) from IntervalsT;"),
                     &rows)) {
        qWarning() << this << "::FinishImport(): error while regenerating calendar";
        return;
    }
    const QVariantList range = rows.value(0).toList();
    const QDate start = QDate::fromString(range.value(0).toString(), Qt::ISODate);
    generateCalendar(start, static_cast<int>(range.value(range.size() - 1).toDouble()));
}

bool CMarlekSource::generateCalendar(const QDate &start, int days)
{
    qDebug() << this << "::generateCalendar(" << start.toString(Qt::ISODate) << ", days =" << days << ")";
    sqlite3 *handle = db.GetHandle();
    if (!handle) {
        qWarning() << this << "::generateCalendar(): no db";
        return false;
    }
    char *error = nullptr;
    int rc = sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        qWarning() << this << "::generateCalendar(): begin ta error(" << rc << ") -" << takeMessage(error);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    rc = sqlite3_prepare_v2(handle, "INSERT or ignore INTO Calendar VALUES (NULL, date(?1), ?, ?, ?, ?)", -1,
                            &stmt, nullptr);
    if (rc != SQLITE_OK) {
        qWarning() << this << "::generateCalendar(): prepare error -" << rc;
        sqlite3_exec(handle, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
        return false;
    }
    const QLocale locale = QLocale::system();
    for (int i = 0; i <= days; ++i) {
        const QDate day = start.addDays(i);
        const QByteArray date = day.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray month = locale.monthName(day.month(), QLocale::LongFormat).toUtf8();
        const QByteArray weekday = locale.dayName(day.dayOfWeek(), QLocale::LongFormat).toUtf8();
        sqlite3_bind_text(stmt, 1, date.constData(), date.size(), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, day.year());
        sqlite3_bind_text(stmt, 3, month.constData(), month.size(), SQLITE_STATIC);
        sqlite3_bind_int(stmt, 4, day.day());
        sqlite3_bind_text(stmt, 5, weekday.constData(), weekday.size(), SQLITE_STATIC);
        rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            qWarning() << this << "::generateCalendar(): step error -" << rc;
            sqlite3_finalize(stmt);
            sqlite3_exec(handle, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
            return false;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_exec(handle, "COMMIT TRANSACTION", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt);
    return true;
}

int CMarlekSource::ImportDirectory(const QString &dir)
{
    qDebug() << this << "::ImportDirectory(" << dir << ")";
    if (!HasWorkingDirectory()) {
        qWarning() << this << "::ImportDirectory(): no wd";
        return 0;
    }
    const QDir directory(dir);
    if (!directory.exists()) {
        qWarning() << this << "::ImportDirectory(): no such path -" << dir;
        return 0;
    }
    QStringList reports;
    const QStringList names =
        directory.entryList(QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names)
        if (IsFileValid(dir + QLatin1Char('/') + name))
            reports << name;
    if (reports.isEmpty()) {
        qDebug() << this << "::ImportDirectory(): no reps detected";
        return 0;
    }
    const int share = FilesShare / reports.size();
    int position = FilesBegin;
    int loaded = 0;
    for (int i = 0; i < reports.size() && !IsCancelled(); ++i) {
        const QTime start = QTime::currentTime();
        SetStateText(reports.at(i));
        SetRange(position, position + share);
        if (ImportFile(dir + QLatin1Char('/') + reports.at(i))) {
            ++loaded;
            pace(start, i == reports.size() - 1);
        } else {
            qWarning() << this << "::ImportDirectory(): file import error -" << reports.at(i);
        }
        ResetRange();
        position += share;
    }
    return loaded;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << this << "::IsFileValid(): can't open file";
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec(exportCodec());
    if (stream.status() != QTextStream::Ok) {
        qDebug() << this << "::IsFileValid(): stream not OK";
        return false;
    }
    for (int counter = 1; !stream.atEnd(); ++counter) {
        const QString line = stream.readLine(MaxChunk);
        if (line.isEmpty() || !isHeaderLine(counter - 1, line)) {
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << this << "::ImportFile(): can't open file";
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec(exportCodec());
    if (stream.status() != QTextStream::Ok) {
        qWarning() << this << "::ImportFile(): stream not OK";
        return false;
    }
    char *error = nullptr;
    if (sqlite3_exec(handle, "BEGIN TRANSACTION", nullptr, nullptr, &error) != SQLITE_OK) {
        qWarning() << this << "::ImportFile(): begin ta error -" << takeMessage(error);
        return false;
    }
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(handle, insertStatement().constData(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        qWarning() << this << "::ImportFile(): prepare ta error(" << rc << ") -"
                   << QString::fromUtf8(sqlite3_errmsg(handle));
        return endFile(stmt, true);
    }
    const LoadResult result = loadRecords(stream, file, stmt);
    if (result == LoadResult::Failed || IsCancelled())
        return endFile(stmt, result == LoadResult::Failed);
    if (sqlite3_exec(handle, "COMMIT TRANSACTION", nullptr, nullptr, &error) != SQLITE_OK) {
        // A file whose rows did not reach the table must not count as loaded.
        qWarning() << this << "::ImportFile(): commit ta error -" << takeMessage(error);
        return endFile(stmt, true);
    }
    record.stop = QDateTime::currentDateTime();
    records.append(record);
    sqlite3_finalize(stmt);
    return true;
}

// The error and the cancel ending: the file's rows go. Cancelling is no error for the caller.
bool CMarlekSource::endFile(sqlite3_stmt *stmt, bool failed)
{
    qDebug() << this << "::ImportFile(): error/cancel flag detected, rollback...";
    sqlite3 *handle = db.GetHandle();
    char *error = nullptr;
    const int rc = sqlite3_exec(handle, "ROLLBACK TRANSACTION", nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        qWarning() << this << "::ImportFile(): rollback ta error(" << rc << ") -" << takeMessage(error);
    else
        sqlite3_free(error);
    sqlite3_finalize(stmt);
    return !failed;
}

CMarlekSource::LoadResult CMarlekSource::loadRecords(QTextStream &stream, QFile &file, sqlite3_stmt *stmt)
{
    CExportRecord record;
    const qint64 size = file.size();
    for (qint64 counter = 0; !stream.atEnd();) {
        const QString chunk = stream.readLine(MaxChunk);
        const bool header = counter < 3;
        if (header && !isHeaderLine(counter, chunk)) {
            qWarning() << this << "::ImportFile(): wrong header";
            return LoadResult::Failed;
        }
        const bool stored = header || insertRecord(chunk, record, stmt);
        sqlite3_reset(stmt);
        if (!stored)
            return LoadResult::Failed;
        if (++counter % ProgressLines != 0)
            continue;
        if (size > 0)
            Step(static_cast<int>(file.pos() * 100 / size));
        if (IsCancelled())
            return LoadResult::Stopped;
    }
    return LoadResult::Done;
}

bool CMarlekSource::insertRecord(const QString &chunk, CExportRecord &record, sqlite3_stmt *stmt)
{
    if (chunk.size() > BigChunk)
        qWarning() << this << "::ImportFile(): line is too big -" << chunk.size();
    if (!record.parse(chunk))
        return true;
    for (int i = 0; i < CExportRecord::FieldCount; ++i)
        sqlite3_bind_text(stmt, i + 1, record.value(i), record.size(i), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        qWarning() << this << "::ImportFile(): step error(" << rc << ")";
        return false;
    }
    return true;
}
