#ifndef CREPORTPREFETCH_H
#define CREPORTPREFETCH_H

#include "import/crecordbatch.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Reads and parses reports, in the order given, on a thread of its own, a few batches ahead of
// the loader that takes them: the loader's thread is left to write the rows. What is read ahead
// is bounded, however long the reports.
class CReportPrefetch
{
public:
    struct Opening {
        bool opened = false;
        QString encoding;
        qint64 size = 0;
        QDateTime modified;
    };

    explicit CReportPrefetch(const QStringList &paths);
    ~CReportPrefetch();
    CReportPrefetch(const CReportPrefetch &) = delete;
    CReportPrefetch &operator=(const CReportPrefetch &) = delete;

    // Moves on to the report `path`, passing over what is left of the one before; false when
    // `path` is not the next of the list.
    bool Begin(const QString &path, Opening *opening);
    // The next batch of the report begun; none at its end.
    std::unique_ptr<CRecordBatch> Next();
    // After the end: whether the report has kept the size and time it had when it was opened,
    // while it was read and since.
    bool Unchanged() const;

private:
    enum class Kind { Open, Batch, End };
    struct Event {
        Kind kind;
        Opening opening;
        std::unique_ptr<CRecordBatch> batch;
        bool unchanged;
    };

    void run();
    bool readReport(const QString &path);
    bool push(Event event);
    Event pop();

    const QStringList paths;
    int next = 0;
    Opening current;
    bool inReport = false;
    bool unchanged = true;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Event> events;
    int batches = 0;
    bool stopping = false;
    std::thread worker;
};

#endif
