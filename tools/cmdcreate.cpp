// marlek-cli create: makes a new session working directory the way the session page does, on this
// computer or shared on a server.
#include "session/cserversession.h"
#include "session/cyvcache.h"
#include "tools/ccommand.h"

// Declared ahead because the command object below needs its address, while the function itself
// needs the object for usageError.
static int runCreate(QStringList args);

static CCommand
    c("create",
      "create [--server URI [--reader URI]... [--schema NAME]] [--plain | --key-file FILE] SESSION_DIR NAME",
      runCreate, false,
      "--server makes a session shared on a PostgreSQL server: URI is a libpq connection string\n"
      "(\"host=db.example dbname=chain sslmode=verify-full\"), a postgresql:// URI or a service name.\n"
      "The session's data lives in a schema of its own there (--schema, by default one made from\n"
      "NAME): made when the server has none, attached to when another manager made it. --reader\n"
      "names a read server (a hot standby) the pages read from, the first that answers. No password\n"
      "is written anywhere: keep it in the password file (~/.pgpass) or a service file.\n"
      "Removing the session's folder later leaves the schema on the server for the other managers.");

namespace
{
// For failures after the arguments were accepted: exit code 1 and no usage line, where usageError
// prints the usage and returns 2.
int fail(const QString &message)
{
    printErr(QStringLiteral("marlek-cli create: ") + message);
    return CCommand::Failed;
}

// The server options, taken out of args; false with *error on a bad one.
bool takeServer(QStringList &args, CServerSession *server, bool *shared, QString *error)
{
    *shared = CCommand::hasOption(args, QStringLiteral("--server"));
    // Presence is noted before the value is taken, since takeValue removes the option and reports
    // success for an absent one too.
    if (*shared && !CCommand::takeValue(args, QStringLiteral("--server"), &server->primary, error))
        return false;
    // takeValue removes one occurrence a call, so the loop gathers the repeats in the order given:
    // "--reader A --reader=B" gives A, then B. Each pass shortens args or returns, so it ends.
    while (CCommand::hasOption(args, QStringLiteral("--reader"))) {
        QString reader;
        if (!CCommand::takeValue(args, QStringLiteral("--reader"), &reader, error))
            return false;
        server->readers << reader;
    }
    if (CCommand::hasOption(args, QStringLiteral("--schema")) &&
        !CCommand::takeValue(args, QStringLiteral("--schema"), &server->schema, error))
        return false;
    // Checked after all three options are taken, so their order on the command line doesn't
    // matter.
    if (!*shared && (!server->readers.isEmpty() || !server->schema.isEmpty())) {
        *error = QStringLiteral("--reader and --schema name the read servers and the schema of --server");
        return false;
    }
    return true;
}
} // namespace

static int runCreate(QStringList args)
{
    QString key, error;
    // The options go first, each step shortening args, so that only the two positional arguments
    // should be left for the count below.
    if (!CCommand::takeKeyOption(args, &key, &error))
        return c.usageError(error);
    CServerSession server;
    bool shared = false;
    if (!takeServer(args, &server, &shared, &error))
        return c.usageError(error);
    // A second --server or --schema also ends up here, as takeValue took only the first, and is
    // reported as unknown.
    for (const QString &arg : args)
        if (arg.startsWith(QStringLiteral("--")))
            return c.usageError(QStringLiteral("unknown option ") + arg);
    if (args.size() != 2)
        return c.usageError(QStringLiteral("expected SESSION_DIR and NAME"));
    CYvCache cache;
    if (!shared) {
        // This call hands back no error text, so the message points to the warnings; the shared
        // variant below fills error instead.
        if (!cache.CreateWorkingDirectory(args.at(0), key, args.at(1)))
            return fail(QStringLiteral("can't create session ") + args.at(0) +
                        QStringLiteral(" (the warnings above say why)"));
        return CCommand::Ok;
    }
    // Filled in before the call, so the session is created with the same schema name that the
    // closing message prints.
    if (server.schema.isEmpty())
        server.schema = CServerSession::SchemaFor(args.at(1));
    if (!cache.CreateSharedWorkingDirectory(args.at(0), key, args.at(1), server, &error))
        return fail(QStringLiteral("can't create session %1: %2").arg(args.at(0), error));
    // The three texts are filled in by one arg call, so a "%2" in a folder name isn't replaced by
    // the next argument.
    printOut(QStringLiteral("marlek-cli create: session %1 shares the schema %2 on %3; removing its folder "
                            "leaves the schema on the server for the other managers")
                 .arg(args.at(0), server.schema, server.Display()));
    return CCommand::Ok;
}
