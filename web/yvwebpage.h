#ifndef YVWEBPAGE_H
#define YVWEBPAGE_H

#include <QPointer>
#include <QStringList>
#include <QWebPage>

class QNetworkAccessManager;
class QNetworkReply;

// The page behind the analysis view: report scripts may run as long as they need, and reach
// nothing but the packages (no sockets, no workers). A script or style sheet the packages could
// not serve makes the page say so on itself when it has loaded.
class yvWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit yvWebPage(QObject *parent = nullptr);
    ~yvWebPage() override;

    // Entries of the page shown last that could not be served: scripts and style sheets, and any
    // entry the packages hold but could not read. Empty while the page is fine.
    QStringList failedContent() const { return m_failedContent; }

public slots:
    // A slot as well as the engine's virtual: whichever way the engine asks, the answer is the same.
    bool shouldInterruptJavaScript() override;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request,
                                 NavigationType type) override;

private:
    void noteReply(QNetworkReply *reply);
    void reportFailedContent(bool loaded);

    QStringList m_failedContent;
    QPointer<QNetworkAccessManager> m_watched;
};

#endif
