// marlek-cli report: renders one report page of a session offscreen, with the web view, page,
// package network access and bridge the program's analysis view uses, into a PNG or a PDF.
#include "session/cyvcache.h"
#include "tools/ccommand.h"
#include "web/yvanalysisview.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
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
CCommand command("report",
                 "report [--plain | --key-file FILE] [--timeout SECONDS] [--width PIXELS] "
                 "SESSION_DIR PAGE OUT.png|OUT.pdf",
                 runReport, true);

int runReport(QStringList args)
{
    QString key, error, timeoutText = QStringLiteral("120"), widthText = QStringLiteral("1280");
    if (!CCommand::takeKeyOption(args, &key, &error) ||
        !CCommand::takeValue(args, QStringLiteral("--timeout"), &timeoutText, &error) ||
        !CCommand::takeValue(args, QStringLiteral("--width"), &widthText, &error))
        return command.usageError(error);
    bool pageOk = false, timeoutOk = false, widthOk = false;
    const int page = args.value(1).toInt(&pageOk);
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

    CReportView view(&cache, width);
    if (!view.load(page, timeout * 1000, &error)) {
        printErr(QStringLiteral("marlek-cli report: ") + error);
        return CCommand::Failed;
    }
    if (!(pdf ? view.writePdf(out) : view.writePng(out))) {
        printErr(QStringLiteral("marlek-cli report: can't write ") + out);
        return CCommand::Failed;
    }
    printOut(out);
    return CCommand::Ok;
}

} // namespace
