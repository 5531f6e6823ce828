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
#include <utility>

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
    void comparisonsMeetTheirMatch_data();
    void comparisonsMeetTheirMatch();
    void overlayPointsBesideTheirMatch();
    void drillDownIsOneUndoableStep();
    void stepThatNoLongerFitsFallsBackToAuto();

private:
    QString lateStoreSession();
    QString yearSession();
    void openYear();
    double revenue(const QString &from, const QString &to);
    int dayBars();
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

// A session of one store from 2024-01-01 to 2025-01-09: a whole year to compare with, and a
// month the data ends in on its 9th.
QString tst_PagePeriods::yearSession()
{
    const QString dir = tmp.filePath(QStringLiteral("year"));
    const QString reports = tmp.filePath(QStringLiteral("year-reports"));
    if (QFile::exists(dir))
        return dir;
    if (runCli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("375"),
                QStringLiteral("--stores"), QStringLiteral("1")}) != 0)
        return QString();
    if (runCli({QStringLiteral("import"), QStringLiteral("--plain"), QStringLiteral("--create"),
                QStringLiteral("A year"), QStringLiteral("--no-pace"), dir, reports}) != 0)
        return QString();
    return dir;
}

// A view of its own on the year session (the caller keeps an OwnView to put the suite's back).
void tst_PagePeriods::openYear()
{
    const QString year = yearSession();
    QVERIFY(!year.isEmpty());
    createView();
    openSession(year);
    // What an earlier test left in force there.
    cache->ResetConstraint();
    cache->SetPageOptions(QStringLiteral("{}"));
    load(1);
}

// Revenue from the tables themselves, whatever filters are in force.
double tst_PagePeriods::revenue(const QString &from, const QString &to)
{
    return cache
        ->RunSqlStmtSync(
            QStringLiteral(
                "select sum(case when tas_n_type = 12 then -abs(tas_n_sum_real) else tas_n_sum_real end) "
                "from Transactions join Documents on doc_id_docid = tas_id_docid "
                "where doc_dt_date between '%1' and '%2'")
                .arg(from, to))
        .value(0)
        .toDouble();
}

// The bars of the time chart, as its export has them.
int tst_PagePeriods::dayBars()
{
    return js(QStringLiteral("MK.exports.all().filter(function (s) { return s.id === 'chart-days'; })[0]"
                             ".csv.split('\\r\\n').length - 2"))
        .toInt();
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
                 QStringLiteral("^[▲▼] [+−]\\d+\\.\\d% \\([+−][\\d,]+\\.\\d\\d\\) vs week of Jan 8, 2024$"))
                 .match(previous)
                 .hasMatch(),
             qPrintable(previous));
    QCOMPARE(js(QStringLiteral(
                    "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"year\"]').textContent"))
                 .toString(),
             QStringLiteral("no data vs week of Jan 16, 2023"));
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
    QCOMPARE(dayBars(), 21);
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
    QCOMPARE(dayBars(), 3); // Jan 1 2024 was a Monday: three whole weeks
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
    QCOMPARE(dayBars(), 7);
    QCOMPARE(js(QStringLiteral("document.querySelector('.mk-btn-back').textContent")).toString(),
             QStringLiteral("‹ Back to weeks"));
    js(QStringLiteral("document.querySelector('.mk-btn-back').click()"));
    waitReady();
    QCOMPARE(dayBars(), 3);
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
    QTest::addColumn<QString>("month");
    QTest::addColumn<QStringList>("monthComparisons");
    QTest::newRow("en")
        << "en_US"
        << "Last 7 days"
        << "vs the 7 days before"
        << "1 line, 2 lines, 4 lines, 5 lines, 11 lines, 12 lines, 21 lines, 22 lines, 25 lines, "
           "111 lines, 0 lines"
        << "Jan 1, 2025 – Jan 9, 2025 (data ends Jan 9)"
        << QStringList{"vs Dec 1 – Dec 9, 2024", "vs Jan 1 – Jan 9, 2024"};
    QTest::newRow("ru") << "ru_RU" << QString::fromUtf8("Последние 7 дней")
                        << QString::fromUtf8("к 7 предыдущим дням")
                        << QString::fromUtf8(
                               "1 строка, 2 строки, 4 строки, 5 строк, 11 строк, 12 строк, 21 строка, "
                               "22 строки, 25 строк, 111 строк, 0 строк")
                        << QString::fromUtf8("1 янв. 2025\u202fг. – 9 янв. 2025\u202fг. (данные по 9 янв.)")
                        << QStringList{QString::fromUtf8("к 1 дек. – 9 дек. 2024\u202fг."),
                                       QString::fromUtf8("к 1 янв. – 9 янв. 2024\u202fг.")};
}

void tst_PagePeriods::periodAndComparisonInBothLanguages()
{
    QFETCH(QString, locale);
    QFETCH(QString, picker);
    QFETCH(QString, previous);
    QFETCH(QString, counts);
    QFETCH(QString, month);
    QFETCH(QStringList, monthComparisons);
    OwnView restore{this, view, analysis, cache};
    QLocale::setDefault(QLocale(locale));
    openYear();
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
    // The last 7 days, a run of days.
    js(QStringLiteral("var p = MK.period.presets()[8]; MK.period.set(p.from, p.to)"));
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
    // A month the data ends in: its days against the same days before.
    js(QStringLiteral("MK.period.set('2025-01-01', '2025-01-31')"));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.getElementById('period').textContent")).toString(), month);
    // The chart ends with the data, not with days without sales.
    QCOMPARE(dayBars(), 9);
    QCOMPARE(
        js(QStringLiteral("[].map.call(document.querySelectorAll('[data-kpi=\"revenue\"] .mk-cmp-label'), "
                          "function (e) { return e.textContent.slice(1); })"))
            .toStringList(),
        monthComparisons);
    saveScreenshot(QStringLiteral("p1-%1-comparison-month").arg(locale.left(2)));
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

// Each period against what a shop owner compares it with: a month with the month before (of
// another length) and the same month a year earlier, a month cut by the data's last day with the
// same days, a run of days with as many days before and the same weekdays a year earlier. Each
// line names its match and holds the change SQL gives.
void tst_PagePeriods::comparisonsMeetTheirMatch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QStringList>("prev");
    QTest::addColumn<QStringList>("year");
    QTest::newRow("march against february")
        << "2024-03-01"
        << "2024-03-31"
        << "Mar 1, 2024 – Mar 31, 2024" << QStringList{"vs Feb 2024", "2024-02-01", "2024-02-29"}
        << QStringList{"vs Mar 2023"};
    QTest::newRow("month the data ends in")
        << "2025-01-01"
        << "2025-01-31"
        << "Jan 1, 2025 – Jan 9, 2025 (data ends Jan 9)"
        << QStringList{"vs Dec 1 – Dec 9, 2024", "2024-12-01", "2024-12-09"}
        << QStringList{"vs Jan 1 – Jan 9, 2024", "2024-01-01", "2024-01-09"};
    QTest::newRow("run of days") << "2025-01-03"
                                 << "2025-01-09"
                                 << "Jan 3, 2025 – Jan 9, 2025"
                                 << QStringList{"vs the 7 days before", "2024-12-27", "2025-01-02"}
                                 << QStringList{"vs the same weekdays a year earlier", "2024-01-05",
                                                "2024-01-11"};
    QTest::newRow("whole week") << "2024-12-30"
                                << "2025-01-05"
                                << "Dec 30, 2024 – Jan 5, 2025"
                                << QStringList{"vs week of Dec 23, 2024", "2024-12-23", "2024-12-29"}
                                << QStringList{"vs week of Jan 1, 2024", "2024-01-01", "2024-01-07"};
}

void tst_PagePeriods::comparisonsMeetTheirMatch()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, header);
    QFETCH(QStringList, prev);
    QFETCH(QStringList, year);
    OwnView restore{this, view, analysis, cache};
    openYear();
    js(QStringLiteral("MK.period.set('%1', '%2')").arg(from, to));
    waitReady();
    QCOMPARE(js(QStringLiteral("document.getElementById('period').textContent")).toString(), header);
    const double now = revenue(from, to);
    const QRegularExpression pct(QStringLiteral("^([▲▼]) ([+−])(\\d+\\.\\d)% \\(.*\\) (.*)$"));
    for (const auto &[part, c] :
         {std::pair{QStringLiteral("prev"), prev}, std::pair{QStringLiteral("year"), year}}) {
        const QString line =
            QStringLiteral("document.querySelector('[data-kpi=\"revenue\"] [data-part=\"%1\"]')").arg(part);
        const QString text = js(line + QStringLiteral(".textContent")).toString();
        if (c.size() == 1) {
            QCOMPARE(text, QStringLiteral("no data ") + c[0]);
            continue;
        }
        QCOMPARE(js(line + QStringLiteral(".title")).toString(),
                 js(QStringLiteral("MK.fmt.dateRange('%1', '%2')").arg(c[1], c[2])).toString());
        const QRegularExpressionMatch m = pct.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QCOMPARE(m.captured(4), c[0]);
        const double before = revenue(c[1], c[2]);
        const double want = (now - before) / before * 100;
        const double shown = m.captured(3).toDouble() * (m.captured(2) == QStringLiteral("−") ? -1 : 1);
        QVERIFY2(std::abs(shown - want) < 0.051,
                 qPrintable(QStringLiteral("%1 against %2").arg(text).arg(want)));
        QCOMPARE(js(line + QStringLiteral(".firstChild.className"))
                     .toString()
                     .contains(QLatin1String("mk-cmp-good")),
                 want > 0);
    }
}

// Beside each point the overlay puts its match: a month of the quarter beside the same month of
// the quarter before, a day of March beside the same day of February (none for March 30 and 31),
// and the tip names the days it holds.
void tst_PagePeriods::overlayPointsBesideTheirMatch()
{
    OwnView restore{this, view, analysis, cache};
    openYear();
    const QString chart = chartOf(QStringLiteral("#chart-days canvas"));
    const QString overlay =
        QStringLiteral(
            "(function (c) { var cb = c.options.tooltips.callbacks; return c.data.datasets[0].data.map("
            "function (v, i) { return [v, cb.label({ datasetIndex: 0, index: i })]; }); })(%1)")
            .arg(chart);
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"month\"]').click()"));
    waitReady();
    js(QStringLiteral("MK.period.set('2024-04-01', '2024-06-30')"));
    waitReady();
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"prev\"]').click()"));
    waitReady();
    const QStringList months{"2024-01", "2024-02", "2024-03"};
    const QStringList ends{"31", "29", "31"};
    QVariantList points = js(overlay).toList();
    QCOMPARE(points.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QVariantList p = points[i].toList();
        QCOMPARE(qRound(p[0].toDouble() * 100),
                 qRound(revenue(months[i] + "-01", months[i] + "-" + ends[i]) * 100));
        QVERIFY2(
            p[1].toString().startsWith(
                js(QStringLiteral("MK.fmt.dateRange('%1-01', '%1-%2')").arg(months[i], ends[i])).toString() +
                QStringLiteral(": ")),
            qPrintable(p[1].toString()));
    }
    js(QStringLiteral("MK.period.set('2024-03-01', '2024-03-31')"));
    waitReady();
    points = js(overlay).toList();
    QCOMPARE(points.size(), 31);
    QCOMPARE(qRound(points[28].toList()[0].toDouble() * 100),
             qRound(revenue("2024-02-29", "2024-02-29") * 100));
    QVERIFY(points[28].toList()[1].toString().startsWith(QStringLiteral("Feb 29, 2024: ")));
    QVERIFY(points[29].toList()[0].isNull() && points[30].toList()[0].isNull());
    // A run of days a year earlier: the same weekdays, 364 days back.
    js(QStringLiteral("document.querySelector('.mk-spacer ~ .mk-seg [data-value=\"year\"]').click()"));
    waitReady();
    js(QStringLiteral("MK.period.set('2025-01-03', '2025-01-09')"));
    waitReady();
    points = js(overlay).toList();
    QVERIFY2(points[0].toList()[1].toString().startsWith(QStringLiteral("Jan 5, 2024: ")),
             qPrintable(points[0].toList()[1].toString()));
    QCOMPARE(qRound(points[6].toList()[0].toDouble() * 100),
             qRound(revenue("2024-01-11", "2024-01-11") * 100));
}

// A click on a year, then on a month, makes each the period of the whole page in one step of the
// filter history, in the next finer step, and the way back undoes them one by one.
void tst_PagePeriods::drillDownIsOneUndoableStep()
{
    OwnView restore{this, view, analysis, cache};
    openYear();
    const QString back = QStringLiteral("document.querySelector('.mk-btn-back')");
    const QString period = QStringLiteral("MK.values('period').join('..')");
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"year\"]').click()"));
    waitReady();
    QCOMPARE(dayBars(), 2);
    const QString allRevenue = kpi(QStringLiteral("revenue"));
    clickBar(QStringLiteral("#chart-days canvas"), 0, Qt::NoModifier);
    waitReady();
    QCOMPARE(js(period).toString(), QStringLiteral("2024-01-01..2024-12-31"));
    QCOMPARE(dayBars(), 12);
    QCOMPARE(js(back + QStringLiteral(".textContent")).toString(), QStringLiteral("‹ Back to years"));
    clickBar(QStringLiteral("#chart-days canvas"), 2, Qt::NoModifier);
    waitReady();
    QCOMPARE(js(period).toString(), QStringLiteral("2024-03-01..2024-03-31"));
    QCOMPARE(dayBars(), 31);
    QVERIFY(js(QStringLiteral(
                   "document.querySelector('[data-kpi=\"revenue\"] [data-part=\"prev\"]').textContent"))
                .toString()
                .endsWith(QStringLiteral(" vs Feb 2024")));
    QCOMPARE(kpi(QStringLiteral("revenue")).remove(QLatin1Char(',')).toDouble(),
             std::round(revenue(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")) * 100) / 100);
    QCOMPARE(js(back + QStringLiteral(".textContent")).toString(), QStringLiteral("‹ Back to months"));
    js(back + QStringLiteral(".click()"));
    waitReady();
    QCOMPARE(js(period).toString(), QStringLiteral("2024-01-01..2024-12-31"));
    QCOMPARE(dayBars(), 12);
    js(back + QStringLiteral(".click()"));
    waitReady();
    QCOMPARE(js(period).toString(), QString());
    QCOMPARE(kpi(QStringLiteral("revenue")), allRevenue);
    QCOMPARE(dayBars(), 2);
    QVERIFY(js(back + QStringLiteral(" === null && !MK.canUndo()")).toBool());
}

// Months chosen, then a period of 29 days: the chart falls back to Auto (days), which the step
// switch shows, and Months waits disabled.
void tst_PagePeriods::stepThatNoLongerFitsFallsBackToAuto()
{
    OwnView restore{this, view, analysis, cache};
    openYear();
    js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"month\"]').click()"));
    waitReady();
    js(QStringLiteral("MK.period.set('2024-02-01', '2024-02-29')"));
    waitReady();
    QCOMPARE(dayBars(), 29);
    QCOMPARE(
        js(QStringLiteral("document.querySelector('.mk-timeline-bar .mk-on').getAttribute('data-value')"))
            .toString(),
        QStringLiteral("auto"));
    QVERIFY(js(QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"month\"]').disabled"))
                .toBool());
    QCOMPARE(js(QStringLiteral("document.getElementById('days-title').textContent")).toString(),
             QStringLiteral("Revenue by day"));
}

QTEST_MAIN(tst_PagePeriods)
#include "tst_pageperiods.moc"
