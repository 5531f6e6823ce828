#include "tools/creportview.h"

#include "base/cfilewriter.h"
#include "session/cyvcache.h"
#include "web/yvwebpage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <QWebFrame>

namespace
{
const int kViewHeight = 900;

// The page's header for print and its main part, with every chart drawn as a picture.
const char kSnapshot[] = R"(
(function () {
  var main = document.getElementById('mk-main').cloneNode(true);
  var drawn = document.querySelectorAll('#mk-main canvas'), copies = main.querySelectorAll('canvas');
  for (var i = 0; i < copies.length; i++) {
    var img = document.createElement('img');
    img.src = drawn[i].toDataURL('image/png');
    img.style.width = drawn[i].clientWidth + 'px';
    copies[i].parentNode.replaceChild(img, copies[i]);
  }
  var header = document.querySelector('.mk-print-header');
  return (header ? header.outerHTML : '') + main.outerHTML;
})()
)";

// The printer tells of no failed write; a document it could not write whole lacks its end marker.
bool pdfComplete(const QString &path)
{
    QFile file(path);
    const qint64 tail = 1024;
    return file.open(QIODevice::ReadOnly) && file.seek(qMax<qint64>(0, file.size() - tail)) &&
           file.read(tail).contains("%%EOF");
}
} // namespace

// m_view is declared before m_analysis, so it exists when its address is passed here and outlives
// m_analysis on destruction.
CReportView::CReportView(CYvCache *cache, int width)
    : m_analysis(&m_view, YVAnalysisView::defaultDataDir(), &m_view)
{
    m_analysis.setBridge(cache);
    m_analysis.setLocalStoragePath(cache->LocalStoragePath());
    // Shown without reaching the screen, so the view gets its real size (a hidden widget gets no
    // resize event and the page would lay out at the default size). The whole page is rendered,
    // so it needs no scroll bars.
    m_view.setAttribute(Qt::WA_DontShowOnScreen);
    m_view.resize(width, kViewHeight);
    m_view.show();
    m_view.page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    m_view.page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
}

// False means either a failed load or a timeout. The load has to start from inside this loop,
// because a loadFinished sent before the connection below is made would be missed.
bool CReportView::waitLoaded(int timeoutMs)
{
    bool loaded = false;
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and a late loadFinished can't
    // write to locals that are gone.
    QObject::connect(&m_view, &QWebView::loadFinished, &loop, [&](bool ok) {
        loaded = ok;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return loaded;
}

bool CReportView::load(int page, int timeoutMs, QString *error)
{
    // The zero timer starts the load only once waitLoaded runs its loop, when the listener is in
    // place.
    QTimer::singleShot(0, &m_view, [this, page] { m_analysis.load(page); });
    if (!waitLoaded(timeoutMs)) {
        *error =
            QStringLiteral("can't load page %1 (%2)").arg(page).arg(YVAnalysisView::pageUrl(page).toString());
        return false;
    }
    // A page without its scripts or styles would never get ready, or be drawn wrong.
    const QStringList failed = m_analysis.page()->failedContent();
    if (!failed.isEmpty()) {
        *error = QStringLiteral("page %1 could not load %2 from the content packages (missing or damaged); "
                                "reinstall the packages")
                     .arg(page)
                     .arg(failed.join(QStringLiteral(", ")));
        return false;
    }
    // This wait gets the full timeout again, so a load can take about twice timeoutMs.
    return waitReady(page, timeoutMs, error);
}

bool CReportView::applyRunOptions(const QJsonObject &options, int page, int timeoutMs, QString *error)
{
    const QString json = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
    *error = evaluate(QStringLiteral("MK.runOptions.apply(%1)").arg(json)).toString();
    // An empty answer counts as accepted, and readiness is then awaited again.
    return error->isEmpty() && waitReady(page, timeoutMs, error);
}

bool CReportView::writePng(const QString &path, QString *error)
{
    QWebFrame *frame = m_view.page()->mainFrame();
    m_view.page()->setViewportSize(QSize(m_view.width(), frame->contentsSize().height()));
    QCoreApplication::processEvents();
    QImage image(m_view.page()->viewportSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    frame->render(&painter);
    painter.end();
    // Encoded in memory, so that every byte of the file goes through the writer's checks.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        *error = QStringLiteral("can't encode the picture for ") + path;
        return false;
    }
    CFileWriter file(path);
    if (file.open() && file.write(png) && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

bool CReportView::writePdf(const QString &path, QString *error)
{
    CFileWriter file(path);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(file.temporaryPath());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(m_view.title());
    m_view.print(&printer);
    if (!pdfComplete(file.temporaryPath())) {
        // The printer keeps the reason to itself; a byte more where it stopped meets the same one.
        QIODevice *device = file.device();
        if (!device->seek(device->size()) || !file.write(QByteArrayLiteral("\n")))
            *error = file.errorString();
        else
            *error = QStringLiteral("can't write %1: the document came out incomplete").arg(path);
        return false;
    }
    if (file.commit())
        return true;
    *error = file.errorString();
    return false;
}

// Cloning a canvas loses its pixels, hence the pictures. Both canvas lists are in document order,
// so index i means the same chart in each. Without an mk-main element the script throws and the
// result is an empty string.
QString CReportView::snapshot()
{
    return evaluate(QString::fromLatin1(kSnapshot)).toString();
}

bool CReportView::writePdf(const QString &path, const QStringList &snapshots, int timeoutMs, QString *error)
{
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Marlek Analytics</title>"
        "<link rel=\"stylesheet\" href=\"mk/marlek.css\"><style>"
        ".mk-sheet + .mk-sheet { page-break-before: always; }"
        ".mk-chart { height: auto !important; } .mk-chart img { max-width: 100%; height: auto; }"
        "</style></head><body>");
    for (const QString &page : snapshots)
        html += QStringLiteral("<div class=\"mk-sheet\">") + page + QStringLiteral("</div>");
    html += QStringLiteral("</body></html>");
    // Under the pages' own address, so the style sheet comes from the packages as theirs does.
    QTimer::singleShot(0, &m_view,
                       [this, html] { m_view.setHtml(html, QUrl(QStringLiteral("file:///all.html"))); });
    if (!waitLoaded(timeoutMs)) {
        *error = QStringLiteral("can't lay out the pages for ") + path;
        return false;
    }
    return writePdf(path, error);
}

QVariant CReportView::evaluate(const QString &script)
{
    return m_view.page()->mainFrame()->evaluateJavaScript(script);
}

// A page can be ready with parts that failed (a statement the session could not answer): they
// say so on the page, and the report is not written as if it were whole.
bool CReportView::drewWhole(int page, QString *error)
{
    const QString errors = m_analysis.pageErrors();
    if (errors.isEmpty())
        return true;
    *error = QStringLiteral("page %1 could not be drawn whole: %2").arg(page).arg(errors);
    return false;
}

bool CReportView::waitReady(int page, int timeoutMs, QString *error)
{
    // The report is the whole page: the rows long tables build only as they scroll into view are
    // built as well.
    if (m_analysis.waitUntilReadyAndDrawAll(timeoutMs))
        return drewWhole(page, error);
    const QString pending = m_analysis.pendingWidgets();
    const QString errors = m_analysis.pageErrors();
    *error = QStringLiteral("page %1 was not ready after %2 s (waiting for: %3)")
                 .arg(page)
                 .arg(timeoutMs / 1000)
                 .arg(pending.isEmpty() ? QStringLiteral("-") : pending);
    if (!errors.isEmpty())
        *error += QStringLiteral("; script errors: ") + errors;
    return false;
}
