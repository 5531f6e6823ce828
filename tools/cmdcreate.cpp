// marlek-cli create: makes a new session working directory the way the session page does.
#include "session/cyvcache.h"
#include "tools/ccommand.h"

static int runCreate(QStringList args);

static CCommand c("create", "create [--plain | --key-file FILE] SESSION_DIR NAME", runCreate);

static int runCreate(QStringList args)
{
    QString key, error;
    if (!CCommand::takeKeyOption(args, &key, &error))
        return c.usageError(error);
    for (const QString &arg : args)
        if (arg.startsWith(QStringLiteral("--")))
            return c.usageError(QStringLiteral("unknown option ") + arg);
    if (args.size() != 2)
        return c.usageError(QStringLiteral("expected SESSION_DIR and NAME"));
    CYvCache cache;
    if (!cache.CreateWorkingDirectory(args.at(0), key, args.at(1))) {
        printErr(QStringLiteral("marlek-cli create: can't create session ") + args.at(0) +
                 QStringLiteral(" (the warnings above say why)"));
        return CCommand::Failed;
    }
    return CCommand::Ok;
}
