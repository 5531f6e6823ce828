// The progress model and cancel flag shared by the import sources.
#include "import/cmarleksource.h"

#include <QSignalSpy>
#include <QtTest>

// Checks how a source turns a percentage into overall progress and when it tells its listeners.
// Each test builds a fresh CMarlekSource without a working directory and drives it directly, so no
// report is read. In step() the range and the starting progress must be set before the spy is
// attached; otherwise their own signals would be counted along with those of Step().
class TestCSource : public QObject
{
    Q_OBJECT

private slots:
    void step_data();
    void step();
    void signalsCarryProgressAndText();
    void progressInPercentTruncates();
    void prepareLowersCancelFlag();
};

void TestCSource::step_data()
{
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("after"); // -1: nothing emitted

    QTest::newRow("no range") << 0 << 0 << 0 << 50 << -1;
    // 200 + 4800 * 2 / 100 = 296, only 96 past the current 200; one percent more gives 344 and is
    // reported.
    QTest::newRow("96 ahead is not reported") << 200 << 5000 << 200 << 2 << -1;
    QTest::newRow("144 ahead is reported") << 200 << 5000 << 200 << 3 << 344;
    QTest::newRow("whole range") << 200 << 5000 << 200 << 100 << 5000;
    QTest::newRow("scaling truncates") << 0 << 333 << 0 << 50 << 166;
    // The gap has to exceed 100, so landing exactly on it stays silent.
    QTest::newRow("exactly 100 ahead is not reported") << 0 << 1000 << 0 << 10 << -1;
    // 10 percent of this range is 1100, below the 1900 already reached; Step() does not take
    // progress back.
    QTest::newRow("behind is not reported") << 1000 << 2000 << 1900 << 10 << -1;
}

void TestCSource::step()
{
    QFETCH(int, begin);
    QFETCH(int, end);
    QFETCH(int, before);
    QFETCH(int, percent);
    QFETCH(int, after);

    CMarlekSource source;
    source.SetRange(begin, end);
    source.SetProgress(before);
    QSignalSpy spy(&source, &CSource::ImportStateChanged);
    source.Step(percent);
    if (after < 0) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(source.GetProgress(false), before);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), after);
        QCOMPARE(source.GetProgress(false), after);
    }
    // Without a range even a full step has nothing to scale and must stay silent.
    source.ResetRange();
    spy.clear();
    source.Step(100);
    QCOMPARE(spy.count(), 0);
}

void TestCSource::signalsCarryProgressAndText()
{
    CMarlekSource source;
    QSignalSpy spy(&source, &CSource::ImportStateChanged);
    source.SetState(300, QStringLiteral("a"));
    source.SetStateText(QStringLiteral("b"));
    source.SetProgress(400);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0), (QVariantList{300, QStringLiteral("a")}));
    QCOMPARE(spy.at(1), (QVariantList{300, QStringLiteral("b")}));
    QCOMPARE(spy.at(2), (QVariantList{400, QStringLiteral("b")}));
    QCOMPARE(source.GetStateText(), QStringLiteral("b"));
}

void TestCSource::progressInPercentTruncates()
{
    CMarlekSource source;
    source.SetProgress(9999);
    // Progress counts to 10000; rounding would show 100 percent before the end is reached.
    QCOMPARE(source.GetProgress(true), 99);
    QCOMPARE(source.GetProgress(false), 9999);
}

void TestCSource::prepareLowersCancelFlag()
{
    CMarlekSource source;
    source.SetState(700, QStringLiteral("x"));
    source.Cancel();
    QVERIFY(source.IsCancelled());
    QVERIFY(!source.PrepareImport()); // no working directory
    QVERIFY(!source.IsCancelled());
    // Even the refused call has taken progress back from 700 to its starting value.
    QCOMPARE(source.GetProgress(false), 100);
}

QTEST_GUILESS_MAIN(TestCSource)
#include "tst_csource.moc"
