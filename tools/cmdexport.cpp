// marlek-cli export: the data of every table and chart of a report page as CSV files, as the
// page offers them in the window (UTF-8 with a byte-order mark, in the locale's separators), or
// as one Excel workbook, as the window's Workbook button saves it.
#include "base/cfilewriter.h"
#include "session/cyvcache.h"
#include "tools/ccommand.h"
#include "tools/creportrun.h"
#include "tools/creportview.h"
#include "web/cpageworkbook.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

// Declared ahead because the command takes its address and the function uses the command for its
// usage errors.
int runExport(QStringList args);
CCommand
    command("export",
            "export [--plain | --key-file FILE] [--timeout SECONDS] [--no-filters] [--filter KEY=VALUE]... "
            "[--period FROM..TO] [--compare previous|year] [--like-for-like] [--view NAME] [--xlsx] "
            "SESSION_DIR PAGE OUT_DIR|OUT.xlsx",
            runExport, true,
            "Writes OUT_DIR/p<PAGE>-<table or chart>.csv for every table and chart of the page, each\n"
            "with all its rows (also those a long list shows only on request), under the filters of\n"
            "report (see marlek-cli report --help); names and separators follow the locale\n"
            "(LANG=ru_RU.UTF-8: semicolons and decimal commas). With --xlsx, writes the page as one\n"
            "Excel workbook OUT.xlsx instead: a sheet naming the session, page, period and filters,\n"
            "then a sheet per table and chart.",
            CReportRun::pagesHelp);

// The exit code is a parameter because opening the session and showing the page each report one of
// their own, while the other failures pass Failed.
int fail(const QString &message, int exitCode)
{
    printErr(QStringLiteral("marlek-cli export: ") + message);
    return exitCode;
}

// Each step runs only if the one before it succeeded, and the file counts as written only once
// commit has returned true; the error text comes from whichever step failed.
bool writeFile(const QString &path, const QByteArray &data, QString *error)
{
    CFileWriter file(path);
    if (file.open() && file.write(data) && file.commit())
        return true;
    *error = file.errorString();
    return false;
}

int writeWorkbook(CReportView &view, int page, const QString &path)
{
    // The page builds the workbook data in script and hands it over as one JSON string. Text that
    // isn't valid JSON parses to an empty object instead of raising an error, so the check for an
    // empty workbook has to come before the write.
    CPageWorkbook workbook(
        QJsonDocument::fromJson(
            view.evaluate(QStringLiteral("JSON.stringify(MK.exports.workbook())")).toString().toUtf8())
            .object());
    if (workbook.isEmpty())
        return fail(QStringLiteral("page %1 offers no data").arg(page), CCommand::Failed);
    if (!workbook.write(path, QDateTime::currentDateTime()))
        return fail(workbook.errorString(), CCommand::Failed);
    printOut(path);
    return CCommand::Ok;
}

int runExport(QStringList args)
{
    CReportRun run;
    QString error;
    // Taken out before the positional arguments are counted, as it would otherwise make them four.
    const bool xlsx = CCommand::takeFlag(args, QStringLiteral("--xlsx"));
    if (!run.takeOptions(args, &error))
        return command.usageError(error);
    int page = run.takePage(args);
    // Page 0 stands for no usable page and is refused here, before anything is created or opened.
    if (args.size() != 3 || page == 0)
        return command.usageError(
            QStringLiteral("give a session directory, a page number (1 or more) and ") +
            (xlsx ? QStringLiteral("a workbook file") : QStringLiteral("an output folder")));
    const QDir out(args.at(2));
    // Made before the session is opened, so a bad output folder is reported without waiting for
    // the page to render. mkpath also succeeds when the folder exists. With --xlsx the third
    // argument is a file, so no folder is made.
    if (!xlsx && !QDir().mkpath(out.absolutePath()))
        return fail(QStringLiteral("can't create the folder ") + out.absolutePath(), CCommand::Failed);

    CYvCache cache;
    // Starts as Failed, so a step that fails without choosing a code still ends in a nonzero exit.
    int exitCode = CCommand::Failed;
    // The page goes in by address, so the number used from here on is the one openSession leaves
    // there, not necessarily the one typed.
    if (!run.openSession(cache, args.at(0), &page, &error, &exitCode))
        return fail(error, exitCode);
    // Declared after the cache it points to, so it is destroyed first and never outlives it.
    CReportView view(&cache, run.width());
    if (!run.show(view, page, &error, &exitCode))
        return fail(error, exitCode);
    if (xlsx)
        return writeWorkbook(view, page, args.at(2));
    // Runs only after show has succeeded, since the script asks the page now in the view. A result
    // that isn't a JSON array parses to an empty one and is reported as no data.
    const QJsonArray sets =
        QJsonDocument::fromJson(
            view.evaluate(QStringLiteral("JSON.stringify(MK.exports.all())")).toString().toUtf8())
            .array();
    if (sets.isEmpty())
        return fail(QStringLiteral("page %1 offers no data").arg(page), CCommand::Failed);
    for (const QJsonValue &set : sets) {
        // Page 3 and the id "sales" give p3-sales.csv; two sets with one id would write to the
        // same file.
        const QString path = out.filePath(QStringLiteral("p%1-%2.csv")
                                              .arg(page)
                                              .arg(set.toObject().value(QStringLiteral("id")).toString()));
        // The three bytes are the UTF-8 byte-order mark, by which spreadsheet programs such as
        // Excel recognise the encoding.
        const QByteArray data =
            QByteArray("\xEF\xBB\xBF") + set.toObject().value(QStringLiteral("csv")).toString().toUtf8();
        // The first failure ends the export; files written before it stay, and their paths are
        // already on stdout.
        if (!writeFile(path, data, &error))
            return fail(error, CCommand::Failed);
        printOut(path);
    }
    return CCommand::Ok;
}

} // namespace
