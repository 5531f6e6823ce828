#ifndef TESTLOG_H
#define TESTLOG_H

#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects (from every thread) the log lines written while it exists ("[Warning] text" / "[Debug] text").
class TestLog
{
public:
    TestLog()
    {
        previous = qInstallMessageHandler(&TestLog::handler);
        instance() = this;
    }
    ~TestLog()
    {
        qInstallMessageHandler(previous);
        instance() = nullptr;
    }

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return collected;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        collected.clear();
    }
    // Lines containing `text`, optionally only those of one level ("Warning", "Debug").
    int count(const QString &text, const QString &level = QString()) const
    {
        int n = 0;
        for (const QString &line : lines())
            if (line.contains(text) && (level.isEmpty() || line.startsWith(QLatin1Char('[') + level)))
                ++n;
        return n;
    }

private:
    static TestLog *&instance()
    {
        static TestLog *current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        TestLog *log = instance();
        if (!log)
            return;
        const char *level = type == QtDebugMsg     ? "[Debug] "
                            : type == QtWarningMsg ? "[Warning] "
                                                   : "[Other] ";
        std::lock_guard<std::mutex> lock(log->mutex);
        log->collected << QLatin1String(level) + text;
    }

    QtMessageHandler previous;
    mutable std::mutex mutex;
    QStringList collected;
};

#endif
