/*
 * Runs the command line: picks one command from the arguments, prepares logging and a Qt
 * application for it, and returns its exit code. The arguments are read twice: first straight from
 * argv, because the command decides which application class to construct, then from Qt once that
 * object exists. General usage, the version and mistakes in the first pass are answered before the
 * log handler and the application are set up, while help on a single command comes after both.
 */
#include "base/loghandler.h"
#include "base/product.h"
#include "tools/ccommand.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <memory>

// Asked for, the usage goes to stdout; after a mistake, to stderr.
static int printUsage(bool asked)
{
    const auto print = asked ? printOut : printErr;
    print(QStringLiteral(
        "usage: marlek-cli [--log FILE] COMMAND ARGUMENTS...   (marlek-cli COMMAND --help explains one)"));
    for (const QString &line : CCommand::usages())
        print(QStringLiteral("  ") + line);
    print(QStringLiteral("  --version"));
    print(QStringLiteral(
        "Options that take a value take it as --option VALUE or --option=VALUE. Warnings go to\n"
        "stderr; --log FILE also appends the diagnostics to FILE (with the \"debuglevel\" setting's\n"
        "debug lines)."));
    return asked ? CCommand::Ok : CCommand::Usage;
}

static bool isHelp(const QString &arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

int main(int argc, char *argv[])
{
    // The log option may stand anywhere; the rest is the command and its arguments.
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    QString logFile, error;
    if (!CCommand::takeValue(words, QStringLiteral("--log"), &logFile, &error)) {
        printErr(QStringLiteral("marlek-cli: ") + error);
        return printUsage(false);
    }
    if (words.isEmpty())
        return printUsage(false);
    QString name = words.first();
    // A bare "help" means the general usage; only with a word after it does it ask about one
    // command, so "help x" looks up x.
    const bool helpFor = name == QLatin1String("help") && words.size() > 1;
    if (isHelp(name) || (name == QLatin1String("help") && !helpFor))
        return printUsage(true);
    if (name == QLatin1String("--version")) {
        printOut(QStringLiteral("marlek-cli ") + QLatin1String(Product::Version));
        return CCommand::Ok;
    }
    if (helpFor)
        name = words.at(1);
    const CCommand *command = CCommand::find(name);
    if (!command) {
        printErr(QStringLiteral("marlek-cli: unknown command \"") + name + QStringLiteral("\""));
        return printUsage(false);
    }

    if (!installCommandLineLogHandler(logFile, &error)) {
        printErr(QStringLiteral("marlek-cli: ") + error);
        return CCommand::Failed;
    }
    // Commands that render pages never show a window: they work without a display too.
    if (command->needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(command->needsGui ? new QApplication(argc, argv)
                                                            : new QCoreApplication(argc, argv));
    applyDebugLevel();
    // Qt may by now have taken out options it handles itself, so the list is built anew instead of
    // reusing words, and --log has to be removed again.
    QStringList args = QCoreApplication::arguments().mid(1);
    CCommand::takeValue(args, QStringLiteral("--log"), &logFile, &error);
    // "help x" drops two leading words, a plain call just the command name.
    args = args.mid(helpFor ? 2 : 1);
    if (helpFor || std::any_of(args.begin(), args.end(), isHelp)) {
        printOut(QStringLiteral("usage: marlek-cli ") + QString::fromUtf8(command->usage));
        if (command->help)
            printOut(QString::fromUtf8(command->help));
        if (command->moreHelp)
            printOut(command->moreHelp());
        return CCommand::Ok;
    }
    const int result = command->run(args);
    // The application goes first, so that messages from its destruction still reach the installed
    // log handler.
    app.reset();
    removeLogHandler();
    return result;
}
