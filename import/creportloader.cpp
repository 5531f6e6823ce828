#include "import/creportloader.h"

#include "import/crawrowsink.h"
#include "import/creportprefetch.h"
#include "import/creportreader.h"
#include "import/csource.h"
#include "import/importprogress.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace
{
const int BigChunk = 4995;
const int PaceSeconds = CImportOptions::PauseSeconds;

// Names that do not decode in the file system's encoding cannot be opened through Qt, whose
// listing leaves them out: they are found in the folder's own listing.
QStringList undecodableNames(const QString &dir)
{
    QStringList names;
#ifdef Q_OS_UNIX
    DIR *folder = opendir(QFile::encodeName(dir).constData());
    if (!folder)
        return names;
    while (const dirent *entry = readdir(folder)) {
        const QByteArray name(entry->d_name);
        // Hidden entries are passed over, as by the listing of the files.
        if (!name.startsWith('.') && QFile::encodeName(QFile::decodeName(name)) != name)
            names << QFile::decodeName(name);
    }
    closedir(folder);
#else
    Q_UNUSED(dir)
#endif
    return names;
}
} // namespace

CReportLoader::CReportLoader(CRawRowSink &sink, CSource &source, const CImportOptions &options,
                             FilesLoaded filesLoaded)
    : sink(&sink), source(source), options(options), filesLoaded(std::move(filesLoaded))
{
}

void CReportLoader::Clear()
{
    records.clear();
    sink->Clear();
}

QList<ImportRecord> CReportLoader::TakeRecords()
{
    QList<ImportRecord> taken;
    taken.swap(records);
    return taken;
}

int CReportLoader::ImportDirectory(const QString &dir)
{
    qDebug() << &source << "::ImportDirectory(" << dir << ")";
    failedFiles.clear();
    skipped.clear();
    reportCount = 0;
    if (!source.HasWorkingDirectory()) {
        qWarning() << &source << "::ImportDirectory(): no wd";
        return 0;
    }
    const QDir directory(dir);
    if (!directory.exists()) {
        qWarning() << &source << "::ImportDirectory(): no such path -" << dir;
        return 0;
    }
    const QStringList reports = findReports(dir);
    reportCount = reports.size();
    if (reports.isEmpty()) {
        qDebug() << &source << "::ImportDirectory(): no reps detected";
        return 0;
    }
    return loadReports(dir, reports);
}

// Only regular files, links resolved: opening a pipe or a device would block for good. A file
// that is no report is passed over; one that cannot be read, and a subfolder, is named.
QStringList CReportLoader::findReports(const QString &dir)
{
    QStringList reports;
    for (const QString &name : undecodableNames(dir)) {
        qWarning() << &source << "::ImportDirectory(): a name not valid in the file system's encoding -"
                   << name;
        skipped << SkippedEntry{name, Skipped::BadName};
    }
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        if (!QFileInfo(path).isFile())
            continue;
        if (source.IsFileValid(path)) {
            reports << name;
        } else if (QFile file(path); !file.open(QIODevice::ReadOnly)) {
            qWarning() << &source << "::ImportDirectory(): can't open -" << name;
            skipped << SkippedEntry{name, Skipped::CantOpen};
        }
    }
    findSubfolders(dir);
    return reports;
}

// The folders that hold something: their reports, if any, are not imported.
void CReportLoader::findSubfolders(const QString &dir)
{
    for (const QString &name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        if (!QDir(dir + QLatin1Char('/') + name).isEmpty()) {
            qWarning() << &source << "::ImportDirectory(): subfolder not read -" << name;
            skipped << SkippedEntry{name, Skipped::Subfolder};
        }
}

// Each file's share of the bar is computed from its position, so the bar moves for any number
// of files.
int CReportLoader::loadReports(const QString &dir, const QStringList &reports)
{
    using namespace ImportProgress;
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
    for (int i = 0; i < n && !source.IsCancelled(); ++i) {
        const int begin = FilesBegin + int(qint64(FilesEnd - FilesBegin) * i / n);
        const int end = FilesBegin + int(qint64(FilesEnd - FilesBegin) * (i + 1) / n);
        const qint64 started = elapsed.elapsed();
        source.SetState(begin, reports.at(i));
        source.SetRange(begin, end);
        if (source.ImportFile(paths.at(i))) {
            ++loaded;
            busy += elapsed.elapsed() - started;
            pace(elapsed.elapsed() - started, i == n - 1);
        } else {
            qWarning() << &source << "::ImportDirectory(): file import error -" << reports.at(i);
            failedFiles << reports.at(i);
            busy += elapsed.elapsed() - started;
        }
        source.ResetRange();
        filesLoaded(i + 1, n, secondsLeft(elapsed.elapsed(), busy, i + 1, n));
    }
    prefetch = nullptr;
    return loaded;
}

// The files still to load at the pace so far, and the processing, which takes about as long
// again as the loading without its pauses.
int CReportLoader::secondsLeft(qint64 elapsedMs, qint64 busyMs, int done, int total)
{
    const double perFile = double(elapsedMs) / done;
    const double loading = perFile * (total - done);
    const double processing = double(busyMs) / done * total * 1.3;
    return int((loading + processing) / 1000.0 + 0.5);
}

// The file's own time counts in milliseconds: whole seconds of the clock would count a file that
// loaded across a second's turn as a second, and cut its pause short.
void CReportLoader::pace(qint64 fileMs, bool last)
{
    const qint64 pause = PaceSeconds * 1000 - qMax<qint64>(0, fileMs);
    if (!options.paced || last || pause <= 0)
        return;
    // Sleeps in slices so that a cancel does not wait for the whole pause.
    QElapsedTimer timer;
    timer.start();
    while (!source.IsCancelled() && timer.elapsed() < pause)
        QThread::msleep(static_cast<unsigned long>(qBound<qint64>(1, pause - timer.elapsed(), 50)));
}

bool CReportLoader::IsFileValid(const QString &path)
{
    qDebug() << &source << "::IsFileValid(" << path << ")";
    CReportReader reader;
    if (!reader.open(path)) {
        qDebug() << &source << "::IsFileValid(): can't open file";
        return false;
    }
    for (int counter = 1; !reader.atEnd(); ++counter) {
        const QString line = reader.readLine();
        if (line.isEmpty() || !CRecordBatch::isHeaderLine(counter - 1, line)) {
            qDebug() << &source << "::IsFileValid(): wrong header";
            return false;
        }
        if (counter == 3)
            return true;
    }
    qDebug() << &source << "::IsFileValid(): stream has ended prematurely";
    return false;
}

bool CReportLoader::ImportFile(const QString &path)
{
    qDebug() << &source << "::ImportFile(" << path << ")";
    if (!source.HasWorkingDirectory()) {
        qWarning() << &source << "::ImportFile(): no wd";
        return false;
    }
    ImportRecord record;
    record.fileName = QFileInfo(path).fileName();
    record.start = QDateTime::currentDateTime();
    // A report of the folder being loaded has been read ahead; any other is read beside.
    CReportPrefetch::Opening opening;
    std::unique_ptr<CReportPrefetch> own;
    CReportPrefetch *reader = prefetch;
    if (!reader || !reader->Begin(path, &opening)) {
        own = std::make_unique<CReportPrefetch>(QStringList{path});
        reader = own.get();
        reader->Begin(path, &opening);
    }
    if (!opening.opened) {
        qWarning() << &source << "::ImportFile(): can't open file";
        return false;
    }
    record.encoding = opening.encoding;
    if (!sink->BeginFile()) {
        qWarning() << &source << qPrintable(QStringLiteral("::ImportFile(): ") + sink->ErrorString());
        return endFile(true);
    }
    return loadFile(*reader, opening.size, record);
}

bool CReportLoader::loadFile(CReportPrefetch &reader, qint64 size, ImportRecord &record)
{
    record.firstRow = sink->LastRow() + 1;
    const LoadResult result = loadRecords(reader, size, record);
    if (result == LoadResult::Failed || source.IsCancelled())
        return endFile(result == LoadResult::Failed);
    if (!reader.Unchanged()) {
        qWarning() << &source << "::ImportFile(): the file changed while it was loaded";
        return endFile(true);
    }
    record.lastRow = sink->LastRow();
    if (!sink->EndFile(true)) {
        // A file whose rows did not reach the table must not count as loaded.
        qWarning() << &source << qPrintable(QStringLiteral("::ImportFile(): ") + sink->ErrorString());
        return false;
    }
    if (record.lastRow < record.firstRow)
        qWarning() << &source << "::ImportFile(): no usable records in" << record.fileName;
    record.stop = QDateTime::currentDateTime();
    records.append(record);
    return true;
}

// The error and the cancel ending: the file's rows go. Cancelling is no error for the caller.
bool CReportLoader::endFile(bool failed)
{
    qDebug() << &source << "::ImportFile(): error/cancel flag detected, rollback...";
    if (!sink->EndFile(false))
        qWarning() << &source << qPrintable(QStringLiteral("::ImportFile(): ") + sink->ErrorString());
    return !failed;
}

CReportLoader::LoadResult CReportLoader::loadRecords(CReportPrefetch &reader, qint64 size, ImportRecord &file)
{
    FileState state;
    while (const std::unique_ptr<CRecordBatch> batch = reader.Next()) {
        for (int i = 0; i < batch->count(); ++i) {
            const bool stored = loadChunk(*batch, batch->chunk(i), file, state);
            if (!stored)
                return LoadResult::Failed;
        }
        // A batch that is not full is the report's last.
        if (batch->count() < CRecordBatch::Chunks)
            continue;
        if (size > 0)
            source.Step(static_cast<int>(batch->position() * 100 / size));
        if (source.IsCancelled())
            return LoadResult::Stopped;
    }
    return LoadResult::Done;
}

bool CReportLoader::loadChunk(const CRecordBatch &batch, const CRecordBatch::Chunk &chunk, ImportRecord &file,
                              FileState &state)
{
    if (chunk.kind != CRecordBatch::Data) {
        if (chunk.kind == CRecordBatch::BadHeader)
            qWarning() << &source << "::ImportFile(): wrong header";
        return chunk.kind == CRecordBatch::GoodHeader;
    }
    if (chunk.size > BigChunk)
        qWarning() << &source << "::ImportFile(): line is too big -" << chunk.size;
    if (!chunk.continued)
        state.longCounted = false;
    if (chunk.parsed != CExportRecord::Record) {
        countLeftOut(chunk, file, state);
        return true;
    }
    if (sink->Add(batch, chunk.record))
        return true;
    qWarning() << &source << qPrintable(QStringLiteral("::ImportFile(): ") + sink->ErrorString());
    return false;
}

// A blank line is no record that went missing. An overlong line whose pieces are no records
// (a field of millions of characters) is one record too long, not many with too few fields.
void CReportLoader::countLeftOut(const CRecordBatch::Chunk &chunk, ImportRecord &file, FileState &state)
{
    static const LeftOut reasons[] = {LeftOut::Count, LeftOut::Fields, LeftOut::Type, LeftOut::Figure};
    if (chunk.blank || (chunk.longLine && state.longCounted))
        return;
    state.longCounted = chunk.longLine;
    ++file.leftOut[int(chunk.longLine ? LeftOut::Long : reasons[chunk.parsed])];
}
