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
