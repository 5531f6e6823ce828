// bench report_overview: how long the Overview page takes until it is ready (all widgets drawn)
// on a session of about a million item lines, over the time of its slowest statement run alone
// on one connection. The page's statements run in parallel on the solver, so the ratio shows
// what the page adds on top of its longest query.
#include "base/csettings.h"
#include "base/sessionfiles.h"
#include "db/csqlitedb.h"
#include "session/cyvcache.h"
#include "web/yvanalysisview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>

#include <cstdio>

namespace
{

bool cli(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"), args);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// 8 stores × 365 days of the sample give about a million item lines, in a session encrypted with
// the program's key as every user's is.
bool makeSession(const QString &root, QString *session)
{
    *session = root + QStringLiteral("/session");
    const QString reports = root + QStringLiteral("/reports");
    return cli({QStringLiteral("sample"), reports, QStringLiteral("--days"), QStringLiteral("365"),
                QStringLiteral("--stores"), QStringLiteral("8")}) &&
           cli({QStringLiteral("import"), QStringLiteral("--create"), QStringLiteral("Benchmark"),
                QStringLiteral("--no-pace"), *session, reports});
}

// The page's statements as the bridge runs them: the figure table chosen, the filters woven in.
QStringList woven(CYvCache &cache, const QVariantList &templates)
{
    QStringList stmts;
    for (const QVariant &t : templates) {
        const QVariantMap stmt = t.toMap();
        stmts << cache.WeaveStmt(stmt.value(QStringLiteral("stmt")).toString(),
                                 stmt.value(QStringLiteral("overrides")).toList());
    }
    return stmts;
}

double slowestAlone(const QString &session, const QStringList &statements)
{
    CSqliteDB db;
    if (!db.Open(session + SessionFiles::Cache, CSettings::sessionKeyText(), true, false))
        return -1;
    double slowest = 0;
    for (const QString &stmt : statements) {
        QVariantList rows;
        QElapsedTimer clock;
        clock.start();
        db.ExecStmt(stmt, &rows);
        slowest = qMax(slowest, clock.nsecsElapsed() / 1e6);
    }
    return slowest;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    QString session;
    if (!tmp.isValid() || !makeSession(tmp.path(), &session)) {
        std::fprintf(stderr, "bench report_overview: can't make the session\n");
        return 1;
    }

    CYvCache cache;
    if (!cache.OpenWorkingDirectory(session, CSettings::sessionKeyText(), false, true)) {
        std::fprintf(stderr, "bench report_overview: can't open the session\n");
        return 1;
    }
    QWebView view;
    YVAnalysisView analysis(&view, QStringLiteral(MARLEK_DATA_DIR), &view);
    analysis.setBridge(&cache);
    analysis.setLocalStoragePath(cache.LocalStoragePath());
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1280, 900);
    view.show();

    QElapsedTimer clock;
    clock.start();
    analysis.load(1);
    const bool ready = analysis.waitUntilReady(600000, 0);
    const double page = clock.nsecsElapsed() / 1e6;
    if (!ready) {
        std::fprintf(stderr, "bench report_overview: the page did not get ready\n");
        return 1;
    }
    const QStringList statements = woven(
        cache, view.page()->mainFrame()->evaluateJavaScript(QStringLiteral("marlekStatements()")).toList());
    const double alone = slowestAlone(session, statements);
    if (alone <= 0) {
        std::fprintf(stderr, "bench report_overview: can't run the statements alone\n");
        return 1;
    }
    std::printf("bench report_overview: %.2f (Overview ready in %.0f ms over its slowest of %d statements "
                "alone, %.0f ms)\n",
                page / alone, page, int(statements.size()), alone);
    return 0;
}
