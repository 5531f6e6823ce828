#ifndef TESTLOG_H
#define TESTLOG_H

#include <QStringList>
#include <QtGlobal>

// Collects the log lines written from every thread while it exists, as "[Debug] text",
// "[Warning] text", "[Critical] text" or "[Fatal] text". The test framework installs its own
// handler when the tests start, so a capture is made inside a test function (or initTestCase),
// never before. Echoed passes every message on to the handler it replaced as well, so the lines
// also show in the test output. Captures nest: the newest one collects until it is destroyed.
class TestLog
{
public:
    enum Echo { Quiet, Echoed };

    explicit TestLog(Echo echo = Quiet);
    ~TestLog();
    TestLog(const TestLog &) = delete;
    TestLog &operator=(const TestLog &) = delete;

    QStringList lines() const;
    // The texts of the lines, without their level.
    QStringList texts() const;
    void clear();
    // Lines containing text, optionally only those of one level ("Debug", "Warning").
    int count(const QString &text, const QString &level = QString()) const;
    // True when a line starts with prefix (its level included, e.g. "[Warning] CSource(0x") and
    // contains text.
    bool has(const QString &prefix, const QString &text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QtMessageHandler m_previous;
    TestLog *m_outer;
    Echo m_echo;
    QStringList m_lines;
};

#endif
