// bench item_alone: the year's best-selling item chosen with no other filter on a generated year of
// a chain (30 stores, or the count given as the first argument or MARLEK_BENCH_STORES): the
// statements of the overview, the staff and the receipts page, written with placeholders, run
// together on the solver's workers as a redraw runs them, the middle of five runs, over the page's
// ready time; the highest of the three pages. Beside it the same statements read from the item
// lines.
#include "benchdata.h"
#include "cbenchview.h"
#include "loadaverage.h"

#include "base/csettings.h"
#include "session/cyvcache.h"
#include "support/pagetemplates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

namespace
{

const int Runs = 5;

// Milliseconds until every statement has answered, the middle of five runs.
double typicalRun(CYvCache &cache, const QStringList &stmts)
{
    QVector<double> times;
    for (int run = 0; run < Runs; ++run) {
        int answered = 0;
        const auto count = [&answered]() { ++answered; };
        const QMetaObject::Connection solved = QObject::connect(&cache, &CYvCache::StmtSolved, count);
        const QMetaObject::Connection failed = QObject::connect(&cache, &CYvCache::StmtFailed, count);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < stmts.size(); ++i)
            if (!cache.RunSqlStmtAsync(i, stmts.at(i)))
                benchdata::fail("a statement was refused");
        while (answered < stmts.size())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times << clock.nsecsElapsed() / 1e6;
        QObject::disconnect(solved);
        QObject::disconnect(failed);
    }
    std::sort(times.begin(), times.end());
    return times.at(Runs / 2);
}

QStringList statementsOf(int page)
{
    QStringList stmts;
    for (const PageTemplate &t : pageTemplates)
        if (t.page == page)
            stmts << QString::fromUtf8(t.text);
    return stmts;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchdata::quiet();
    const int stores = benchdata::chainStores(argc, argv, 30);
    CYvCache cache;
    if (!cache.OpenWorkingDirectory(benchdata::chainSession(stores), CSettings::sessionKeyText(), false,
                                    true))
        benchdata::fail("can't open the chain's session");
    cache.ResetConstraint();
    const QVariantList best = cache.RunSqlStmtSync(QStringLiteral(
        "select tas_id_itmid from FigItemDays group by 1 order by sum(fid_n_rev) desc limit 1"));
    if (best.isEmpty())
        benchdata::fail("the session has no items");
    CBenchView view(&cache);
    view.load(1); // the first load also reads the packages and starts the engine
    const QVariantMap alone{{QStringLiteral("Table"), QStringLiteral("item")},
                            {QStringLiteral("Stmt"), view.js(QStringLiteral("MK.dims.item.stmt"))},
                            {QStringLiteral("Data"), QVariantList{best.first()}}};
    double worst = 0;
    QStringList parts;
    for (int page : {1, 3, 4}) {
        const double ready = view.typicalLoad(page);
        if (ready <= 0)
            benchdata::fail("a page did not get ready");
        cache.SetConstraint(alone);
        const double figures = typicalRun(cache, statementsOf(page));
        cache.SetFiguresFromLinesOnly(true);
        const double lines = typicalRun(cache, statementsOf(page));
        cache.SetFiguresFromLinesOnly(false);
        cache.ResetConstraint();
        worst = qMax(worst, figures / ready);
        parts << QStringLiteral("p%1 %2 (%3 ms over %4 ms ready; from the lines %5)")
                     .arg(page)
                     .arg(figures / ready, 0, 'f', 2)
                     .arg(figures, 0, 'f', 0)
                     .arg(ready, 0, 'f', 0)
                     .arg(lines / ready, 0, 'f', 2);
    }
    std::printf(
        "bench item_alone: %.2f (the best seller alone, the page's statements together over its ready "
        "time, the highest page, %d stores, encrypted; %s; %s)\n",
        worst, stores, qPrintable(parts.join(QStringLiteral(", "))), qPrintable(loadAverage()));
    return 0;
}
