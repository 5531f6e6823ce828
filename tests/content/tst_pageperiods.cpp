// The report pages' periods and comparisons: the picker sets an undoable period, key figures
// compare with earlier periods and like-for-like stores, the time chart steps, drills down and
// overlays, both languages write periods and comparisons, and a day far in the future draws.

#include "creportpagetest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QWebView>
#include <QtTest>

#include <cmath>

class tst_PagePeriods : public CReportPageTest
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpSessions(); }
    void init() { initEach(); }
    void cleanupTestCase() { tearDown(); }
    void periodPickerSetsAnUndoablePeriod();
    void keysApplyAndClose();
    void comparisonShowsChangeAndLikeForLike();
    void timeStepsDrillDownAndOverlay();
    void periodAndComparisonInBothLanguages_data();
    void periodAndComparisonInBothLanguages();
    void farFutureDayDrawsAndGetsReady_data();
    void farFutureDayDrawsAndGetsReady();

private:
    QString lateStoreSession();
};

// A session whose second store opens a week late, for like-for-like stores.
QString tst_PagePeriods::lateStoreSession()
{
    const QString dir = tmp.filePath(QStringLiteral("late"));
    const QString reports = tmp.filePath(QStringLiteral("late-reports"));
    if (QFile::exists(dir))
        return dir;
    if (runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("21"),
                QStringLiteral("--stores"), QStringLiteral("2")}) != 0)
        return QString();
    for (const QString &name : QDir(reports).entryList({QStringLiteral("102_2024010[1-7]*")}, QDir::Files))
        QFile::remove(QDir(reports).filePath(name));
    if (runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                QStringLiteral("Late store"), QStringLiteral("--no-pace"), dir, reports}) != 0)
        return QString();
    return dir;
}

// The presets count back from the session's last day with data (2024-01-21), not from today.
void tst_PagePeriods::periodPickerSetsAnUndoablePeriod()
{
    load(1);
    const QString allRevenue = kpi(QStringLiteral("revenue"));
    js(QStringLiteral("document.querySelector('.mk-btn-period').click()"));
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('[data-preset=\"presetLast7\"] .mk-preset-dates').textContent"))
                 .toString(),
             QStringLiteral("Jan 15 – Jan 21, 2024"));
    QCOMPARE(
        js(QStringLiteral(
               "document.querySelector('[data-preset=\"presetLastMonth\"] .mk-preset-dates').textContent"))
            .toString(),
        QStringLiteral("Dec 1 – Dec 31, 2023"));
    js(QStringLiteral("document.querySelector('[data-preset=\"presetLast7\"]').click()"));
    waitReady();
    QCOMPARE(cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")),
             (QVariantList{QStringLiteral("2024-01-15"), QStringLiteral("2024-01-21")}));
    // The figure is the one SQL gives for those days.
    const QVariantList rows = cache->RunSqlStmtSync(QStringLiteral(
        "select sum(case when tas_n_type = 12 then -abs(tas_n_sum_real) else tas_n_sum_real end) as v_n_r "
        "from Transactions join Documents on doc_id_docid = tas_id_docid where (1)"));
    QCOMPARE(kpi(QStringLiteral("revenue")).remove(QLatin1Char(',')).toDouble(),
             std::round(rows.value(0).toDouble() * 100) / 100);
    QVERIFY(kpi(QStringLiteral("revenue")) != allRevenue);
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('.mk-chip[data-dim=\"period\"] .mk-chip-values').textContent"))
                 .toString(),
             QStringLiteral("Jan 15 – Jan 21, 2024"));
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-print-filters').textContent"))
                .toString()
                .contains(QStringLiteral("Period = Jan 15 – Jan 21, 2024")));
    // The same preset again changes nothing; a custom range replaces it; undo goes back step by step.
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    js(QStringLiteral(
        "document.querySelector('.mk-btn-period').click();"
        "var d = document.querySelectorAll('.mk-custom .mk-date'); d[0].value = '03.01.2024';"
        "d[1].value = '2024-01-05'; document.querySelector('.mk-custom .mk-btn-primary').click()"));
    waitReady();
    QCOMPARE(cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")),
             (QVariantList{QStringLiteral("2024-01-03"), QStringLiteral("2024-01-05")}));
    js(QStringLiteral("document.querySelector('.mk-btn-period').click();"
                      "var d = document.querySelectorAll('.mk-custom .mk-date'); d[0].value = '2024-02-30';"
                      "document.querySelector('.mk-custom .mk-btn-primary').click()"));
    QVERIFY(
        !js(QStringLiteral("document.querySelector('.mk-custom-error').textContent")).toString().isEmpty());
    js(QStringLiteral("MK.closeDropdowns(); MK.undo()"));
    waitReady();
    QCOMPARE(
        cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")).value(0).toString(),
        QStringLiteral("2024-01-15"));
    js(QStringLiteral("MK.undo()"));
    waitReady();
    QCOMPARE(kpi(QStringLiteral("revenue")), allRevenue);
}

// Keys as the user presses them: Enter in a typed date applies the range, Escape closes the picker,
// Enter in the name of a view saves it.
void tst_PagePeriods::keysApplyAndClose()
{
    load(1);
    const QString open = QStringLiteral("!!document.querySelector('.mk-drop-open')");
    js(QStringLiteral("document.querySelector('.mk-btn-period').click();"
                      "var d = document.querySelectorAll('.mk-custom .mk-date');"
                      "d[0].value = '2024-01-03'; d[1].value = '2024-01-05'; d[1].focus()"));
    QVERIFY(js(open).toBool());
    QTest::keyClick(view, Qt::Key_Return);
    waitReady();
    QCOMPARE(cache->GetConstraint(QStringLiteral("period"), QStringLiteral("doc_dt_date")),
             (QVariantList{QStringLiteral("2024-01-03"), QStringLiteral("2024-01-05")}));
    QVERIFY(!js(open).toBool());

    js(QStringLiteral("document.querySelector('.mk-btn-period').click()"));
    QVERIFY(js(open).toBool());
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!js(open).toBool());

    js(QStringLiteral("document.querySelector('.mk-btn-views').click()"));
    QTRY_VERIFY(js(QStringLiteral("document.activeElement === document.querySelector('.mk-view-form input')"))
                    .toBool());
    QTest::keyClicks(view, QStringLiteral("Three days"));
    QTest::keyClick(view, Qt::Key_Return);
    const QVariantList views = cache->SavedViews();
    QCOMPARE(views.size(), 1);
    QCOMPARE(views.first().toMap().value(QStringLiteral("Name")).toString(), QStringLiteral("Three days"));
    QVERIFY(cache->RemoveView(QStringLiteral("Three days")));
}

void tst_PagePeriods::comparisonShowsChangeAndLikeForLike()
{
    load(1);
    QVERIFY(js(QStringLiteral("document.getElementById('mk-cmp-hint').textContent"))
                .toString()
                .startsWith(QStringLiteral("Choose a period")));
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    const QString previous =
        js(QStringLiteral(
               "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"prev\"]').textContent"))
            .toString();
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^[▲▼] [+−]\\d+\\.\\d% \\([+−][\\d,]+\\.\\d\\d\\) vs prev\\. 7 d\\.$"))
                 .match(previous)
                 .hasMatch(),
             qPrintable(previous));
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"year\"]').textContent"))
                 .toString(),
             QStringLiteral("no data vs a year earlier"));
    // A rise in the share of returns is bad news, a rise in revenue good news.
    const QString cls =
        js(QStringLiteral("document.querySelector('[data-kpi=\"revenue\"] .mk-cmp-value').className"))
            .toString();
    QCOMPARE(cls.contains(QLatin1String("mk-cmp-good")), previous.startsWith(QStringLiteral("▲")));

    const QString late = lateStoreSession();
    QVERIFY(!late.isEmpty());
    OwnView restore{this, view, analysis, cache};
    createView();
    openSession(late);
    load(1);
    js(QStringLiteral("MK.period.set('2024-01-08', '2024-01-14')"));
    waitReady();
    const QString revenue = kpi(QStringLiteral("revenue"));
    js(QStringLiteral("document.querySelector('.mk-lfl input').click()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-lfl-count').textContent")).toString(),
             QStringLiteral(" (1 of 2 stores)"));
    QVERIFY(kpi(QStringLiteral("revenue")) != revenue);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#chart-stores canvas').length")).toInt(), 1);
    QCOMPARE(js(QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'chart-stores'; "
                               "})[0].csv.split('\\r\\n').length"))
                 .toInt(),
             3);
    js(QStringLiteral("document.querySelector('.mk-lfl input').click()"));
    waitReady();
    QCOMPARE(kpi(QStringLiteral("revenue")), revenue);
}

void tst_PagePeriods::timeStepsDrillDownAndOverlay()
{
    load(1);
    const QString bars = QStringLiteral("MK.exports.all().filter(function (s) { return s.id === "
                                        "'chart-days'; })[0].csv.split('\\r\\n').length - 2");
    QCOMPARE(js(bars).toInt(), 21);
    // The chart takes each new step and comparison in place: the same chart, drawn anew.
    const QString chart = chartOf(QStringLiteral("#chart-days canvas"));
    const QString pixels = QStringLiteral("document.querySelector('#chart-days canvas').toDataURL()");
    js(QStringLiteral("window.daysChart = %1; window.daysPixels = %2").arg(chart, pixels));
    // A redraw under a filter keeps the tool bar as it is; a new step builds it again.
    js(QStringLiteral(
        "window.stepBar = document.querySelector('.mk-timeline-bar .mk-seg'); MK.select('store', '1')"));
    waitReady();
    QVERIFY(
        js(QStringLiteral("document.querySelector('.mk-timeline-bar .mk-seg') === window.stepBar")).toBool());
    js(QStringLiteral("MK.undo()"));
    waitReady();
    const QString drawn =
        QStringLiteral("(function (c) { return [c === window.daysChart, c.data.datasets.length,"
                       " c.getDatasetMeta(c.data.datasets.length - 1).data.length]; })(%1)")
            .arg(chart);
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"week\"]').click()"));
    waitReady();
    QCOMPARE(js(bars).toInt(), 3); // Jan 1 2024 was a Monday: three whole weeks
    QCOMPARE(js(drawn).toList(), (QVariantList{true, 1, 3}));
    QVERIFY(js(pixels + QStringLiteral(" !== window.daysPixels")).toBool());
    QVERIFY(
        js(QStringLiteral("document.querySelector('.mk-timeline-bar .mk-seg') !== window.stepBar")).toBool());
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"week\"]').className"))
                .toString()
                .contains(QLatin1String("mk-on")));
    // A click on the second week opens its days, with a way back.
    js(QStringLiteral("MK.timeline.drill('2024-01-08', '2024-01-14', 'week')"));
    waitReady();
    QCOMPARE(js(bars).toInt(), 7);
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-btn-back').textContent")).toString(),
             QStringLiteral("‹ Back to weeks"));
    js(QStringLiteral("document.querySelector('.mk-btn-back').click()"));
    waitReady();
    QCOMPARE(js(bars).toInt(), 3);
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"auto\"]').click()"));
    waitReady();
    // The previous period drawn over the bars.
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"prev\"]').click()"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-timeline-note').textContent")).toString(),
             QStringLiteral("Line: Jan 8 – Jan 14, 2024"));
    QCOMPARE(js(drawn).toList(), (QVariantList{true, 2, 7}));
    QVERIFY(
        js(QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'chart-days'; })[0].csv"))
            .toString()
            .contains(QLatin1String("Comparison period")));
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"none\"]').click()"));
    waitReady();
    QCOMPARE(js(drawn).toList(), (QVariantList{true, 1, 7}));
}

void tst_PagePeriods::periodAndComparisonInBothLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("counts");
    QTest::newRow("en")
        << "en_US"
        << "Last 7 days"
        << "vs prev. 7 d."
        << "1 line, 2 lines, 4 lines, 5 lines, 11 lines, 12 lines, 21 lines, 22 lines, 25 lines, "
           "111 lines, 0 lines";
    QTest::newRow("ru") << "ru_RU" << QString::fromUtf8("Последние 7 дней")
                        << QString::fromUtf8("к пред. 7 дн.")
                        << QString::fromUtf8(
                               "1 строка, 2 строки, 4 строки, 5 строк, 11 строк, 12 строк, 21 строка, "
                               "22 строки, 25 строк, 111 строк, 0 строк");
}

void tst_PagePeriods::periodAndComparisonInBothLanguages()
{
    QFETCH(QString, locale);
    QFETCH(QString, picker);
    QFETCH(QString, previous);
    QFETCH(QString, counts);
    QLocale::setDefault(QLocale(locale));
    load(1);
    QLocale::setDefault(QLocale::c());
    // Counted texts take the language's plural form.
    QCOMPARE(js(QStringLiteral(
                    "MK.texts({tstLines: ['{0} line|{0} lines', "
                    "'{0} \u0441\u0442\u0440\u043e\u043a\u0430|{0} \u0441\u0442\u0440\u043e\u043a\u0438|"
                    "{0} \u0441\u0442\u0440\u043e\u043a']});"
                    "[1, 2, 4, 5, 11, 12, 21, 22, 25, 111, 0].map(function (n) {"
                    "  return MK.tn('tstLines', n, n); }).join(', ')"))
                 .toString(),
             counts);
    // The library keeps one date formatter per set of options: its texts are the engine's own.
    QCOMPARE(
        js(QStringLiteral(
               "[{day: 'numeric', month: 'short', year: 'numeric'}, {day: 'numeric', month: 'short'}, "
               "{day: '2-digit', month: '2-digit', year: 'numeric'}, {weekday: 'long'}, {weekday: 'short'}, "
               "{month: 'long', year: 'numeric'}, {month: 'short', year: 'numeric'}].map(function (o) {"
               "  var bad = [];"
               "  for (var i = 0; i < 400; i += 37) {"
               "    var d = new Date(2023, 0, 1 + i);"
               "    if (MK.dateText(d, o) !== d.toLocaleDateString(MK.locale, o)) bad.push(d.toString());"
               "  }"
               "  return bad.join(', ');"
               "}).join('')"))
            .toString(),
        QString());
    js(QStringLiteral("MK.period.set('2024-01-15', '2024-01-21')"));
    waitReady();
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"prev\"]').click()"));
    waitReady();
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"prev\"]').textContent"))
                .toString()
                .endsWith(previous));
    saveScreenshot(QStringLiteral("p1-%1-comparison").arg(locale.left(2)));
    js(QStringLiteral("document.querySelector('.mk-btn-period').click()"));
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('[data-preset=\"presetLast7\"] .mk-preset-name').textContent"))
                 .toString(),
             picker);
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('[data-preset=\"presetLast7\"]').classList.contains('mk-on')"))
                .toBool());
    saveScreenshot(QStringLiteral("p1-%1-period-picker").arg(locale.left(2)));
    js(QStringLiteral("MK.closeDropdowns()"));
}

// A day far in the future (the last one a day can be written with) draws and gets ready: the
// pages walk days as numbers, so the day after it does not sort before it.
void tst_PagePeriods::farFutureDayDrawsAndGetsReady_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("overview") << 1;
    QTest::newRow("receipts") << 4;
    QTest::newRow("imports") << 5;
}

void tst_PagePeriods::farFutureDayDrawsAndGetsReady()
{
    QFETCH(int, number);
    load(number);
    js(QStringLiteral("MK.setFilter('day', ['9999-12-31'])"));
    waitReady();
    QCOMPARE(js(QStringLiteral("MK.values('day')")).toStringList(),
             QStringList{QStringLiteral("9999-12-31")});
    if (number == 1)
        QCOMPARE(kpi(QStringLiteral("receipts")), QStringLiteral("0"));
    // The command line refuses such a day before any page walks to it (the output tests).
}

QTEST_MAIN(tst_PagePeriods)
#include "tst_pageperiods.moc"
