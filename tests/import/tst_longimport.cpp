// The long runs of the command-line import (CTest label "slow"): a year of five stores end to end,
// and imports killed at random moments.
#include "cmdimportfixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

class TestLongImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
#ifdef MARLEK_YEAR_TEST
    void yearOfFiveStores();
#endif
    void killedImportRecovers();

private:
    CmdImportFixture fx;
};

void TestLongImport::initTestCase()
{
    QVERIFY2(fx.isValid(), qPrintable(fx.binary()));
}

#ifdef MARLEK_YEAR_TEST
// A year of five stores end to end, and the stories the sample is meant to tell.
void TestLongImport::yearOfFiveStores()
{
    const QString reports = fx.sample(QStringLiteral("year"), 366, 5);
    QVERIFY(!reports.isEmpty());
    const QString session = fx.path(QStringLiteral("year-session"));
    const CmdImportFixture::Run run =
        fx.cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("Year"),
                QStringLiteral("--no-pace"), session, reports});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.out.startsWith(QStringLiteral("files: 1830\n")), qPrintable(run.out));
    auto number = [&](const char *sql) {
        return fx.query(session, QString::fromUtf8(sql)).value(0).toDouble();
    };
    QCOMPARE(number("select count(*) from Stores"), 5.0);
    QCOMPARE(number("select count(*) from Calendar"), 366.0);
    QVERIFY(number("select count(*) from Documents") > 150000);
    QVERIFY(number("select count(*) from Transactions where tas_n_type = 12") > 1000);
    // Fridays are busier than Tuesdays, the evening than the early afternoon.
    QVERIFY(
        number("select sum(strftime('%w', doc_dt_date) = '5') * 1.0 / sum(strftime('%w', doc_dt_date) = '2') "
               "as r from Documents") > 1.2);
    QVERIFY(number("select sum(tas_n_hour = 18) * 1.0 / sum(tas_n_hour = 14) as r from Transactions") > 1.5);
    // Ice cream in July, tangerines in December.
    QCOMPARE(
        number(
            "select sum(substr(doc_dt_date, 6, 2) = '07') > 3 * sum(substr(doc_dt_date, 6, 2) = '01') as r "
            "from Transactions join Documents on doc_id_docid = tas_id_docid join Items on itm_id_itmid = "
            "tas_id_itmid where itm_s_name like 'Мороженое%'"),
        1.0);
    QCOMPARE(
        number(
            "select sum(substr(doc_dt_date, 6, 2) = '12') > 3 * sum(substr(doc_dt_date, 6, 2) = '06') as r "
            "from Transactions join Documents on doc_id_docid = tas_id_docid join Items on itm_id_itmid = "
            "tas_id_itmid where itm_s_name like 'Мандарины%'"),
        1.0);
}

#endif

// SIGKILL at random moments of an import into an encrypted session: the session must stay sound
// and a full import afterwards must give what an uninterrupted import gives.
void TestLongImport::killedImportRecovers()
{
    const QString reports = fx.sample(QStringLiteral("kill"), 8, 3);
    const QString reference = fx.path(QStringLiteral("kill-reference"));
    auto importInto = [&](const QString &session) {
        return QStringList{QStringLiteral("import"),
                           QStringLiteral("--create"),
                           QStringLiteral("K"),
                           QStringLiteral("--no-pace"),
                           session,
                           reports};
    };
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(fx.cli(importInto(reference)).code, 0);
    const qint64 full = timer.elapsed();
    const QString expected = fx.tables(reference);
    QVERIFY(expected.count(QLatin1Char('\n')) > 1000);

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u, full import %lld ms", seed, full);
    QRandomGenerator random(seed);
    for (int trial = 0; trial < 30; ++trial) {
        const QString session = fx.path(QStringLiteral("kill-%1").arg(trial));
        QProcess process;
        process.setWorkingDirectory(fx.root());
        process.start(fx.binary(), importInto(session));
        QVERIFY(process.waitForStarted());
        QTest::qSleep(1 + int(random.bounded(quint32(full * 11 / 10)))); // the test library refuses 0
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        // A read-write connection rolls back what the killed one left in its journal.
        if (QFileInfo(session + QStringLiteral("/cache.dat")).size() > 0)
            QCOMPARE(fx.query(session, QStringLiteral("pragma integrity_check"), true), QVariantList{"ok"});
        const CmdImportFixture::Run again = fx.cli(importInto(session));
        QVERIFY2(again.code == 0, qPrintable(QStringLiteral("trial %1: %2").arg(trial).arg(again.err)));
        QCOMPARE(fx.query(session, QStringLiteral("pragma integrity_check"), true), QVariantList{"ok"});
        QVERIFY2(fx.tables(session) == expected, qPrintable(QStringLiteral("trial %1").arg(trial)));
    }
}

QTEST_GUILESS_MAIN(TestLongImport)
#include "tst_longimport.moc"
