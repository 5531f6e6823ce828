// What the report page tests share: a generated session (and one whose calendar spans decades),
// the web view, page class, package network access and bridge the program uses, and the means
// to load a page, run script in it and wait until it is ready.
#pragma once

#include "session/cyvcache.h"
#include "web/yvanalysisview.h"
#include "web/yvwebpage.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

class QWebView;

class CReportPageTest : public QObject
{
public:
    // Records every console message of the page, so that a script error fails the test.
    class CapturePage : public yvWebPage
    {
    public:
        using yvWebPage::yvWebPage;
        QStringList messages;

    protected:
        void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override;
    };

protected:
    static QString cli();
    static int runCli(const QStringList &args, QString *output = nullptr);
    // The chart drawn in the canvas matched by a selector, as a script expression.
    static QString chartOf(const QString &canvas);

    // initTestCase, init and cleanupTestCase of every suite.
    void setUpSessions();
    void initEach();
    void tearDown();

    void createView();
    void openSession(const QString &dir = QString());
    void load(int page);
    QVariant js(const QString &script);
    QJsonObject jsObject(const QString &script);
    void waitReady();
    // Types text into the item search and waits until the page has asked again for its answer
    // (it waits a moment after the last key), so that waitReady() then waits for that answer.
    void search(const QString &text);
    // The session's files in a folder of their own, for a command that must not share the view's;
    // empty when they could not be copied.
    QString copyOfSession(const QString &name) const;
    QString kpi(const QString &id);
    int chips();
    // A real mouse click on bar index of the chart drawn in canvas (a selector).
    void clickBar(const QString &canvas, int index, Qt::KeyboardModifiers modifiers);
    // The view as the user sees it, beside the window screenshots.
    void saveScreenshot(const QString &name);
    // The page behind the view now: a session's storage comes with a page of its own.
    CapturePage *page() const { return static_cast<CapturePage *>(analysis->page()); }

    // The suite's view, analysis view and bridge, put back when a test that made its own ends.
    struct OwnView {
        CReportPageTest *test;
        QWebView *view;
        YVAnalysisView *analysis;
        CYvCache *cache;
        ~OwnView();
    };

    QTemporaryDir tmp;
    QString session;
    QString decades;
    CYvCache *cache = nullptr;
    QWebView *view = nullptr;
    YVAnalysisView *analysis = nullptr;
};
