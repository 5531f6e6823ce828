// marlek-cli report: renders one report page of a session offscreen, with the web view, page,
// package network access and bridge the program's analysis view uses, into a PNG or a PDF.
#include "session/cyvcache.h"
#include "tools/ccommand.h"
#include "web/ccontentpackages.h"
#include "web/yvanalysisview.h"
#include "web/yvzip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

namespace
{

const int kPollMs = 50;
const int kViewHeight = 900;

// Loads a page and waits for the pages' readiness convention: the script library sets
// window.marlekReady once every widget has drawn the answer to its latest statement.
class CReportView
{
public:
    CReportView(CYvCache *cache, int width) : m_analysis(&m_view, YVAnalysisView::defaultDataDir(), &m_view)
    {
        m_analysis.setBridge(cache);
        m_analysis.setLocalStoragePath(cache->LocalStoragePath());
        // Shown without reaching the screen, so the view gets its real size (a hidden widget
        // gets no resize event and the page would lay out at the default size). The whole page is
        // rendered, so it needs no scroll bars.
        m_view.setAttribute(Qt::WA_DontShowOnScreen);
        m_view.resize(width, kViewHeight);
        m_view.show();
        m_view.page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
        m_view.page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    }

    bool load(int page, int timeoutMs, QString *error)
    {
        bool loaded = false;
        QEventLoop loop;
        QObject::connect(&m_view, &QWebView::loadFinished, &loop, [&](bool ok) {
            loaded = ok;
            loop.quit();
        });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        m_analysis.load(page);
        loop.exec();
        if (!loaded) {
            *error = QStringLiteral("can't load page %1 (%2)")
                         .arg(page)
                         .arg(YVAnalysisView::pageUrl(page).toString());
            return false;
        }
        return waitReady(page, timeoutMs, error);
    }

    bool writePng(const QString &path)
    {
        QWebFrame *frame = m_view.page()->mainFrame();
        m_view.page()->setViewportSize(QSize(m_view.width(), frame->contentsSize().height()));
        QCoreApplication::processEvents();
        QImage image(m_view.page()->viewportSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        frame->render(&painter);
        painter.end();
        return image.save(path, "PNG");
    }

    bool writePdf(const QString &path)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setDocName(m_view.title());
        m_view.print(&printer);
        return QFileInfo(path).size() > 0;
    }

    // Filters and a period for this run only (the session is open read-only: nothing is
    // written back), put in force by the pages' library, which knows the dimensions.
    bool applyRunOptions(const QJsonObject &options, int page, int timeoutMs, QString *error)
    {
        const QString json = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
        *error = evaluate(QStringLiteral("MK.runOptions.apply(%1)").arg(json)).toString();
        return error->isEmpty() && waitReady(page, timeoutMs, error);
    }

private:
    QVariant evaluate(const QString &script)
    {
        return m_view.page()->mainFrame()->evaluateJavaScript(script);
    }

    bool waitReady(int page, int timeoutMs, QString *error)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (evaluate(QStringLiteral("window.marlekReady === true")).toBool())
                return true;
            QEventLoop idle;
            QTimer::singleShot(kPollMs, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const QString pending =
            evaluate(
                QStringLiteral(
                    "typeof marlekPending === 'function' ? marlekPending().join(', ') : 'no report library'"))
                .toString();
        const QString errors =
            evaluate(QStringLiteral("window.marlekErrors ? marlekErrors.join('; ') : ''")).toString();
        *error = QStringLiteral("page %1 was not ready after %2 s (waiting for: %3)")
                     .arg(page)
                     .arg(timeoutMs / 1000)
                     .arg(pending.isEmpty() ? QStringLiteral("-") : pending);
        if (!errors.isEmpty())
            *error += QStringLiteral("; script errors: ") + errors;
        return false;
    }

    QWebView m_view;
    YVAnalysisView m_analysis;
};

int runReport(QStringList args);
QString reportPages();
CCommand
    command("report",
            "report [--plain | --key-file FILE] [--timeout SECONDS] [--width PIXELS] [--no-filters] "
            "[--filter KEY=VALUE]... [--period FROM..TO] [--view NAME] SESSION_DIR PAGE OUT.png|OUT.pdf",
            runReport, true,
            "Renders with the filters the window saved last, unless --no-filters. --filter (repeatable)\n"
            "and --period apply to this run only and are never written back. KEY is store, workplace,\n"
            "cashier, item, day, weekday, hour or slot; VALUE a name or code (a store's, cashier's,\n"
            "item's), a day YYYY-MM-DD, a weekday 0-6 or mon..sun, an hour 0-23. --view NAME renders a\n"
            "view saved in the window, with its page, filters and period (PAGE is then left out).",
            reportPages);

// The pages in the packages by number and title.
QString reportPages()
{
    QStringList lines{QStringLiteral("Pages:")};
    const YVArcList arcs = CContentPackages::list(YVAnalysisView::defaultDataDir());
    for (int n = 1; n < 100; ++n) {
        QByteArray html;
        for (const auto &arc : arcs) {
            YVZip zip;
            if (zip.open(arc.first, CContentPackages::decodePassword(arc.second)) &&
                zip.readFile(QStringLiteral("p%1.html").arg(n), html))
                break;
        }
        if (html.isEmpty())
            break;
        const QRegularExpressionMatch title =
            QRegularExpression(QStringLiteral("<title>([^<]*)</title>")).match(QString::fromUtf8(html));
        lines << QStringLiteral("  %1  %2").arg(n).arg(title.captured(1));
    }
    if (lines.size() == 1)
        lines << QStringLiteral("  (none: can't read the content packages in ") +
                     YVAnalysisView::defaultDataDir() + QLatin1Char(')');
    return lines.join(QLatin1Char('\n'));
}

int runReport(QStringList args)
{
    QString key, error, timeoutText = QStringLiteral("120"), widthText = QStringLiteral("1280");
    QString period, viewName;
    if (!CCommand::takeKeyOption(args, &key, &error) ||
        !CCommand::takeValue(args, QStringLiteral("--timeout"), &timeoutText, &error) ||
        !CCommand::takeValue(args, QStringLiteral("--width"), &widthText, &error) ||
        !CCommand::takeValue(args, QStringLiteral("--period"), &period, &error) ||
        !CCommand::takeValue(args, QStringLiteral("--view"), &viewName, &error))
        return command.usageError(error);
    const bool noFilters = CCommand::takeFlag(args, QStringLiteral("--no-filters"));
    QJsonArray filters;
    for (QString filter; args.contains(QStringLiteral("--filter"));) {
        if (!CCommand::takeValue(args, QStringLiteral("--filter"), &filter, &error))
            return command.usageError(error);
        const int eq = filter.indexOf(QLatin1Char('='));
        if (eq < 1)
            return command.usageError(QStringLiteral("--filter takes KEY=VALUE, not ") + filter);
        filters.append(QJsonArray{filter.left(eq), filter.mid(eq + 1)});
    }
    for (const QString &arg : args)
        if (arg.startsWith(QStringLiteral("--")))
            return command.usageError(QStringLiteral("unknown option ") + arg);
    // A view names its own page.
    if (!viewName.isEmpty())
        args.insert(1, QStringLiteral("1"));
    bool pageOk = false, timeoutOk = false, widthOk = false;
    int page = args.value(1).toInt(&pageOk);
    const int timeout = timeoutText.toInt(&timeoutOk);
    const int width = widthText.toInt(&widthOk);
    if (args.size() != 3 || !pageOk || page < 1)
        return command.usageError(
            QStringLiteral("give a session directory, a page number (1 or more) and an output file"));
    if (!timeoutOk || timeout < 1 || !widthOk || width < 320)
        return command.usageError(
            QStringLiteral("--timeout takes seconds (1 or more), --width pixels (320 or more)"));
    const QString out = args.at(2);
    const bool pdf = out.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    if (!pdf && !out.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        return command.usageError(QStringLiteral("the output file must end in .png or .pdf"));

    const QString dir = QDir(args.at(0)).absolutePath();
    CYvCache cache;
    // Opened fully (database, solver, saved filters) but without writing the session back.
    if (!cache.CanUseWorkingDirectory(dir) || !cache.OpenWorkingDirectory(dir, key, false, true)) {
        printErr(QStringLiteral("marlek-cli report: can't open session ") + dir);
        return CCommand::Failed;
    }
    if (noFilters)
        cache.ResetConstraint();
    if (!viewName.isEmpty() && !(page = cache.RecallView(viewName))) {
        printErr(QStringLiteral("marlek-cli report: the session has no saved view \"") + viewName +
                 QStringLiteral("\" (views are saved in the window's Views menu)"));
        return CCommand::Failed;
    }

    CReportView view(&cache, width);
    if (!view.load(page, timeout * 1000, &error)) {
        printErr(QStringLiteral("marlek-cli report: ") + error);
        return CCommand::Failed;
    }
    if ((!filters.isEmpty() || !period.isEmpty()) &&
        !view.applyRunOptions(
            QJsonObject{{QStringLiteral("filters"), filters}, {QStringLiteral("period"), period}}, page,
            timeout * 1000, &error)) {
        printErr(QStringLiteral("marlek-cli report: ") + error);
        return CCommand::Usage;
    }
    if (!(pdf ? view.writePdf(out) : view.writePng(out))) {
        printErr(QStringLiteral("marlek-cli report: can't write ") + out);
        return CCommand::Failed;
    }
    printOut(out);
    return CCommand::Ok;
}

} // namespace
