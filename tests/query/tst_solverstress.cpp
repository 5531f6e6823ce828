/*
 * Puts a CYvCache under load with 400 rounds of ten statements, mixed with cancels and closes, and
 * checks that answers are right and not repeated. A statement's result can be computed from its
 * signature, so the StmtSolved handler judges an answer without knowing when it was sent. The
 * handler counts answers per signature, and drain polls those counts while the event loop runs.
 */
#include "base/csettings.h"
#include "db/csqlitedb.h"
#include "session/cyvcache.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
const int kRows = 20000;
const int kResidues = 7;

QString stmtFor(int signature)
{
    // Signature 9 gives "select 9 as s_n_sig, count(*) from t where (t_id_x % 7 = 2)". The lone %
    // before a space is no place marker, so arg() leaves it as the SQL operator.
    return QStringLiteral("select %1 as s_n_sig, count(*) from t where (t_id_x % %2 = %3)")
        .arg(signature)
        .arg(kResidues)
        .arg(signature % kResidues);
}

QVariantList expectedFor(int signature)
{
    const int residue = signature % kResidues;
    // 20000 is 7 * 2857 + 1, so residue 1 has 2858 rows and the others 2857. Residue 0 never gets
    // an extra row because ids start at 1, not 0.
    const int count = kRows / kResidues + (residue != 0 && residue <= kRows % kResidues ? 1 : 0);
    return QVariantList{QVariant(QVariantList{double(signature), QString::number(count)})};
}

// Streams rows without end: only a cancel stops it.
const QString kLong = QStringLiteral("select a.t_id_x from t a, t b where (1)");
} // namespace

class tst_SolverStress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void resetsAndClosesUnderLoad();

private:
    bool drain(int from, int to);

    // Declared before the cache, so it is destroyed after it and the files are not removed while
    // the cache still exists.
    QTemporaryDir dir;
    QString wd;
    QString key;
    CYvCache cache;
    QMap<int, int> answered;
    int wrongRows = 0;
};

void tst_SolverStress::initTestCase()
{
    key = CSettings::sessionKeyText();
    wd = dir.filePath(QStringLiteral("00001"));
    QVERIFY(cache.CreateWorkingDirectory(wd, key, QStringLiteral("stress")));
    CSqliteDB db;
    QVERIFY(db.Open(wd + QStringLiteral("/cache.dat"), key, false, false));
    QVERIFY(db.ExecStmt(
        QStringLiteral("create table t (t_id_x integer primary key, t_s_name text);"
                       "with recursive c(x) as (select 1 union all select x + 1 from c where x < %1)"
                       " insert into t select x, 'row ' || x from c;")
            .arg(kRows)));
    db.Close();
    QFile file(wd + QStringLiteral("/cache.dat"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.read(16).startsWith("SQLite format 3")); // the session is encrypted

    // With this as the context object the handler runs in the test object's thread, so the
    // counters need no lock.
    connect(&cache, &CYvCache::StmtSolved, this, [this](const QVariant &signature, const QVariantList &rows) {
        const int id = signature.toInt();
        ++answered[id];
        if (rows != expectedFor(id))
            ++wrongRows;
    });
}

// Waits until every statement in [from, to) has been answered.
bool tst_SolverStress::drain(int from, int to)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int missing = 0;
        for (int i = from; i < to; ++i)
            missing += answered.contains(i) ? 0 : 1;
        if (missing == 0)
            return true;
        if (timer.elapsed() > 600000)
            return false;
        QTest::qWait(5);
    }
}

void tst_SolverStress::resetsAndClosesUnderLoad()
{
    QVERIFY(cache.OpenWorkingDirectory(wd, key, false, false));
    int next = 0;
    int keptSince = 0; // statements from here on must all be answered
    int drained = 0;
    // Cycles of 25 rounds: resets and closes first, then quiet rounds whose statements must all
    // be answered by the end of the cycle.
    for (int round = 1; round <= 400; ++round) {
        for (int k = 0; k < 10; ++k, ++next)
            QVERIFY(cache.RunSqlStmtAsync(next, stmtFor(next)));
        // Phases 4, 8 and 12 close and reopen, the other phases up to 12 cancel, 13 to 24 stay
        // quiet and 0 drains. A cycle thus checks the 13 rounds after phase 12, or 130 statements;
        // 16 cycles give 2080, above the 1000 demanded at the end.
        const int phase = round % 25;
        if (phase == 0) {
            QVERIFY(drain(keptSince, next));
            drained += next - keptSince;
            keptSince = next;
        } else if (phase <= 12 && phase % 4 == 0) {
            cache.RunSqlStmtAsync(-1, kLong);
            QTest::qWait(3);
            cache.CloseWorkingDirectory(); // during the long statement
            QVERIFY(cache.OpenWorkingDirectory(wd, key, false, false));
            keptSince = next;
        } else if (phase <= 12) {
            cache.CancelAllStmts();
            keptSince = next;
        }
        QTest::qWait(1);
    }
    QVERIFY(drain(keptSince, next));
    cache.CloseWorkingDirectory();
    QCoreApplication::processEvents();

    QCOMPARE(wrongRows, 0);
    QVERIFY(!answered.contains(-1));
    // Cancelled statements may be absent from the map, so the check covers the signatures that
    // were answered.
    for (auto it = answered.constBegin(); it != answered.constEnd(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("answered twice: %1").arg(it.key())));
    QVERIFY(drained > 1000);
    qInfo("%d statements, %d answered, %d checked to be answered", next, int(answered.size()), drained);
}

QTEST_GUILESS_MAIN(tst_SolverStress)
#include "tst_solverstress.moc"
