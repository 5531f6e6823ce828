/*
 * Runs a worker thread that turns reports into a queue of events, which the loader takes through
 * Begin() and Next(). An opened report gives an Open event, its batches and an End; one that can't
 * be opened gives the Open alone. push() and pop() share the queue, the batch count and the stop
 * flag under one mutex and one condition variable. Begin() has to follow the order of the paths,
 * and Unchanged() needs a successful Begin() before it.
 */
#include "import/creportprefetch.h"

#include "import/creportreader.h"

namespace
{
// Batches read ahead at most: a few thousand lines.
const int MaxBatches = 8;
} // namespace

// The worker is the last member declared, so the queue, the mutex and the flags exist before the
// thread starts to use them.
CReportPrefetch::CReportPrefetch(const QStringList &paths) : paths(paths), worker(&CReportPrefetch::run, this)
{
}

CReportPrefetch::~CReportPrefetch()
{
    {
        // Without the lock, the worker could miss the wake-up between its test and its wait, and
        // join() would hang.
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    worker.join();
}

bool CReportPrefetch::Begin(const QString &path, Opening *opening)
{
    if (next >= paths.size() || paths.at(next) != path)
        return false;
    // Next() takes the End event too, so the pop() below gets this report's Open event.
    while (Next()) // the rest of a report whose loading stopped
        ;
    Event event = pop();
    ++next;
    *opening = current = event.opening;
    inReport = opening->opened;
    unchanged = true;
    return true;
}

std::unique_ptr<CRecordBatch> CReportPrefetch::Next()
{
    if (!inReport)
        return nullptr;
    Event event = pop();
    if (event.kind == Kind::End) {
        unchanged = event.unchanged;
        inReport = false;
    }
    // An End event carries no batch, so the caller gets null.
    return std::move(event.batch);
}

bool CReportPrefetch::Unchanged() const
{
    return unchanged && CReportReader::unchanged(paths.at(next - 1), current.size, current.modified);
}

void CReportPrefetch::run()
{
    for (const QString &path : paths)
        if (!readReport(path))
            return;
}

// False once the prefetch is stopping.
bool CReportPrefetch::readReport(const QString &path)
{
    CReportReader reader;
    Event open{Kind::Open, Opening(), nullptr, true};
    open.opening.opened = reader.open(path);
    if (open.opening.opened) {
        open.opening.encoding = reader.encoding();
        open.opening.size = reader.size();
        open.opening.modified = reader.modifiedAt();
    }
    const bool opened = open.opening.opened;
    if (!push(std::move(open)))
        return false;
    if (!opened)
        return true;
    for (qint64 read = 0; !reader.atEnd();) {
        auto batch = std::make_unique<CRecordBatch>();
        batch->read(reader, read);
        read += batch->count();
        if (!push({Kind::Batch, Opening(), std::move(batch), true}))
            return false;
    }
    return push({Kind::End, Opening(), nullptr, reader.unchanged()});
}

bool CReportPrefetch::push(Event event)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Only batches are counted, but any event waits here while eight of them are queued.
    changed.wait(lock, [this] { return stopping || batches < MaxBatches; });
    if (stopping)
        return false;
    if (event.kind == Kind::Batch)
        ++batches;
    events.push_back(std::move(event));
    lock.unlock();
    changed.notify_all();
    return true;
}

CReportPrefetch::Event CReportPrefetch::pop()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !events.empty(); });
    Event event = std::move(events.front());
    events.pop_front();
    if (event.kind == Kind::Batch)
        --batches;
    lock.unlock();
    changed.notify_all();
    return event;
}
