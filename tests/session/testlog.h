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
        {
            std::lock_guard<std::mutex> lock(guard());
            instance() = this;
        }
        previous = qInstallMessageHandler(&TestLog::handler);
    }
    // Worker threads of a cache that outlives the log may still be writing: detach under the lock.
    ~TestLog()
    {
        qInstallMessageHandler(previous);
        std::lock_guard<std::mutex> lock(guard());
        instance() = nullptr;
    }

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(guard());
        return collected;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(guard());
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
    static std::mutex &guard()
    {
        static std::mutex mutex;
        return mutex;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        const char *level = type == QtDebugMsg     ? "[Debug] "
                            : type == QtWarningMsg ? "[Warning] "
                                                   : "[Other] ";
        std::lock_guard<std::mutex> lock(guard());
        if (TestLog *log = instance())
            log->collected << QLatin1String(level) + text;
    }

    QtMessageHandler previous;
    QStringList collected;
};

#endif
