// marlek-cli export: the data of every table and chart of a report page as CSV files, as the
// page offers them in the window (UTF-8 with a byte-order mark, in the locale's separators).
#include "session/cyvcache.h"
#include "tools/ccommand.h"
#include "tools/creportrun.h"
#include "tools/creportview.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace
{

int runExport(QStringList args);
CCommand command(
    "export",
    "export [--plain | --key-file FILE] [--timeout SECONDS] [--no-filters] [--filter KEY=VALUE]... "
    "[--period FROM..TO] [--compare previous|year] [--like-for-like] [--view NAME] SESSION_DIR PAGE OUT_DIR",
    runExport, true,
    "Writes OUT_DIR/p<PAGE>-<table or chart>.csv for every table and chart of the page, each\n"
    "with all its rows (also those a long list shows only on request), under the filters of\n"
    "report (see marlek-cli report --help); names and separators follow the locale\n"
    "(LANG=ru_RU.UTF-8: semicolons and decimal commas).",
    CReportRun::pagesHelp);

int fail(const QString &message, int exitCode)
{
    printErr(QStringLiteral("marlek-cli export: ") + message);
    return exitCode;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

int runExport(QStringList args)
{
    CReportRun run;
    QString error;
    if (!run.takeOptions(args, &error))
        return command.usageError(error);
    int page = run.takePage(args);
    if (args.size() != 3 || page == 0)
        return command.usageError(
            QStringLiteral("give a session directory, a page number (1 or more) and an output folder"));
    const QDir out(args.at(2));
    if (!QDir().mkpath(out.absolutePath()))
        return fail(QStringLiteral("can't create the folder ") + out.absolutePath(), CCommand::Failed);

    CYvCache cache;
    int exitCode = CCommand::Failed;
    if (!run.openSession(cache, args.at(0), &page, &error, &exitCode))
        return fail(error, exitCode);
    CReportView view(&cache, run.width());
    if (!run.show(view, page, &error, &exitCode))
        return fail(error, exitCode);
    const QJsonArray sets =
        QJsonDocument::fromJson(
            view.evaluate(QStringLiteral("JSON.stringify(MK.exports.all())")).toString().toUtf8())
            .array();
    if (sets.isEmpty())
        return fail(QStringLiteral("page %1 offers no data").arg(page), CCommand::Failed);
    for (const QJsonValue &set : sets) {
        const QString path = out.filePath(QStringLiteral("p%1-%2.csv")
                                              .arg(page)
                                              .arg(set.toObject().value(QStringLiteral("id")).toString()));
        const QByteArray data =
            QByteArray("\xEF\xBB\xBF") + set.toObject().value(QStringLiteral("csv")).toString().toUtf8();
        if (!writeFile(path, data))
            return fail(QStringLiteral("can't write ") + path, CCommand::Failed);
        printOut(path);
    }
    return CCommand::Ok;
}

} // namespace
