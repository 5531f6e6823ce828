#ifndef TEMPDISKPEAK_H
#define TEMPDISKPEAK_H

#include <QString>

#include <atomic>
#include <thread>

// The most disk the process's open files in one folder took at once, sampled every 50 ms from
// /proc/self/fd: SQLite unlinks its temporary files as soon as it opens them, so only their
// descriptors tell their size.
class TempDiskPeak
{
public:
    // Points SQLite's temporary files to a folder of its own below parent; before SQLite starts.
    explicit TempDiskPeak(const QString &parent);
    ~TempDiskPeak();
    TempDiskPeak(const TempDiskPeak &) = delete;
    TempDiskPeak &operator=(const TempDiskPeak &) = delete;

    void Start();
    // The peak in bytes since Start().
    qint64 Stop();

private:
    qint64 sample() const;

    QString folder;
    std::atomic<bool> running{false};
    std::atomic<qint64> peak{0};
    std::thread sampler;
};

#endif
