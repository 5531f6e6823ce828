// Peak resident memory of "marlek-cli import --no-pace" of the million-line report.
#include "benchdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Done before the fork, so that a report still to be generated is written by this process and
    // the child only imports it.
    benchdata::reportFile();
    QTemporaryDir dir;
    const QByteArray cli =
        (qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli")).toLocal8Bit();
    const QByteArray session = dir.filePath(QStringLiteral("session")).toLocal8Bit();
    const QByteArray reports = benchdata::reportDirectory().toLocal8Bit();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // execl returns only when it fails, so a failed chdir or exec both end at _exit. The 127
        // then reaches the parent as a failed import, and _exit runs none of the exit handlers
        // copied from the parent.
        if (chdir(dir.path().toLocal8Bit().constData()) == 0)
            execl(cli.constData(), cli.constData(), "import", "--no-pace", "--create", "Bench",
                  session.constData(), reports.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        benchdata::fail("marlek-cli import failed (is MARLEK_BIN_DIR set?)");
    // Linux gives ru_maxrss in kilobytes, here for the waited child alone: 153600 would print as
    // 150.0.
    std::printf(
        "bench import_peak_rss: %.1f (MB peak resident memory of marlek-cli import --no-pace of %lld data "
        "lines; goal 150)\n",
        usage.ru_maxrss / 1024.0, static_cast<long long>(benchdata::DataLines));
    return 0;
}
