// marlek-cli report: renders one report page of a session offscreen, with the web view, page,
// package network access and bridge the program's analysis view uses, into a PNG or a PDF; or
// every page into one PDF.
#include "session/cyvcache.h"
#include "tools/ccommand.h"
#include "tools/creportrun.h"
#include "tools/creportview.h"

namespace
{

// Declared ahead because the command takes its address and runReport calls the command's
// usageError.
int runReport(QStringList args);
CCommand
    command("report",
            "report [--plain | --key-file FILE] [--timeout SECONDS] [--width PIXELS] [--no-filters] "
            "[--filter KEY=VALUE|KEY!=VALUE]... [--period FROM..TO] [--compare previous|year] "
            "[--like-for-like] [--view NAME] "
            "SESSION_DIR PAGE|all OUT.png|OUT.pdf",
            runReport, true,
            "Renders with the filters the window saved last, unless --no-filters. --filter (repeatable)\n"
            "and --period apply to this run only and are never written back. KEY is store, workplace,\n"
            "cashier, item, day, weekday, hour or slot; VALUE a name or code (a store's, cashier's,\n"
            "item's), a day YYYY-MM-DD, a weekday 0-6 or mon..sun, an hour 0-23; a value that names\n"
            "several (two stores of one name) is refused with their codes. --compare overlays the\n"
            "previous period or a year earlier on the time chart; --like-for-like counts only the\n"
            "stores with sales in the period and in each period it is compared with (it needs a\n"
            "period). --view NAME renders a view saved in the window, with its page, filters and\n"
            "period (PAGE is then left out). --filter KEY!=VALUE leaves those values out instead\n"
            "(store, workplace, cashier, item).\n"
            "PAGE all writes every page into one PDF.",
            CReportRun::pagesHelp);

// For errors after the arguments were accepted: it prints no usage and returns the code that the
// failed step chose.
int fail(const QString &message, int exitCode)
{
    printErr(QStringLiteral("marlek-cli report: ") + message);
    return exitCode;
}

// Every page, one after the other, into one document.
bool writeAll(const CReportRun &run, CReportView &view, const QString &out, QString *error, int *exitCode)
{
    // One view shows the pages in turn, so each snapshot has to be taken before the next show
    // replaces the page. The document is written once at the end, so a page that fails leaves no
    // partial PDF from this run.
    QStringList snapshots;
    for (const auto &page : CReportRun::pages()) {
        // The first page that can't be shown ends the run; show has then filled in the error and
        // exit code that runReport passes on.
        if (!run.show(view, page.first, error, exitCode))
            return false;
        snapshots << view.snapshot();
    }
    // Only the error text is set here, so the exit code stays what the caller passed in.
    if (snapshots.isEmpty()) {
        *error = QStringLiteral("the content packages hold no pages");
        return false;
    }
    return view.writePdf(out, snapshots, run.timeoutMs(), error);
}

int runReport(QStringList args)
{
    CReportRun run;
    QString error;
    if (!run.takeOptions(args, &error))
        return command.usageError(error);
    int page = run.takePage(args);
    // value(1) gives an empty string when the argument is missing, so this is fine before the
    // count is checked. With a saved view the word has no special meaning, because the view brings
    // its own page.
    const bool all = args.value(1) == QLatin1String("all") && !run.hasView();
    // "all" isn't a number, so page 0 is accepted only together with it.
    if (args.size() != 3 || (!all && page == 0))
        return command.usageError(
            QStringLiteral("give a session directory, a page number (1 or more) or all, and an output file"));
    const QString out = args.at(2);
    const bool pdf = out.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    // Several pages fit only into a PDF, so "all out.png" is refused while "3 out.PNG" passes, as
    // case is ignored. Checking the name here spares opening the session and rendering for a file
    // that couldn't be written.
    if (!pdf && (all || !out.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)))
        return command.usageError(all ? QStringLiteral("all pages go into a .pdf file")
                                      : QStringLiteral("the output file must end in .png or .pdf"));

    CYvCache cache;
    // Failed is the starting value, so an error that sets no code of its own still gives a nonzero
    // exit.
    int exitCode = CCommand::Failed;
    if (!run.openSession(cache, args.at(0), &page, &error, &exitCode))
        return fail(error, exitCode);
    // Holds a pointer to the cache, so it must stay declared after it: locals are destroyed in
    // reverse order.
    CReportView view(&cache, run.width());
    if (all) {
        if (!writeAll(run, view, out, &error, &exitCode))
            return fail(error, exitCode);
    } else {
        if (!run.show(view, page, &error, &exitCode))
            return fail(error, exitCode);
        // Both writers take what the view shows now, so show must have succeeded first. This
        // writePdf has no snapshots to pass, unlike the call in writeAll.
        if (!(pdf ? view.writePdf(out, &error) : view.writePng(out, &error)))
            return fail(error, CCommand::Failed);
    }
    // Printed only when the file was written, so a script can take the path on stdout as the sign
    // of success.
    printOut(out);
    return CCommand::Ok;
}

} // namespace
