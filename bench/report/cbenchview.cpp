#include "cbenchview.h"

#include "session/cyvcache.h"
#include "web/yvanalysisview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWebFrame>
#include <QWebView>

#include <algorithm>

CBenchView::CBenchView(CYvCache *cache)
    : cache(cache), view(new QWebView),
      analysis(new YVAnalysisView(view, QStringLiteral(MARLEK_DATA_DIR), view))
{
    analysis->setBridge(cache);
    analysis->setLocalStoragePath(cache->LocalStoragePath());
    // The page switch of the window: the bridge asks, the view loads.
    connect(cache, &CYvCache::ChangePageSignal, analysis, [this](int page) {
        if (page > 0)
            analysis->load(page);
    });
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(1280, 900);
    view->show();
    // A tick every millisecond: a longer gap between two is time the thread was held.
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, &CBenchView::tick);
    ticker.start();
    resetBlock();
}

CBenchView::~CBenchView()
{
    delete view;
}

void CBenchView::tick()
{
    const double held = sinceTick.nsecsElapsed() / 1e6 - 1;
    if (held > blockMs) {
        blockMs = held;
        blockActivity = activity;
    }
    sinceTick.start();
}

void CBenchView::resetBlock()
{
    blockMs = 0;
    sinceTick.start();
}

QVariant CBenchView::js(const QString &script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

QStringList CBenchView::statements()
{
    QStringList woven;
    for (const QVariant &s : js(QStringLiteral("marlekStatements()")).toList()) {
        const QVariantMap stmt = s.toMap();
        woven << cache->WeaveStmt(stmt.value(QStringLiteral("stmt")).toString(),
                                  stmt.value(QStringLiteral("overrides")).toList());
    }
    return woven;
}

// The thread waits in the event loop, as the window's does, so an answer or a timer of the page is
// handled the moment it is due, and readiness is looked at each time the loop has handled what was
// due (not at the next millisecond, which would add half a millisecond on average to every
// figure). A page is ready once what it drew is on the screen: the paint still pending then is
// made before the clock stops.
double CBenchView::waitReady(const QElapsedTimer &clock)
{
    if (!analysis->waitUntilReady(600000, 0))
        return -1;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return clock.nsecsElapsed() / 1e6;
}

double CBenchView::load(int page)
{
    QElapsedTimer clock;
    clock.start();
    analysis->markLeaving();
    // From a report page through its navigation, as the user goes; the first one directly.
    if (js(QStringLiteral("typeof MK !== 'undefined'")).toBool())
        js(QStringLiteral("MK.go(%1)").arg(page));
    else
        analysis->load(page);
    return waitReady(clock);
}

namespace
{
// Loads and clicks are each counted by the middle of this many.
const int Repeats = 5;

// Sorts times and gives the middle one.
double middleOf(double (&times)[Repeats])
{
    std::sort(times, times + Repeats);
    return times[Repeats / 2];
}
} // namespace

double CBenchView::typicalLoad(int page)
{
    double times[Repeats];
    for (double &ms : times) {
        ms = load(page);
        if (ms < 0)
            return -1;
    }
    return middleOf(times);
}

double CBenchView::typicalRedraw(const QString &script, const QString &back, double *slowest)
{
    double times[Repeats];
    for (int i = 0; i < Repeats; ++i) {
        if (i > 0 && redraw(back) < 0)
            return -1;
        times[i] = redraw(script);
        if (times[i] < 0)
            return -1;
    }
    const double middle = middleOf(times);
    if (slowest)
        *slowest = times[Repeats - 1];
    return middle;
}

double CBenchView::redraw(const QString &script)
{
    QElapsedTimer clock;
    clock.start();
    js(script);
    return waitReady(clock);
}
