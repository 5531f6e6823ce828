#ifndef CREPORTRUN_H
#define CREPORTRUN_H

#include <QJsonArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class CReportView;
class CYvCache;

// What marlek-cli report and export share: the key, the view's size and patience, and the
// filters of one run (--no-filters, --filter KEY=VALUE, --period FROM..TO, --view NAME) and the
// page's comparison switches (--compare previous|year, --like-for-like). The session is opened
// read-only, so nothing of the run is written back.
class CReportRun
{
public:
    // Takes the shared options out of args; false with *error set on a bad one or an unknown one.
    bool takeOptions(QStringList &args, QString *error);
    // The page number argument (args[1]), 0 when it is not a number of 1 or more. A view names its
    // own page, so with --view a stand-in page is put in its place first.
    int takePage(QStringList &args) const;
    // Opens the session and puts the run's saved filters in force: none, those of the window, or
    // a saved view's (then *page becomes the view's page). *exitCode says how it failed.
    bool openSession(CYvCache &cache, const QString &dir, int *page, QString *error, int *exitCode);
    // Loads a page and applies --filter, --period and the switches on top; *exitCode says how it
    // failed.
    bool show(CReportView &view, int page, QString *error, int *exitCode) const;

    // The pages in the packages: number and title.
    static QVector<QPair<int, QString>> pages();
    static QString pagesHelp();

    bool hasView() const { return !viewName.isEmpty(); }
    int width() const { return int(widthPx); }
    int timeoutMs() const { return int(timeoutS) * 1000; }

private:
    // False, with *error naming the session's first and last day, when a day of --filter day=
    // or --period lies outside the session's calendar.
    bool daysInCalendar(CYvCache &cache, QString *error) const;

    QString key;
    QString period;
    QString viewName;
    QString compare;
    QJsonArray filters;
    bool noFilters = false;
    bool likeForLike = false;
    // A day at most, and the width of a wide screen's picture: the page is drawn whole in memory.
    enum { MaxTimeoutS = 86400, MaxWidthPx = 7680 };
    qint64 timeoutS = 120;
    qint64 widthPx = 1280;
};

#endif
