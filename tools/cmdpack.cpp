// marlek-cli pack: builds a content package from a folder.
#include "tools/ccommand.h"
#include "web/ccontentpackages.h"
#include "web/yvzipwriter.h"

#include <QDir>
#include <QFileInfo>

static int runPack(QStringList args);

static CCommand
    c("pack",
      "pack OUT.pkg SRC_DIR [--encoded TEXT]  (every file below SRC_DIR, deflated and encrypted "
      "under the password decoded from TEXT; default: the build's text for common.pkg or web.pkg)",
      runPack);

static int runPack(QStringList args)
{
    QString encoded, error;
    if (!CCommand::takeValue(args, QStringLiteral("--encoded"), &encoded, &error))
        return c.usageError(error);
    // The known option is already out of args, so a leading "--" here is an unknown option in the
    // place of a path.
    if (args.size() != 2 || args.at(0).startsWith(QLatin1String("--")) ||
        args.at(1).startsWith(QLatin1String("--")))
        return c.usageError(QString());
    const QString out = args.at(0);
    const QDir root(args.at(1));
    // The built-in text is looked up by file name alone, so build/web.pkg and web.pkg get the same
    // one. When the lookup gives nothing, the user has to supply --encoded.
    if (encoded.isEmpty())
        encoded = CContentPackages::builtInEncodedPassword(QFileInfo(out).fileName());
    if (encoded.isEmpty())
        return c.usageError(QStringLiteral("--encoded is needed for ") + QFileInfo(out).fileName());
    // The password is checked after decoding, because a text that is not empty can still decode to
    // nothing; that is refused before any output is written.
    const QByteArray password = CContentPackages::decodePassword(encoded).toLocal8Bit();
    if (password.isEmpty())
        return c.usageError(QStringLiteral("the text decodes to an empty password"));
    const int entries = YVZipWriter::write(out, root, password, &error);
    // A negative count means failure, with the reason in error; zero is not treated as one.
    if (entries < 0) {
        printErr(QStringLiteral("marlek-cli pack: ") + error);
        return CCommand::Failed;
    }
    printOut(QStringLiteral("packed %1 entries into %2").arg(entries).arg(out));
    return CCommand::Ok;
}
