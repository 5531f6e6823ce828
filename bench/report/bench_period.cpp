// Periods and comparisons on a generated year of 30 stores (the encrypted session of the pages
// benchmark, built once and kept in the build tree): on the pages with key figures, the time
// until the page is drawn again after choosing a period (one that ends on the last day with data
// and one that ends before it), after switching the comparison overlay on and after switching
// like-for-like stores on, each over the page's ready time (the middle of five loads); the
// highest of them. Each click is made five times (taken back in between) and the middle time
// counts; the slowest single one is printed beside. The goal is the click filter's bound.
#include "benchdata.h"
#include "cbenchview.h"
#include "loadaverage.h"

#include "base/csettings.h"
#include "session/cyvcache.h"

#include <QApplication>

#include <cstdio>

namespace
{

double readyTime(CBenchView &view, int page)
{
    const double ms = view.typicalLoad(page);
    if (ms < 0)
        benchdata::fail("a page did not get ready");
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchdata::quiet();
    CYvCache cache;
    if (!cache.OpenWorkingDirectory(benchdata::chainSession(30), CSettings::sessionKeyText(), false, true))
        benchdata::fail("can't open the 30-store session");
    cache.ResetConstraint();
    CBenchView view(&cache);
    view.load(1);
    double worst = 0, worstClick = 0;
    QStringList parts;
    for (int page : {1, 4}) {
        const double ready = readyTime(view, page);
        QStringList ratios;
        // The last 30 days (previous 30 days covered), last month (a period that ends before the
        // last day with data, so even the newest receipts differ), the overlay on page 1,
        // like-for-like stores; each with what takes it back. The presets' days are looked up
        // before the clock starts, as the picker has them on its buttons.
        view.js(QStringLiteral(
            "window.benchPeriod = MK.period.presets()[9]; window.benchMonth = MK.period.presets()[5]"));
        QList<QPair<QString, QString>> steps{
            {QStringLiteral("MK.period.set(benchPeriod.from, benchPeriod.to)"), QStringLiteral("MK.undo()")},
            {QStringLiteral("MK.period.set(benchMonth.from, benchMonth.to)"), QStringLiteral("MK.undo()")}};
        if (page == 1)
            steps.append(
                {QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"prev\"]').click()"),
                 QStringLiteral("document.querySelector('.mk-timeline-bar [data-value=\"none\"]').click()")});
        const QString lfl = QStringLiteral("document.querySelector('.mk-lfl input').click()");
        steps.append({lfl, lfl});
        for (const auto &step : steps) {
            double slowest = 0;
            const double ratio = view.typicalRedraw(step.first, step.second, &slowest) / ready;
            worst = qMax(worst, ratio);
            worstClick = qMax(worstClick, slowest / ready);
            ratios << QString::number(ratio, 'f', 2);
        }
        view.redraw(
            QStringLiteral("MK.options.set('compare.lfl', null); MK.options.set('timeline.overlay', null);"
                           "MK.clearFilters()"));
        parts << QStringLiteral("p%1 ready %2 s: %3")
                     .arg(page)
                     .arg(ready / 1000, 0, 'f', 2)
                     .arg(ratios.join(QLatin1Char('/')));
    }
    std::printf(
        "bench period_redraw: %.2f (redraw after a period ending on the last day, one ending before it, the "
        "comparison overlay, like-for-like stores, the middle of five clicks, over the page's ready time, "
        "the "
        "highest; %s; the slowest single click %.2f; %s)\n",
        worst, qPrintable(parts.join(QStringLiteral("; "))), worstClick, qPrintable(loadAverage()));
    return 0;
}
