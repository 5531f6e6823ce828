/*
 * Keeps a stack of message captures. The constructor puts the new object on top and installs
 * handler(), the destructor restores the capture and handler it replaced, so captures must be
 * destroyed newest first. handler() files each message under the top capture, and one lock guards
 * the stack and the collected lines.
 */
#include "testlog.h"

#include <mutex>

namespace
{
// Worker threads of an object that outlives a capture may still be logging: the current capture
// is only reached under this lock.
std::mutex captureLock;
TestLog *current = nullptr;

QString levelOf(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return QStringLiteral("[Warning] ");
    case QtCriticalMsg:
        return QStringLiteral("[Critical] ");
    case QtFatalMsg:
        return QStringLiteral("[Fatal] ");
    default:
        return QStringLiteral("[Debug] ");
    }
}
} // namespace

TestLog::TestLog(Echo echo) : m_previous(nullptr), m_outer(nullptr), m_echo(echo)
{
    std::lock_guard<std::mutex> lock(captureLock);
    m_outer = current;
    current = this;
    m_previous = qInstallMessageHandler(&TestLog::handler);
}

TestLog::~TestLog()
{
    std::lock_guard<std::mutex> lock(captureLock);
    qInstallMessageHandler(m_previous);
    current = m_outer;
}

void TestLog::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Chosen under the lock but called after its release, so other threads can log while the echo
    // runs.
    QtMessageHandler echo = nullptr;
    {
        std::lock_guard<std::mutex> lock(captureLock);
        // A thread may already be in here when the last capture goes; its message is dropped.
        if (!current)
            return;
        current->m_lines << levelOf(type) + text;
        // An inner capture's previous handler is this one; nothing more is passed on then.
        if (current->m_echo == Echoed && current->m_previous != &TestLog::handler)
            echo = current->m_previous;
    }
    if (echo)
        echo(type, context, text);
}

QStringList TestLog::lines() const
{
    std::lock_guard<std::mutex> lock(captureLock);
    return m_lines;
}

QStringList TestLog::texts() const
{
    QStringList texts;
    // Cuts behind the first "] ", so "[Warning] a] b" gives "a] b".
    for (const QString &line : lines())
        texts << line.mid(line.indexOf(QLatin1String("] ")) + 2);
    return texts;
}

void TestLog::clear()
{
    std::lock_guard<std::mutex> lock(captureLock);
    m_lines.clear();
}

int TestLog::count(const QString &text, const QString &level) const
{
    // Without a level the prefix is empty, and every line starts with that.
    const QString prefix = level.isEmpty() ? QString() : QLatin1Char('[') + level + QLatin1Char(']');
    int n = 0;
    for (const QString &line : lines())
        n += line.startsWith(prefix) && line.contains(text);
    return n;
}

bool TestLog::has(const QString &prefix, const QString &text) const
{
    for (const QString &line : lines())
        if (line.startsWith(prefix) && line.contains(text))
            return true;
    return false;
}
