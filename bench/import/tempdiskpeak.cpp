/*
 * Measures the peak disk use of this process's open files below one folder. Start launches a
 * thread that keeps the largest sample; Stop joins it and returns that peak. The two atomics carry
 * state between the threads.
 */
#include "tempdiskpeak.h"

#include "benchdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

TempDiskPeak::TempDiskPeak(const QString &parent)
    : folder(QDir(parent).absoluteFilePath(QStringLiteral("tmp-%1").arg(QCoreApplication::applicationPid())))
{
    if (!QDir().mkpath(folder))
        benchdata::fail("can't make the temporary folder");
    qputenv("SQLITE_TMPDIR", QFile::encodeName(folder));
}

TempDiskPeak::~TempDiskPeak()
{
    // The thread uses this object's members, so it must end before they go.
    Stop();
    QDir(folder).removeRecursively();
}

void TempDiskPeak::Start()
{
    // Assigning over a joinable std::thread would terminate the process.
    Stop();
    peak = 0;
    running = true;
    sampler = std::thread([this] {
        while (running) {
            peak = std::max(peak.load(), sample());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

qint64 TempDiskPeak::Stop()
{
    running = false;
    // Not joinable before Start or after an earlier Stop, which then just returns the last peak.
    if (sampler.joinable())
        sampler.join();
    return peak;
}

qint64 TempDiskPeak::sample() const
{
    // The slash keeps tmp-12 from matching tmp-123.
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    qint64 bytes = 0;
    DIR *descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return 0;
    while (const dirent *entry = readdir(descriptors)) {
        const QByteArray path = QByteArray("/proc/self/fd/") + entry->d_name;
        char target[4096];
        const ssize_t size = ::readlink(path.constData(), target, sizeof target);
        struct stat info = {};
        // An unlinked target keeps its path prefix, and stat through the descriptor's link still
        // reaches it. Blocks count allocated space: 8 give 4096 bytes.
        if (size > 0 && QByteArray(target, int(size)).startsWith(prefix) &&
            ::stat(path.constData(), &info) == 0)
            bytes += qint64(info.st_blocks) * 512;
    }
    closedir(descriptors);
    return bytes;
}
