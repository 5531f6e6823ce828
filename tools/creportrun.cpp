/*
 * Turns command-line options into a loaded report page. Control runs in a fixed order: takeOptions
 * fills the fields, takePage reads the page number, openSession opens the session with those
 * fields and may replace the page by a saved view's, and show loads the page and applies the run's
 * filters to it. Failures travel as a message plus an exit code that separates wrong usage from a
 * failed run. Listing the available pages is independent of this and needs no session.
 */
#include "tools/creportrun.h"

#include "db/csqliteguard.h"
#include "session/cyvcache.h"
#include "tools/ccommand.h"
#include "tools/creportview.h"
#include "web/ccontentpackages.h"
#include "web/yvanalysisview.h"
#include "web/yvzip.h"

#include <QDate>
#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>

namespace
{
// A day as the pages read one: YYYY-MM-DD or DD.MM.YYYY; invalid otherwise.
QDate parseDay(const QString &text)
{
    // The single-letter patterns accept one or two digits, so "2024-1-5", "2024-01-05" and
    // "5.1.2024" all give the same day.
    const QString day = text.trimmed();
    const QDate iso = QDate::fromString(day, QStringLiteral("yyyy-M-d"));
    return iso.isValid() ? iso : QDate::fromString(day, QStringLiteral("d.M.yyyy"));
}
} // namespace

bool CReportRun::takeOptions(QStringList &args, QString *error)
{
    if (!CCommand::takeKeyOption(args, &key, error) ||
        !CCommand::takeNumber(args, QStringLiteral("--timeout"), 1, MaxTimeoutS, &timeoutS, error) ||
        !CCommand::takeNumber(args, QStringLiteral("--width"), 320, MaxWidthPx, &widthPx, error) ||
        !CCommand::takeValue(args, QStringLiteral("--period"), &period, error) ||
        !CCommand::takeValue(args, QStringLiteral("--view"), &viewName, error) ||
        !CCommand::takeValue(args, QStringLiteral("--compare"), &compare, error))
        return false;
    noFilters = CCommand::takeFlag(args, QStringLiteral("--no-filters"));
    likeForLike = CCommand::takeFlag(args, QStringLiteral("--like-for-like"));
    // The option may be repeated; each pass removes one --filter from args and appends its
    // condition, until none is left.
    for (QString filter; CCommand::hasOption(args, QStringLiteral("--filter"));) {
        if (!CCommand::takeValue(args, QStringLiteral("--filter"), &filter, error))
            return false;
        // Only the first equals sign splits, so values may contain more of them. In "store!=A=B"
        // eq is 6 and the character before it is "!", which gives the key "store", the value "A=B"
        // and an exclusion.
        const int eq = filter.indexOf(QLatin1Char('='));
        const bool excludes = eq > 0 && filter.at(eq - 1) == QLatin1Char('!');
        const QString key = filter.left(excludes ? eq - 1 : eq);
        // eq is -1 without an equals sign and 0 when the key is missing; "!=x" passes that test
        // with eq 1 but leaves an empty key.
        if (eq < 1 || key.isEmpty()) {
            *error = QStringLiteral("--filter takes KEY=VALUE or KEY!=VALUE, not ") + filter;
            return false;
        }
        filters.append(QJsonArray{key, filter.mid(eq + 1), excludes});
    }
    // This has to come after every known option has been taken out, or valid ones would be
    // reported as unknown.
    for (const QString &arg : args) {
        if (arg.startsWith(QStringLiteral("--"))) {
            *error = QStringLiteral("unknown option ") + arg;
            return false;
        }
    }
    return true;
}

int CReportRun::takePage(QStringList &args) const
{
    // The inserted argument keeps those after it at the same index with and without --view. It
    // changes args, so a second call would insert another one.
    if (hasView())
        args.insert(1, QStringLiteral("1"));
    bool ok = false;
    const int page = args.value(1).toInt(&ok);
    return ok && page >= 1 ? page : 0;
}

bool CReportRun::openSession(CYvCache &cache, const QString &dir, int *page, QString *error, int *exitCode)
{
    *exitCode = CCommand::Failed;
    const QString path = QDir(dir).absolutePath();
    // Nothing but reading connections runs here, and no statement outlasts the run's patience.
    CSqliteGuard::LimitProcessHeap();
    // The limit is set before the session opens, ahead of the queries this run sends.
    cache.LimitStmtTime(timeoutMs());
    // Opened fully (database, solver, saved filters) but without writing the session back.
    if (!cache.CanUseWorkingDirectory(path) || !cache.OpenWorkingDirectory(path, key, false, true)) {
        *error = QStringLiteral("can't open session ") + path;
        return false;
    }
    // The reset comes before RecallView, so with both options the saved view is recalled after the
    // window's filters are gone.
    if (noFilters)
        cache.ResetConstraint();
    if (!daysInCalendar(cache, error)) {
        *exitCode = CCommand::Usage;
        return false;
    }
    // A page of 0 means no view has that name. Without --view the caller's *page stays unchanged.
    if (hasView() && !(*page = cache.RecallView(viewName))) {
        *error = QStringLiteral("the session has no saved view \"") + viewName +
                 QStringLiteral("\" (views are saved in the window's Views menu)");
        return false;
    }
    return true;
}

bool CReportRun::daysInCalendar(CYvCache &cache, QString *error) const
{
    QStringList days;
    for (const QJsonValue &filter : filters)
        if (filter.toArray().at(0).toString() == QLatin1String("day"))
            days << filter.toArray().at(1).toString();
    // For "2024-01-01..2024-01-31" dots is 10, so the ends are left(10) and mid(12). An end left
    // empty is no valid day and is skipped below; a period without ".." is not checked here.
    const int dots = period.indexOf(QLatin1String(".."));
    if (dots >= 0)
        days << period.left(dots) << period.mid(dots + 2);
    if (days.isEmpty())
        return true;
    // On an empty table min and max still return one row, holding nulls, which become the empty
    // strings tested below.
    const QVariantList bounds =
        cache.RunSqlStmtSync(QStringLiteral("select min(cld_dt_date), max(cld_dt_date) from Calendar"))
            .value(0)
            .toList();
    const QString first = bounds.value(0).toString().left(10);
    const QString last = bounds.value(1).toString().left(10);
    for (const QString &text : days) {
        // What is not a day at all the pages name themselves.
        const QDate day = parseDay(text);
        if (!day.isValid())
            continue;
        // ISO days have fixed width with year, month and day in that order, so comparing the
        // strings compares the dates. The calendar's first and last day are themselves allowed.
        const QString iso = day.toString(Qt::ISODate);
        if (first.isEmpty()) {
            *error = QStringLiteral("the session's calendar holds no days yet (import reports first), so no "
                                    "day such as %1 can be shown")
                         .arg(text);
            return false;
        }
        if (iso < first || iso > last) {
            *error = QStringLiteral("the day %1 lies outside the session's calendar: its first day is %2, "
                                    "its last day %3")
                         .arg(text, first, last);
            return false;
        }
    }
    return true;
}

bool CReportRun::show(CReportView &view, int page, QString *error, int *exitCode) const
{
    *exitCode = CCommand::Failed;
    if (!view.load(page, timeoutMs(), error))
        return false;
    // With no options for this run the page stays as loaded, under the session's filters.
    if (filters.isEmpty() && period.isEmpty() && compare.isEmpty() && !likeForLike)
        return true;
    const QJsonObject options{{QStringLiteral("filters"), filters},
                              {QStringLiteral("period"), period},
                              {QStringLiteral("compare"), compare},
                              {QStringLiteral("lfl"), likeForLike}};
    // The options go to the page's script library, which exists only after the load above.
    // Messages from waiting or drawing start with "page ", as in "page 3 was not ready", and keep
    // the Failed code.
    if (view.applyRunOptions(options, page, timeoutMs(), error))
        return true;
    // The library names what was wrong with a filter or the period: a usage error.
    if (!error->startsWith(QStringLiteral("page ")))
        *exitCode = CCommand::Usage;
    return false;
}

QVector<QPair<int, QString>> CReportRun::pages()
{
    QVector<QPair<int, QString>> list;
    const YVArcList arcs = CContentPackages::list(YVAnalysisView::defaultDataDir());
    const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    // Page numbers must follow each other without a gap: with p1, p2 and p4 in the packages only 1
    // and 2 are listed. The list ends at 99 at the latest.
    for (int n = 1; n < 100; ++n) {
        QByteArray html;
        // The first package that yields the file wins, so the order of the packages matters when
        // two hold the same page.
        for (const auto &arc : arcs) {
            YVZip zip;
            if (zip.open(arc.first, CContentPackages::decodePassword(arc.second)) &&
                zip.readFile(QStringLiteral("p%1.html").arg(n), html))
                break;
        }
        if (html.isEmpty())
            break;
        // A page without a title element is still listed, with an empty title.
        list.append({n, title.match(QString::fromUtf8(html)).captured(1)});
    }
    return list;
}

QString CReportRun::pagesHelp()
{
    QStringList lines{QStringLiteral("Pages:")};
    for (const auto &page : pages())
        lines << QStringLiteral("  %1  %2").arg(page.first).arg(page.second);
    // Only the heading is there, so no page was found; the folder searched is named instead.
    if (lines.size() == 1)
        lines << QStringLiteral("  (none: can't read the content packages in ") +
                     YVAnalysisView::defaultDataDir() + QLatin1Char(')');
    return lines.join(QLatin1Char('\n'));
}
