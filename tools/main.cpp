/*
 * Turns a command line into one run of a registered command. General usage and version questions
 * are answered before any application object exists; otherwise the command is looked up first,
 * because its needsGui flag decides which kind of application is built. The command gets the
 * arguments after its name, and its result becomes the exit code.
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
    print(
        QStringLiteral("usage: marlek-cli COMMAND ARGUMENTS...   (marlek-cli COMMAND --help explains one)"));
    for (const QString &line : CCommand::usages())
        print(QStringLiteral("  ") + line);
    print(QStringLiteral("  --version"));
    return asked ? CCommand::Ok : CCommand::Usage;
}

static bool isHelp(const QString &arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return printUsage(false);
    QString name = QString::fromLocal8Bit(argv[1]);
    const bool helpFor = name == QLatin1String("help") && argc > 2;
    // A bare "help" lists the commands, while "help NAME" goes on below and ends like "NAME
    // --help".
    if (isHelp(name) || (name == QLatin1String("help") && !helpFor))
        return printUsage(true);
    if (name == QLatin1String("--version")) {
        printOut(QStringLiteral("marlek-cli ") + QLatin1String(Product::Version));
        return CCommand::Ok;
    }
    if (helpFor)
        name = QString::fromLocal8Bit(argv[2]);
    const CCommand *command = CCommand::find(name);
    if (!command) {
        printErr(QStringLiteral("marlek-cli: unknown command \"") + name + QStringLiteral("\""));
        return printUsage(false);
    }

    // Diagnostics go where the program's go: debug.log in the current directory.
    installLogHandler();
    // Commands that render pages never show a window: they work without a display too.
    if (command->needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while QApplication is constructed, so the variable above has to
    // be set before this.
    std::unique_ptr<QCoreApplication> app(command->needsGui ? new QApplication(argc, argv)
                                                            : new QCoreApplication(argc, argv));
    applyDebugLevel();
    // Drops the program and command names, and the word "help" too when it came first.
    QStringList args = QCoreApplication::arguments().mid(helpFor ? 3 : 2);
    if (helpFor || std::any_of(args.begin(), args.end(), isHelp)) {
        printOut(QStringLiteral("usage: marlek-cli ") + QString::fromUtf8(command->usage));
        if (command->help)
            printOut(QString::fromUtf8(command->help));
        if (command->moreHelp)
            printOut(command->moreHelp());
        return CCommand::Ok;
    }
    const int result = command->run(args);
    // The application goes first, so messages logged during its destruction still reach the
    // handler.
    app.reset();
    removeLogHandler();
    return result;
}
