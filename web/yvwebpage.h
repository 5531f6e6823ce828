#ifndef YVWEBPAGE_H
#define YVWEBPAGE_H

#include <QWebPage>

// The page behind the analysis view: report scripts may run as long as they need.
class yvWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit yvWebPage(QObject *parent = nullptr);

public slots:
    // A slot as well as the engine's virtual: whichever way the engine asks, the answer is the same.
    bool shouldInterruptJavaScript() override;
};

#endif
