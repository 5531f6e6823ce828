// The report pages on a generated year of a chain (encrypted sessions, built once and kept in the
// build tree; 30 stores, or the count given as the first argument or MARLEK_BENCH_STORES), each
// page loaded five times and its middle time taken:
// bench page_ready_30_stores: the slowest of p1–p5 from load to ready on 30 stores;
// bench page_growth: each page's time on 3 stores over its time on 30, the lowest of the five;
// bench filter_redraw: time until a page is drawn again after a store, then a day, then an item
// filter over the page's ready time, the highest of the fifteen; each click is made five times
// (undone in between) and the middle time counts, the slowest single one is printed beside; the
// year's best seller alone from no filter is clicked the same way (the filters cleared in between)
// and printed beside as "item alone";
// bench window_block_max: the longest time the window's thread was held while the pages of the
// 30-store year loaded and redrew.
#include "benchdata.h"
#include "cbenchview.h"
#include "loadaverage.h"

#include "base/csettings.h"
#include "session/cyvcache.h"

#include <QApplication>

#include <cstdio>

namespace
{

const int Pages = 5;

struct Figures {
    double ready[Pages + 1] = {};
    double worstRedraw = 0, worstClick = 0, worstItemAlone = 0;
    QString redraws;
};

QString firstValue(CYvCache &cache, const QString &stmt)
{
    const QVariantList rows = cache.RunSqlStmtSync(stmt);
    return rows.value(0).toString();
}

// What the user clicks: a store, a day in the middle of the year, the item that sold best there,
// the best-selling item of the whole year, and a receipt of that item on the day (chosen in the
// receipts page's list).
struct Clicks {
    QString store, day, item, bestSeller, receipt;
};

// Asked before the pages are measured: these statements are the benchmark's, not the pages'.
Clicks clicks(CYvCache &cache)
{
    Clicks c;
    c.store = firstValue(cache, QStringLiteral("select min(str_id_strid) from Stores"));
    c.day = firstValue(
        cache, QStringLiteral("select cld_dt_date from Calendar order by cld_dt_date limit 1 offset 180"));
    c.item = firstValue(cache, QStringLiteral("select tas_id_itmid from FigItems where doc_id_strid = %1 "
                                              "and doc_dt_date = '%2' order by fit_n_rev desc limit 1")
                                   .arg(c.store, c.day));
    c.bestSeller = firstValue(
        cache,
        QStringLiteral("select tas_id_itmid from FigItems group by 1 order by sum(fit_n_rev) desc limit 1"));
    c.receipt =
        firstValue(cache, QStringLiteral("select doc_id_docid from FigItemDocs where tas_id_itmid = %1 "
                                         "and doc_dt_date >= '%2' order by doc_dt_date limit 1")
                              .arg(c.bestSeller, c.day));
    return c;
}

const char *const chosenReceipt = "marlek.receipts.selected";

// A user narrowing the page down: the store, then the day, then the item, each click adding to
// the filters before it; then, from no filter, the best seller of the year alone, which the
// receipt-level figures read from the item lines. The receipts page has a receipt of it chosen
// then, as after a look at one: its list asks whether that receipt still passes the filters.
void redraws(CBenchView &view, const Clicks &c, int page, Figures *figures)
{
    QStringList parts;
    for (const QString &filter : {QStringLiteral("MK.select('store', '%1')").arg(c.store),
                                  QStringLiteral("MK.select('day', '%1')").arg(c.day),
                                  QStringLiteral("MK.select('item', '%1')").arg(c.item)}) {
        view.setActivity(QStringLiteral("p%1 %2").arg(page).arg(filter));
        double slowest = 0;
        const double ratio =
            view.typicalRedraw(filter, QStringLiteral("MK.undo()"), &slowest) / figures->ready[page];
        figures->worstRedraw = qMax(figures->worstRedraw, ratio);
        figures->worstClick = qMax(figures->worstClick, slowest / figures->ready[page]);
        parts << QString::number(ratio, 'f', 2);
    }
    view.setActivity(QStringLiteral("p%1 clearing the filters").arg(page));
    view.redraw(QStringLiteral("MK.clearFilters()"));
    if (page == 4) {
        view.setActivity(QStringLiteral("p4 loaded with a receipt chosen"));
        view.js(
            QStringLiteral("localStorage.setItem('%1', '%2')").arg(QLatin1String(chosenReceipt), c.receipt));
        view.load(page);
    }
    view.setActivity(QStringLiteral("p%1 the best seller alone").arg(page));
    double slowest = 0;
    const double alone = view.typicalRedraw(QStringLiteral("MK.select('item', '%1')").arg(c.bestSeller),
                                            QStringLiteral("MK.clearFilters()"), &slowest) /
                         figures->ready[page];
    figures->worstItemAlone = qMax(figures->worstItemAlone, alone);
    figures->worstClick = qMax(figures->worstClick, slowest / figures->ready[page]);
    view.redraw(QStringLiteral("MK.clearFilters()"));
    view.js(QStringLiteral("localStorage.removeItem('%1')").arg(QLatin1String(chosenReceipt)));
    figures->redraws += QStringLiteral(" p%1 %2 (item alone %3)")
                            .arg(page)
                            .arg(parts.join(QLatin1Char('/')))
                            .arg(alone, 0, 'f', 2);
}

bool measure(int stores, bool withRedraws, Figures *figures, double *block, QString *during)
{
    CYvCache cache;
    if (!cache.OpenWorkingDirectory(benchdata::chainSession(stores), CSettings::sessionKeyText(), false,
                                    true))
        return false;
    cache.ResetConstraint();
    const Clicks picked = withRedraws ? clicks(cache) : Clicks();
    CBenchView view(&cache);
    view.load(1); // the first load also reads the packages and starts the engine
    view.resetBlock();
    for (int page = 1; page <= Pages; ++page) {
        view.setActivity(QStringLiteral("loading p%1").arg(page));
        figures->ready[page] = view.typicalLoad(page);
        if (figures->ready[page] < 0)
            return false;
        if (withRedraws)
            redraws(view, picked, page, figures);
    }
    *block = view.longestBlock();
    *during = view.longestBlockDuring();
    return true;
}

QString perPage(const Figures &figures)
{
    QStringList parts;
    for (int page = 1; page <= Pages; ++page)
        parts << QStringLiteral("p%1 %2").arg(page).arg(figures.ready[page] / 1000, 0, 'f', 2);
    return parts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchdata::quiet();
    Figures chain, small;
    double block = 0, smallBlock = 0;
    QString during, smallDuring;
    const int stores = benchdata::chainStores(argc, argv, 30);
    if (!measure(stores, true, &chain, &block, &during) ||
        !measure(3, false, &small, &smallBlock, &smallDuring))
        benchdata::fail("a page did not get ready");
    double slowest = 0, growth = 1e9;
    for (int page = 1; page <= Pages; ++page) {
        slowest = qMax(slowest, chain.ready[page]);
        growth = qMin(growth, small.ready[page] / chain.ready[page]);
    }
    const QString load = loadAverage();
    std::printf("bench page_ready_30_stores: %.2f (s from load to ready, the middle of five loads, the "
                "slowest page of a year of %d stores, encrypted; %s; %s)\n",
                slowest / 1000, stores, qPrintable(perPage(chain)), qPrintable(load));
    std::printf(
        "bench page_growth: %.2f (ready time on 3 stores over %d stores, the lowest page; 3 stores: %s; "
        "%s)\n",
        growth, stores, qPrintable(perPage(small)), qPrintable(load));
    std::printf(
        "bench filter_redraw: %.2f (redraw after a store, then a day, then an item filter, the middle of "
        "five clicks, over the page's ready time, the highest;%s; the slowest single click %.2f; an item "
        "alone at the highest %.2f; %s)\n",
        chain.worstRedraw, qPrintable(chain.redraws), chain.worstClick, chain.worstItemAlone,
        qPrintable(load));
    std::printf(
        "bench window_block_max: %.0f (ms the window's thread was held at the longest while the pages "
        "of the %d-store year loaded and redrew, during %s; %s)\n",
        block, stores, qPrintable(during), qPrintable(load));
    return 0;
}
