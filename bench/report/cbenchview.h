#ifndef CBENCHVIEW_H
#define CBENCHVIEW_H

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class CYvCache;
class QWebView;
class YVAnalysisView;

// The report pages in the analysis view the program uses, offscreen, for the benchmarks. Also tells the
// longest time the thread was held between two turns of its event loop since the last reset.
class CBenchView : public QObject
{
    Q_OBJECT

public:
    explicit CBenchView(CYvCache *cache);
    ~CBenchView() override;

    // Loads page n; milliseconds until it is ready, -1 when it did not get ready.
    double load(int page);
    // The middle of five loads of page n (the first from the page shown, the others from page n
    // itself), the same statistic as typicalRedraw's: -1 when one did not get ready.
    double typicalLoad(int page);
    // Runs script (which changes what the page shows); milliseconds until the page is ready again.
    double redraw(const QString &script);
    // The middle of five redraws by script, each but the first after back (which returns the
    // page to where it was before script) has been drawn, and the slowest of them: a redraw now
    // and then waits for the engine's garbage collection or for workers whose caches are cold,
    // which one click alone would count in full.
    double typicalRedraw(const QString &script, const QString &back, double *slowest);
    QVariant js(const QString &script);
    // The statements of the page's widgets as the bridge runs them (woven), to time them alone.
    QStringList statements();

    // What the view is doing, named in longestBlockDuring().
    void setActivity(const QString &what) { activity = what; }
    void resetBlock();
    double longestBlock() const { return blockMs; }
    QString longestBlockDuring() const { return blockActivity; }

private:
    double waitReady(const QElapsedTimer &clock);
    void tick();

    CYvCache *cache;
    QWebView *view;
    YVAnalysisView *analysis;
    QTimer ticker;
    QElapsedTimer sinceTick;
    double blockMs = 0;
    QString activity, blockActivity;
};

#endif
