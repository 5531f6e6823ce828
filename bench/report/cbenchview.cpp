#include "cbenchview.h"

#include "session/cyvcache.h"
#include "web/yvanalysisview.h"

#include <QTest>
#include <QWebFrame>
#include <QWebView>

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

double CBenchView::waitReady(const QElapsedTimer &clock)
{
    while (!js(QStringLiteral("window.marlekReady === true")).toBool()) {
        if (clock.elapsed() > 600000)
            return -1;
        QTest::qWait(1);
    }
    return clock.nsecsElapsed() / 1e6;
}

double CBenchView::load(int page)
{
    QElapsedTimer clock;
    clock.start();
    // The page before keeps its ready flag until the new one replaces its window.
    js(QStringLiteral("window.benchPageBefore = true"));
    // From a report page through its navigation, as the user goes; the first one directly.
    if (js(QStringLiteral("typeof MK !== 'undefined'")).toBool())
        js(QStringLiteral("MK.go(%1)").arg(page));
    else
        analysis->load(page);
    while (js(QStringLiteral("window.benchPageBefore === true || typeof MK === 'undefined'")).toBool()) {
        if (clock.elapsed() > 60000)
            return -1;
        QTest::qWait(1);
    }
    return waitReady(clock);
}

double CBenchView::redraw(const QString &script)
{
    QElapsedTimer clock;
    clock.start();
    js(script);
    return waitReady(clock);
}
