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
    // Runs script (which changes what the page shows); milliseconds until the page is ready again.
    double redraw(const QString &script);
    QVariant js(const QString &script);
    QStringList statements();

    // What the view is doing, named in longestBlockDuring().
    void setActivity(const QString &what) { activity = what; }
    void resetBlock();
    double longestBlock() const { return blockMs; }
    QString longestBlockDuring() const { return blockActivity; }

private:
    double waitReady(const QElapsedTimer &clock);
    void tick();

    QWebView *view;
    YVAnalysisView *analysis;
    QTimer ticker;
    QElapsedTimer sinceTick;
    double blockMs = 0;
    QString activity, blockActivity;
};

#endif
