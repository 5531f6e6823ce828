// marlek-cli import: imports a directory of export reports into a session, the way the program's
// import task does, with progress on stderr and the session's totals on stdout.
#include "base/sessionfiles.h"
#include "import/cimportrun.h"
#include "import/cmarleksource.h"
#include "session/csessionsummary.h"
#include "session/cyvcache.h"
#include "tools/ccommand.h"

#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
// The Windows C library has these two functions under names with an underscore; the defines let
// the terminal check below read the same on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

static int runImport(QStringList args);

static CCommand c("import",
                  "import [--plain | --key-file FILE] [--create NAME] [--no-pace] SESSION_DIR REPORT_DIR  "
                  "(loads every report of REPORT_DIR into the session, creating it under NAME first when "
                  "SESSION_DIR is not a session yet; --no-pace drops the pause between files; prints a "
                  "summary on stderr, each failed or unread file named, and files:, documents:, "
                  "transactions:, failed:, skipped: and left out: lines on stdout; exit 0 when the import "
                  "was kept and every file was read and loaded, 1 when nothing was imported, it was "
                  "cancelled, or any file failed or was not read)",
                  runImport);

namespace
{
// Shared between the signal handler and the import, hence atomic. The pointer is null except while
// an import runs, so the handler must test it before use.
std::atomic<CSource *> runningSource{nullptr};
std::atomic<bool> interrupted{false};

// Ctrl-C raises the source's cancel flag; the import then ends and closes the session itself.
extern "C" void cancelImport(int)
{
    // Remembered apart from the source's own flag, because that one can be lowered again; the
    // progress callback in runImport reads this and repeats the cancel.
    interrupted.store(true);
    if (CSource *source = runningSource.load())
        source->Cancel();
}

// What parseOptions found. An empty name means that --create wasn't given, and ensureSession then
// refuses to make a session.
struct Options {
    QString key, name, session, reports;
    bool paced = true;
};

// Shows progress on stderr in one of two ways: a bar redrawn in place on a terminal, or plain
// lines when stderr goes to a file or pipe, where carriage returns would only clutter the output.
class ProgressPrinter
{
public:
    ProgressPrinter() : terminal(isatty(fileno(stderr))) {}
    // Ends the line of a bar still on screen, so that the messages after the import start on a
    // fresh one. This is why runImport keeps the printer in a block of its own.
    ~ProgressPrinter()
    {
        if (terminal && drawn)
            std::fputc('\n', stderr);
    }
    void show(int progress, const QString &text)
    {
        // Progress comes in hundredths of a percent: 5000 gives 50, and then 50 * 30 / 100 = 15 of
        // the 30 cells are filled.
        const int percent = progress / 100;
        if (terminal) {
            const int filled = percent * 30 / 100;
            // The carriage return goes back to the start of the line without a new one. The text
            // is cut and padded to exactly 40 characters, so a short text wipes out a longer one
            // before it.
            const QString bar =
                QStringLiteral("\r[%1%2] %3% %4")
                    .arg(QString(filled, QLatin1Char('#')), QString(30 - filled, QLatin1Char('-')))
                    .arg(percent, 3)
                    .arg(text.left(40), -40);
            std::fputs(bar.toUtf8().constData(), stderr);
            drawn = true;
        } else if (percent != lastPercent) {
            printErr(text.isEmpty() ? QStringLiteral("%1%").arg(percent)
                                    : QStringLiteral("%1% - %2").arg(percent).arg(text));
        }
        lastPercent = percent;
        std::fflush(stderr);
    }
    // Files done of all and the time left, on a line of their own once in a while.
    void files(int done, int total, int secondsLeft)
    {
        // Calls within a second of the last printed line are dropped. The first call passes
        // because the timer hasn't started, and the last because done equals total.
        if (done != total && timer.isValid() && timer.elapsed() < 1000)
            return;
        timer.start();
        if (terminal && drawn)
            std::fputc('\n', stderr);
        // The bar's line has just been ended, so neither the next call nor the destructor may end
        // it again; show starts a new bar below.
        drawn = false;
        printErr(CImportSummary::progressText(done, total, secondsLeft));
    }

private:
    bool terminal;
    bool drawn = false;
    int lastPercent = -1;
    QElapsedTimer timer;
};

// Works on its own copy of the arguments, so the caller's list stays whole and the results leave
// only through options.
bool parseOptions(QStringList args, Options *options, QString *error)
{
    options->paced = !CCommand::takeFlag(args, QStringLiteral("--no-pace"));
    if (!CCommand::takeKeyOption(args, &options->key, error) ||
        !CCommand::takeValue(args, QStringLiteral("--create"), &options->name, error))
        return false;
    // Runs after the known options are taken, so anything still starting with two dashes is
    // unknown, a second --create included.
    for (const QString &arg : args)
        if (arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option ") + arg;
            return false;
        }
    if (args.size() != 2) {
        *error = QStringLiteral("SESSION_DIR and REPORT_DIR are needed");
        return false;
    }
    options->session = args.at(0);
    options->reports = args.at(1);
    return true;
}

// A session that has had imports must have a database to import into.
bool hasImports(const QString &session)
{
    QMap<int, QVariant> info;
    // An info file that can't be read counts as no imports, as does a missing counter, whose value
    // converts to 0.
    return CYvCache::readInfoFile(session + SessionFiles::Info, &info) &&
           info.value(CYvCache::InfoImportCounter).toInt() > 0;
}

bool ensureSession(const Options &options)
{
    CYvCache cache;
    // An existing session is used as it is; a name given with --create then has no effect.
    if (cache.CanUseWorkingDirectory(options.session))
        return true;
    if (options.name.isEmpty()) {
        printErr(QStringLiteral("marlek-cli import: ") + options.session +
                 QStringLiteral(" is not a session (--create NAME makes one)"));
        return false;
    }
    if (cache.CreateWorkingDirectory(options.session, options.key, options.name))
        return true;
    printErr(QStringLiteral("marlek-cli import: can't create the session ") + options.session);
    return false;
}

// The session's rows of the table, wherever its data lives (its file, or its schema on a server),
// as the line "label: N"; nothing when they cannot be counted (a count of 0 would be a wrong one).
void printCount(const Options &options, const char *label, const char *table)
{
    QVariantList rows;
    // The table name goes into the statement as text, not as a bound value, so pass only
    // constants, as printTotals does.
    if (CSessionSummary::Query(options.session, options.key,
                               QStringLiteral("select count(*) from %1").arg(QLatin1String(table)), &rows) &&
        rows.size() == 1)
        printOut(QStringLiteral("%1: %2").arg(QLatin1String(label)).arg(rows.first().toLongLong()));
}

// Sends the readable summary and the file names to stderr and the "label: N" lines to stdout, so a
// script can read the totals alone. It also serves an import refused for lack of room, when the
// two database counts may be missing.
void printTotals(const Options &options, const CImportSummary &summary)
{
    for (const QString &line : summary.text())
        printErr(line);
    for (const QString &name : summary.failed)
        printErr(QStringLiteral("marlek-cli import: failed: ") + name);
    for (const SkippedEntry &entry : summary.skipped)
        printErr(QStringLiteral("marlek-cli import: not read: ") + entry.name);
    printOut(QStringLiteral("files: %1").arg(summary.loaded));
    printCount(options, "documents", "Documents");
    printCount(options, "transactions", "Transactions");
    printOut(QStringLiteral("failed: %1").arg(summary.failed.size()));
    printOut(QStringLiteral("skipped: %1").arg(summary.skipped.size()));
    printOut(QStringLiteral("left out: %1").arg(summary.leftOutTotal()));
}
} // namespace

static int runImport(QStringList args)
{
    Options options;
    QString error;
    if (!parseOptions(args, &options, &error))
        return c.usageError(error);
    // Checked before the room check and before a session is made, so a mistyped directory leaves
    // nothing behind.
    if (!QDir(options.reports).exists()) {
        printErr(QStringLiteral("marlek-cli import: no such directory ") + options.reports);
        return CCommand::Failed;
    }
    // Refused before a new session's folder is made.
    if (CImportSummary refused;
        !CImportRun::HasRoom(options.session, options.reports, refused, options.key)) {
        // The refusal is reported through the same summary as a finished import, so stdout keeps
        // its usual lines.
        printTotals(options, refused);
        return CCommand::Failed;
    }
    if (!ensureSession(options))
        return CCommand::Failed;

    CImportOptions importOptions;
    importOptions.paced = options.paced;
    // Read after ensureSession, when the session is known to exist, and set before the source is
    // built from these options.
    importOptions.expectData = hasImports(options.session);
    CMarlekSource source(importOptions);
    CImportSummary summary;
    {
        // Both callbacks hold the printer by reference, so the source must not emit these signals
        // once this block has ended.
        ProgressPrinter printer;
        // Preparing the import lowers the cancel flag, so a Ctrl-C that came while the session was
        // being opened is raised again at every step until the import ends.
        QObject::connect(&source, &CSource::ImportStateChanged,
                         [&printer, &source](int progress, const QString &text) {
                             if (interrupted.load())
                                 source.Cancel();
                             printer.show(progress, text);
                         });
        QObject::connect(&source, &CMarlekSource::FilesLoaded,
                         [&printer](int done, int total, int left) { printer.files(done, total, left); });
        // Set before the handlers are installed, so a signal always finds the source. Afterwards
        // the order is reversed: the previous handlers come back first, then the pointer is
        // cleared.
        runningSource.store(&source);
        void (*previousInt)(int) = std::signal(SIGINT, cancelImport);
        void (*previousTerm)(int) = std::signal(SIGTERM, cancelImport);
        summary =
            CImportRun::Run(source, options.session, options.key, options.reports, &CYvCache::RecordImport);
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        runningSource.store(nullptr);
    }
    // A cancelled import still prints its totals below and ends with Failed, as the help promises.
    if (summary.outcome == CImportSummary::Cancelled)
        printErr(QStringLiteral("marlek-cli import: cancelled"));
    printTotals(options, summary);
    // Stricter than whether the import was kept: with ten files loaded and one skipped the data
    // stays in the session, yet the exit code is 1.
    return summary.kept() && summary.failed.isEmpty() && summary.skipped.isEmpty() ? CCommand::Ok
                                                                                   : CCommand::Failed;
}
