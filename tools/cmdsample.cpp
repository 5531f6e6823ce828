// marlek-cli sample: writes generated export reports for tests, benchmarks and the demo session.
#include "tools/ccommand.h"
#include "tools/sample/csamplegenerator.h"

#include <limits>

// Generates a batch of sample reports: the handler reads its three numeric options, checks that
// one folder argument is left, and runs a generator built from the seed and the store count. The
// declaration has to come first, because the command object takes the handler's address and the
// handler uses that object for its usage errors.
static int runSample(QStringList args);

static CCommand c("sample",
                  "sample OUT_DIR [--days N] [--stores N] [--seed S]  (one export report per store and "
                  "day from 2024-01-01, Windows-1251 with CRLF; defaults: 30 days, 3 stores, seed 1; "
                  "the same seed gives the same files)",
                  runSample);

static int runSample(QStringList args)
{
    qint64 days = 30, stores = 3, seed = 1;
    QString error;
    if (!CCommand::takeNumber(args, QStringLiteral("--days"), 1, 36600, &days, &error) ||
        !CCommand::takeNumber(args, QStringLiteral("--stores"), 1, 500, &stores, &error) ||
        !CCommand::takeNumber(args, QStringLiteral("--seed"), 0, std::numeric_limits<qint64>::max(), &seed,
                              &error))
        return c.usageError(error);
    // Known options are already out of args here, so an argument that still starts with "--" is
    // unknown and is refused, not used as the folder's name.
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return c.usageError(args.isEmpty() ? QStringLiteral("OUT_DIR is missing")
                                           : QStringLiteral("unexpected ") + args.join(QLatin1Char(' ')));
    CSampleGenerator generator(static_cast<quint64>(seed), static_cast<int>(stores));
    const int files = generator.writeDirectory(args.first(), static_cast<int>(days), &error);
    if (files < 0) {
        printErr(QStringLiteral("marlek-cli sample: ") + error);
        return CCommand::Failed;
    }
    printOut(QStringLiteral("files: %1").arg(files));
    return CCommand::Ok;
}
