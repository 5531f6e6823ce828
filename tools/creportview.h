#ifndef CREPORTVIEW_H
#define CREPORTVIEW_H

#include "web/yvanalysisview.h"

#include <QString>
#include <QVariant>
#include <QWebView>

class CYvCache;
class QJsonObject;

// A report page offscreen, in the web view, page, package access and bridge of the program's
// analysis view. Loads a page and waits for the pages' readiness convention: the script library
// sets window.marlekReady once every widget has drawn the answer to its latest statement.
class CReportView
{
public:
    CReportView(CYvCache *cache, int width);

    bool load(int page, int timeoutMs, QString *error);
    // Filters and a period for this run only, put in force by the pages' library, which knows
    // the dimensions; *error says what was wrong with them.
    bool applyRunOptions(const QJsonObject &options, int page, int timeoutMs, QString *error);
    // The writers replace the file whole or leave it as it was, with *error naming it and why.
    bool writePng(const QString &path, QString *error);
    bool writePdf(const QString &path, QString *error);
    // The page shown, as static markup (charts as pictures), for a document of several pages.
    QString snapshot();
    // Prints pages given as snapshots into one PDF, each on new sheets.
    bool writePdf(const QString &path, const QStringList &snapshots, int timeoutMs, QString *error);
    QVariant evaluate(const QString &script);

private:
    bool waitReady(int page, int timeoutMs, QString *error);
    bool drewWhole(int page, QString *error);
    bool waitLoaded(int timeoutMs);

    QWebView m_view;
    YVAnalysisView m_analysis;
};

#endif
