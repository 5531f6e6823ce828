#ifndef YVANALYSISVIEW_H
#define YVANALYSISVIEW_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QWebView;
class YVNetworkAccessManager;
class yvWebPage;

// The analysis view assembled once, for the program's window and every headless user alike: a
// web view whose page is served from the content packages of a data folder, with the bridge
// object offered to every page it loads as "yvDataBridge", and the local storage of one session.
class YVAnalysisView : public QObject
{
    Q_OBJECT
public:
    // Makes the page behind the view; tests put a page of their own there.
    using PageFactory = std::function<yvWebPage *(QWebView *view)>;

    // The network access manager belongs to managerParent (the window in the program): pages
    // replaced later must not take it with them.
    YVAnalysisView(QWebView *view, const QString &dataDir, QObject *managerParent,
                   const PageFactory &makePage = PageFactory());
    ~YVAnalysisView() override;

    // The data folder beside the program: application folder + "/../data", as a clean path.
    static QString defaultDataDir();
    // The URL the view loads for report page `page`: file:///p<page>.html.
    static QUrl pageUrl(int page);
    // The page number of a page URL; 0 for any other URL.
    static int pageNumber(const QUrl &url);

    QString dataDir() const { return m_dataDir; }
    QWebView *view() const { return m_view; }
    yvWebPage *page() const { return m_page; }
    YVNetworkAccessManager *manager() const { return m_manager; }

    // The object every page finds as "yvDataBridge" from its next load on.
    void setBridge(QObject *bridge);
    // Points page storage at a session's storage folder, or switches it off for an empty path.
    // The engine binds a page to the storage folder it was made under, so a new folder gets a
    // fresh page: one session's storage never shows in another's pages.
    void setLocalStoragePath(const QString &path);
    QString localStoragePath() const { return m_storagePath; }

    // Loads report page `page`; pageLoadFailed follows when it cannot be loaded.
    void load(int page);

    // The page shown counts as left from now on (a navigation is under way): readiness is that of
    // the page that replaces it.
    void markLeaving();
    // Whether the report page shown has drawn the answers to all its statements: the page library
    // marks its root element then. Reading the mark runs no script.
    bool isReady() const;
    // Runs the event loop until the page shown is ready, or until timeoutMs have passed (false).
    // Readiness is looked at every pollMs; 0 looks each time the loop has handled what was due, so
    // that a measurement sees the moment itself.
    bool waitUntilReady(int timeoutMs, int pollMs = 5);
    // Waits until the page is ready, then has it build what it builds only as it scrolls into view
    // (the rows of long tables), for a page shown whole: in a picture or on paper.
    bool waitUntilReadyAndDrawAll(int timeoutMs);
    // The page's script errors and failed statements, joined; empty when there are none.
    QString pageErrors() const;
    // The widgets still waiting for an answer, joined; "no report library" on a page without it.
    QString pendingWidgets() const;

signals:
    // The report page last asked for with load() is not in the packages or cannot be read.
    void pageLoadFailed(int page);

private slots:
    void addJavaScriptObject();
    void loadFinished(bool ok);

private:
    void installPage();
    void dropScriptConnections();

    QWebView *m_view;
    QString m_dataDir;
    PageFactory m_makePage;
    YVNetworkAccessManager *m_manager = nullptr;
    yvWebPage *m_page = nullptr;
    QPointer<QObject> m_bridge;
    QString m_storagePath;
    int m_requested = 0;
};

#endif
