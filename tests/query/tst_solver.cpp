#include "base/logflags.h"
#include "db/cdbconnection.h"
#include "db/csqlitedb.h"
#include "query/csqlitesolver.h"
#include "query/csqlitesolverthread.h"
#include "tests/support/testlog.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A row every fifty thousand of ten billion combinations, each through the row callback:
// cancellable at every row, and far from the bound of an answer's rows for hours.
const QString kEndless =
    QStringLiteral("select a.t_id_x from t a, t b, t c, t d, t e where (b.t_id_x * 10000 + "
                   "c.t_id_x * 100 + d.t_id_x + e.t_id_x) % 50000 = 0");
// Ten billion rows counted into one row at the very end: hours of work that only an interrupt of
// the running statement stops.
const QString kSlowAggregate = QStringLiteral("select count(*) from t a, t b, t c, t d, t e");

QString number(int i)
{
    return QString::number(i);
}

// Signatures of the answers received so far, each with its rows.
QMultiMap<QString, QVariantList> answers(const QSignalSpy &spy)
{
    QMultiMap<QString, QVariantList> byKey;
    for (const QList<QVariant> &call : spy)
        byKey.insert(call.at(0).toString(), call.at(1).toList());
    return byKey;
}
// What the workers answer, counted on their threads as they answer, before the solver hands any
// answer over. Each worker is listened to from its first log line, which it writes on its own
// thread before it serves a statement; the listener comes after the solver's own.
QSemaphore workerAnswers;
QtMessageHandler testHandler = nullptr;

void listenToWorkers(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    auto *worker = qobject_cast<CSqliteSolverThread *>(QThread::currentThread());
    if (worker && text.endsWith(QLatin1String("::run()")))
        QObject::connect(worker, &CSqliteSolverThread::stmtSolved, [] { workerAnswers.release(); });
    testHandler(type, context, text);
}
} // namespace

class tst_Solver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void swarmSize();
    void everyStatementAnsweredOnce();
    void resetDropsQueuedAndCancelsRunning();
    void closedControllerIgnoresCloseAndReset();
    void unreadableDatabaseFailsStatements();
    void queuedWhileClosedServedByNextSwarm();
    void answersInWhileOneIsHandledFollowAtOnce();
    void fullQueueRefusesAtOnce_data();
    void fullQueueRefusesAtOnce();

private:
    void finish(CSqliteSolver &solver);
    QTemporaryDir dir;
};

void tst_Solver::initTestCase()
{
    QVERIFY(CSqliteDB::Create(dir.filePath(QStringLiteral("cache.dat"))));
    CSqliteDB db;
    QVERIFY(db.Open(dir.filePath(QStringLiteral("cache.dat")), QString(), false, false));
    // The recursive select counts x from 1 to 100, so row 7 holds 7, 3.5 and 'n7'. Dividing by 2.0
    // rather than 2 keeps the fraction.
    QVERIFY(db.ExecStmt(
        QStringLiteral("create table t (t_id_x integer, t_n_v real, t_s_name text);"
                       "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100)"
                       " insert into t select x, x / 2.0, 'n' || x from c;")));
}

// Stops the swarm (what it answered and was not handed over yet is dropped) and runs what was
// posted.
void tst_Solver::finish(CSqliteSolver &solver)
{
    // Closing comes first so that no worker adds answers once the events are delivered; a late
    // duplicate then reaches the spy before the caller counts.
    solver.CloseWorkingDirectory();
    QCoreApplication::processEvents();
}

void tst_Solver::swarmSize()
{
    TestLog log;
    CSqliteSolver solver;
    QCOMPARE(solver.MaxNumber(), qMax(1, QThread::idealThreadCount()));
    QCOMPARE(log.count(QStringLiteral("CSqliteSolver::CSqliteSolver(): maxnumber = ") +
                       number(solver.MaxNumber())),
             1);
    // A swarm of a given size (a server session's) until the next open of the session's own file.
    solver.OpenConnections(
        [](QString *error) {
            *error = QStringLiteral("no connection");
            return std::unique_ptr<CDbConnection>();
        },
        3);
    QCOMPARE(solver.MaxNumber(), 3);
    const QString opening = QStringLiteral("::run(): error opening db -");
    const QString warning = QStringLiteral("Warning");
    QTRY_COMPARE(log.count(opening, warning), 3);
    solver.ResetSwarm();
    QCOMPARE(solver.MaxNumber(), 3);
    QTRY_COMPARE(log.count(opening, warning), 6);
    QVERIFY(solver.OpenWorkingDirectory(dir.path(), QString()));
    QCOMPARE(solver.MaxNumber(), qMax(1, QThread::idealThreadCount()));
    finish(solver);
}

void tst_Solver::everyStatementAnsweredOnce()
{
    TestLog log;
    CSqliteSolver solver;
    QSignalSpy spy(&solver, &CSqliteSolver::stmtResolved);
    QVERIFY(solver.OpenWorkingDirectory(dir.path(), QString()));
    for (int i = 1; i <= 10; ++i)
        solver.AddStmt(i, QStringLiteral("select t_id_x, t_n_v from t where t_id_x = ") + number(i));
    // A null signature, an empty text and a failing query must bring no answer. With the ten
    // numbered statements and "names", 14 are added and 11 answered.
    solver.AddStmt(QVariant(), QStringLiteral("select 1"));
    solver.AddStmt(QStringLiteral("empty"), QString());
    solver.AddStmt(QStringLiteral("bad"), QStringLiteral("select nothing from nowhere"));
    solver.AddStmt(QStringLiteral("names"), QStringLiteral("select t_s_name from t where t_id_x <= 3"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 11, 20000);
    finish(solver);

    const auto got = answers(spy);
    QCOMPARE(got.size(), 11);
    for (int i = 1; i <= 10; ++i) {
        QCOMPARE(got.count(number(i)), 1);
        // A row of several columns arrives as a nested list, here {"3", 1.5} for i = 3, while a
        // one-column row is the bare value. The explicit QVariant keeps the braces from being
        // taken as the outer list itself.
        QCOMPARE(got.value(number(i)), (QVariantList{QVariant(QVariantList{number(i), i / 2.0})}));
    }
    QCOMPARE(got.value(QStringLiteral("names")),
             (QVariantList{QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")}));
    QCOMPARE(log.count(QStringLiteral("::run(): error in ExecStmt"), QStringLiteral("Warning")), 1);
    QCOMPARE(log.count(QStringLiteral("::AddStmt()")), 14);
}

void tst_Solver::resetDropsQueuedAndCancelsRunning()
{
    TestLog log;
    CSqliteSolver solver;
    QSignalSpy spy(&solver, &CSqliteSolver::stmtResolved);
    // The workers' connections trace their statements, so the test sees the endless one start.
    logFlags.fetch_or(LogStatements);
    QVERIFY(solver.OpenWorkingDirectory(dir.path(), QString()));
    // An endless row stream and slow aggregates occupy every worker; some more wait in the queue.
    solver.AddStmt(QStringLiteral("endless"), kEndless);
    for (int i = 0; i < solver.MaxNumber() + 5; ++i)
        solver.AddStmt(QStringLiteral("slow") + number(i), kSlowAggregate);
    QTRY_VERIFY(log.count(kEndless) > 0);
    logFlags.fetch_and(~LogStatements);
    solver.ResetSwarm();
    QCoreApplication::processEvents();
    QVERIFY(spy.isEmpty());
    QVERIFY(log.count(QStringLiteral("::run(): abort flag up, discarding results...")) >= 1);
    QCOMPARE(log.count(QStringLiteral("::run(): error in ExecStmt")), 0);

    solver.AddStmt(QStringLiteral("after"), QStringLiteral("select count(*) from t"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 20000);
    finish(solver);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("after"));
    QCOMPARE(spy.at(0).at(1).toList(), QVariantList{QStringLiteral("100")});
}

void tst_Solver::closedControllerIgnoresCloseAndReset()
{
    CSqliteSolver solver;
    // Created after the solver, whose constructor logs a line of its own; the empty log expected
    // below would not hold otherwise.
    TestLog log;
    solver.CloseWorkingDirectory();
    QVERIFY(log.lines().isEmpty());
    solver.ResetSwarm(); // takes back no permits it never released, starts nothing
    solver.stopSwarm();
    QCOMPARE(log.count(QStringLiteral("runSwarm")), 0);
    QCOMPARE(log.count(QStringLiteral("::CSqliteSolverThread()")), 0);
}

// A worker without a connection fails each statement it takes with the reason, so that no page
// waits for an answer that cannot come.
void tst_Solver::unreadableDatabaseFailsStatements()
{
    TestLog log;
    QTemporaryDir empty;
    CSqliteSolver solver;
    QSignalSpy spy(&solver, &CSqliteSolver::stmtResolved);
    QSignalSpy failed(&solver, &CSqliteSolver::stmtFailed);
    QVERIFY(solver.OpenWorkingDirectory(empty.path(), QString()));
    solver.AddStmt(1, QStringLiteral("select 1"));
    QTRY_COMPARE(log.count(QStringLiteral("::run(): error opening db -"), QStringLiteral("Warning")),
                 solver.MaxNumber());
    QTRY_COMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0), QVariant(1));
    QVERIFY(!failed.first().at(1).toString().isEmpty());
    solver.ResetSwarm();
    solver.CloseWorkingDirectory();
    QCoreApplication::processEvents();
    QVERIFY(spy.isEmpty());
}

void tst_Solver::queuedWhileClosedServedByNextSwarm()
{
    CSqliteSolver solver;
    QSignalSpy spy(&solver, &CSqliteSolver::stmtResolved);
    solver.AddStmt(QStringLiteral("early"), QStringLiteral("select 42"));
    QVERIFY(solver.OpenWorkingDirectory(dir.path(), QString()));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toList(), QVariantList{QStringLiteral("42")});
}

// Answers waiting while the one before is handled (a page drawing it) are handed over right after
// it, before the timers of the event loop run (the page's layout and paint): the page draws them
// all, then lays out and paints once. One that comes in during the handling is handed over too,
// in that pass or the next.
void tst_Solver::answersInWhileOneIsHandledFollowAtOnce()
{
    workerAnswers.acquire(workerAnswers.available());
    testHandler = qInstallMessageHandler(listenToWorkers);
    CSqliteSolver solver;
    QStringList order;
    connect(&solver, &CSqliteSolver::stmtResolved, this, [&](const QVariant &signature) {
        order << signature.toString();
        if (signature.toString() != QLatin1String("first"))
            return;
        QTimer::singleShot(0, this, [&] { order << QStringLiteral("timer"); });
        solver.AddStmt(QStringLiteral("third"), QStringLiteral("select 3"));
    });
    QVERIFY(solver.OpenWorkingDirectory(dir.path(), QString()));
    // One after the other, and without the event loop, so that both are answered, in this order,
    // before the first is handed over.
    const auto answered = [] { return workerAnswers.tryAcquire(1, 20000); };
    solver.AddStmt(QStringLiteral("first"), QStringLiteral("select 1"));
    QVERIFY(answered());
    solver.AddStmt(QStringLiteral("second"), QStringLiteral("select 2"));
    QVERIFY(answered());
    QTRY_COMPARE(order.size(), 4);
    QCOMPARE(order.mid(0, 2), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QCOMPARE(QSet<QString>(order.begin() + 2, order.end()),
             (QSet<QString>{QStringLiteral("third"), QStringLiteral("timer")}));
    finish(solver);
    qInstallMessageHandler(testHandler);
}

void tst_Solver::fullQueueRefusesAtOnce_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("accepted");
    QTest::newRow("many statements") << 40 << CSqliteSolver::MaxQueued;
    QTest::newRow("long statements") << 1024 * 1024 << int(CSqliteSolver::MaxQueuedChars / (1024 * 1024));
}

// Without a swarm nothing leaves the queue: what passes its bound fails at once, and a reset
// empties it for new statements.
void tst_Solver::fullQueueRefusesAtOnce()
{
    QFETCH(int, length);
    QFETCH(int, accepted);
    const int offered = accepted + 20;
    CSqliteSolver solver;
    QSignalSpy failed(&solver, &CSqliteSolver::stmtFailed);
    const QString stmt = QStringLiteral("select 1 --").leftJustified(length, QLatin1Char('x'));
    int taken = 0;
    for (int i = 0; i < offered; ++i)
        taken += solver.AddStmt(i, stmt) ? 1 : 0;
    QCOMPARE(taken, accepted);
    QTRY_COMPARE(failed.count(), offered - accepted);
    QCOMPARE(failed.at(0).at(0).toInt(), accepted);
    QVERIFY(failed.at(0).at(1).toString().startsWith(QStringLiteral("the question was too large: ")));
    solver.ResetSwarm();
    QVERIFY(solver.AddStmt(QStringLiteral("after"), stmt));
}

QTEST_GUILESS_MAIN(tst_Solver)
#include "tst_solver.moc"
