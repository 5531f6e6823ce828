#include "base/loghandler.h"

#include "base/csettings.h"
#include "base/logflags.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace
{
// Set once at start-up and cleared at shutdown on the main thread; every thread writes through them.
FILE *logFile = nullptr;
bool warningsToStderr = false;

void install(FILE *file, bool toStderr)
{
    logFile = file;
    warningsToStderr = toStderr;
    qInstallMessageHandler(logMessageHandler);
    logFlags.fetch_or(LogDebugLines, std::memory_order_relaxed);
}

void printWarning(QtMsgType type, const QString &text)
{
    if (!warningsToStderr || type == QtDebugMsg || type == QtInfoMsg)
        return;
    const QByteArray line =
        QStringLiteral("marlek-cli: %1: %2\n")
            .arg(type == QtWarningMsg ? QStringLiteral("warning") : QStringLiteral("error"), text)
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}
} // namespace

void installLogHandler()
{
    install(std::fopen("debug.log", "a+"), false);
}

bool installCommandLineLogHandler(const QString &file, QString *error)
{
    FILE *opened = nullptr;
    if (!file.isEmpty()) {
        opened = std::fopen(QFile::encodeName(file).constData(), "a+");
        if (!opened) {
            *error = QStringLiteral("can't open the log file %1: %2").arg(file, qt_error_string());
            return false;
        }
    }
    install(opened, true);
    return true;
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    printWarning(type, text);
    FILE *file = logFile;
    if (!file)
        return;
    // ISO 8601 without fractions or zone designator, e.g. "2024-05-17T08:30:00" (always UTC).
    const QByteArray when =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLocal8Bit();
    const QByteArray message = text.toLocal8Bit();
    // One formatted write per line: the runtime's stream lock keeps lines of different threads apart.
    switch (type) {
    case QtCriticalMsg:
        std::fprintf(file, "%s [Critical]\t - %s\n", when.constData(), message.constData());
        break;
    case QtFatalMsg:
        std::fprintf(file, "%s [Fatal]\t - %s\n", when.constData(), message.constData());
        std::fflush(file);
        std::abort();
    case QtWarningMsg:
        std::fprintf(file, "%s [Warning]\t - %s\n", when.constData(), message.constData());
        break;
    default:
        if (logFlags.load(std::memory_order_relaxed) & LogDebugLines)
            std::fprintf(file, "%s [Debug]\t - %s\n", when.constData(), message.constData());
        break;
    }
    std::fflush(file);
}

void applyDebugLevel()
{
    logFlags.store(CSettings::debugLevel(), std::memory_order_relaxed);
}

// The handler goes first, so no message can reach a file that is being closed.
void removeLogHandler()
{
    qInstallMessageHandler(nullptr);
    logFlags.fetch_and(~LogDebugLines, std::memory_order_relaxed);
    FILE *file = logFile;
    logFile = nullptr;
    if (file)
        std::fclose(file);
}
