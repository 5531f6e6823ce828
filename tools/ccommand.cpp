/*
 * Keeps one list of sub-commands and the argument helpers they share. Each CCommand adds its own
 * address to the list while it is constructed, and find and usages read that list, so a command
 * has to be constructed before a lookup and outlive the last one. The take functions cut what they
 * recognise out of the caller's argument list, so a command calls them first and treats the rest
 * as positional arguments. takeNumber and takeKeyOption build on takeValue, which finds its option
 * through the same search as hasOption.
 */
#include "tools/ccommand.h"

#include "base/csettings.h"

#include <QFile>
#include <QVector>

#include <cstdio>

namespace
{
QVector<const CCommand *> &registry()
{
    // Built on the first call, so a static command in another source file can register whichever
    // file's statics are initialised first.
    static QVector<const CCommand *> commands;
    return commands;
}

void printLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
}
} // namespace

CCommand::CCommand(const char *name, const char *usage, Runner run, bool needsGui, const char *help,
                   QString (*moreHelp)())
    : name(name), usage(usage), run(run), needsGui(needsGui), help(help), moreHelp(moreHelp)
{
    registry().append(this);
}

const CCommand *CCommand::find(const QString &name)
{
    // The search is linear and exact, case included; of two commands with one name the one
    // registered first is found.
    for (const CCommand *command : registry())
        if (name == QLatin1String(command->name))
            return command;
    return nullptr;
}

QStringList CCommand::usages()
{
    QStringList lines;
    for (const CCommand *command : registry())
        lines << QString::fromUtf8(command->usage);
    // Registration order depends on the order in which static objects of different files are
    // built, so sorting keeps the listing stable.
    lines.sort();
    return lines;
}

bool CCommand::takeFlag(QStringList &args, const QString &flag)
{
    return args.removeAll(flag) > 0;
}

namespace
{
int optionAt(const QStringList &args, const QString &option)
{
    // The '=' belongs to the prefix, so looking for "--key" doesn't match "--key-file=x".
    const QString joined = option + QLatin1Char('=');
    for (int at = 0; at < args.size(); ++at)
        if (args.at(at) == option || args.at(at).startsWith(joined))
            return at;
    return -1;
}
} // namespace

bool CCommand::hasOption(const QStringList &args, const QString &option)
{
    return optionAt(args, option) >= 0;
}

bool CCommand::takeValue(QStringList &args, const QString &option, QString *value, QString *error)
{
    const int at = optionAt(args, option);
    // An absent option counts as success and leaves *value alone; callers see the absence by their
    // own initial value still being there.
    if (at < 0)
        return true;
    const bool joined = args.at(at) != option;
    // "--create=" is one character longer than the option and so has no value; the two-argument
    // form fails only when the option comes last.
    if (joined ? args.at(at).size() == option.size() + 1 : at + 1 >= args.size()) {
        *error = option + QStringLiteral(" needs a value");
        return false;
    }
    *value = joined ? args.at(at).mid(option.size() + 1) : args.at(at + 1);
    args.erase(args.begin() + at, args.begin() + at + (joined ? 1 : 2));
    return true;
}

bool CCommand::takeNumber(QStringList &args, const QString &option, qint64 low, qint64 high, qint64 *value,
                          QString *error)
{
    QString text;
    if (!takeValue(args, option, &text, error))
        return false;
    // Still null means that takeValue found no option, so the caller's default stays.
    if (text.isNull())
        return true;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    // ok is also false for a number too large for 64 bits. The user's text is filled in last, so a
    // "%1" inside it isn't taken for a placeholder.
    if (!ok || number < low || number > high) {
        *error = QStringLiteral("%1 takes a whole number from %2 to %3, not %4")
                     .arg(option)
                     .arg(low)
                     .arg(high)
                     .arg(text);
        return false;
    }
    *value = number;
    return true;
}

bool CCommand::takeKeyOption(QStringList &args, QString *key, QString *error)
{
    const bool plain = takeFlag(args, QStringLiteral("--plain"));
    QString keyFile;
    if (!takeValue(args, QStringLiteral("--key-file"), &keyFile, error))
        return false;
    if (plain && !keyFile.isEmpty()) {
        *error = QStringLiteral("--plain and --key-file exclude each other");
        return false;
    }
    if (plain) {
        key->clear();
        return true;
    }
    if (keyFile.isEmpty()) {
        *key = CSettings::sessionKeyText();
        return true;
    }
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("can't read key file ") + keyFile;
        return false;
    }
    QByteArray line = file.readLine();
    // Strips the line ending of either platform: "abc\r\n" gives "abc". Blanks stay and are part
    // of the key.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        *error = QStringLiteral("key file ") + keyFile + QStringLiteral(" holds no key");
        return false;
    }
    *key = QString::fromUtf8(line);
    return true;
}

int CCommand::usageError(const QString &message) const
{
    if (!message.isEmpty())
        printErr(QStringLiteral("marlek-cli ") + QLatin1String(name) + QStringLiteral(": ") + message);
    printErr(QStringLiteral("usage: marlek-cli ") + QString::fromUtf8(usage));
    return Usage;
}

void printOut(const QString &line)
{
    printLine(stdout, line);
}

void printErr(const QString &line)
{
    printLine(stderr, line);
}
