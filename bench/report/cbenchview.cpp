#include "cbenchview.h"

#include "session/cyvcache.h"
#include "web/yvanalysisview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include <algorithm>

CBenchView::CBenchView(CYvCache *cache)
    : view(new QWebView), analysis(new YVAnalysisView(view, QStringLiteral(MARLEK_DATA_DIR), view))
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
    return js(QStringLiteral("marlekStatements()")).toStringList();
}

// Runs the event loop until done() holds, asking it each time the loop has handled what was due,
// or until timeoutMs have passed since clock started; false on the timeout. The thread waits in
// the event loop, as the window's does, so an answer or a timer of the page is handled the moment
// it is due (a wait that slept between its polls would add that sleep to every step of the page's
// drawing), and the moment done() holds is seen then, not at the next millisecond (which would
// add half a millisecond on average to every figure).
bool CBenchView::waitUntil(const std::function<bool()> &done, const QElapsedTimer &clock, qint64 timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    bool met = false;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return met;
}

// The page marks its root element once it is ready; the page being left is marked by load() until
// the new one replaces it. Reading the marks runs no script, which would cost the page's thread
// more than the marks themselves at a poll every millisecond. A page is ready once what it drew
// is on the screen: the paint still pending then is made before the clock stops.
double CBenchView::waitReady(const QElapsedTimer &clock)
{
    const auto ready = [this] {
        const QWebElement root = view->page()->mainFrame()->documentElement();
        return !root.hasAttribute(QStringLiteral("data-bench-before")) &&
               root.classes().contains(QStringLiteral("mk-ready"));
    };
    if (!waitUntil(ready, clock, 600000))
        return -1;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    return clock.nsecsElapsed() / 1e6;
}

double CBenchView::load(int page)
{
    QElapsedTimer clock;
    clock.start();
    view->page()->mainFrame()->documentElement().setAttribute(QStringLiteral("data-bench-before"),
                                                              QStringLiteral("1"));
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
