#include "base/loghandler.h"
#include "tools/ccommand.h"

#include <QApplication>
#include <QCoreApplication>

#include <memory>

static int printUsage()
{
    printErr(QStringLiteral("usage: marlek-cli COMMAND ARGUMENTS..."));
    for (const QString &line : CCommand::usages())
        printErr(QStringLiteral("  ") + line);
    return CCommand::Usage;
}

int main(int argc, char *argv[])
{
    if (argc < 2)
        return printUsage();
    const QString name = QString::fromLocal8Bit(argv[1]);
    if (name == QLatin1String("--help") || name == QLatin1String("help")) {
        printUsage();
        return CCommand::Ok;
    }
    const CCommand *command = CCommand::find(name);
    if (!command)
        return printUsage();

    // Diagnostics go where the program's go: debug.log in the current directory.
    installLogHandler();
    // Commands that render pages never show a window: they work without a display too.
    if (command->needsGui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(command->needsGui ? new QApplication(argc, argv)
                                                            : new QCoreApplication(argc, argv));
    applyDebugLevel();
    QStringList args = QCoreApplication::arguments().mid(2);
    if (args.contains(QStringLiteral("--help"))) {
        printOut(QStringLiteral("usage: marlek-cli ") + QString::fromUtf8(command->usage));
        if (command->help)
            printOut(QString::fromUtf8(command->help));
        return CCommand::Ok;
    }
    const int result = command->run(args);
    app.reset();
    removeLogHandler();
    return result;
}
