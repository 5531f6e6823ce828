#ifndef CCOMMAND_H
#define CCOMMAND_H

#include <QString>
#include <QStringList>

// One sub-command of marlek-cli. Each command file defines one static CCommand, which registers
// itself; main() dispatches on the first argument.
class CCommand
{
public:
    enum Exit { Ok = 0, Failed = 1, Usage = 2 };
    using Runner = int (*)(QStringList args);

    CCommand(const char *name, const char *usage, Runner run, bool needsGui = false,
             const char *help = nullptr, QString (*moreHelp)() = nullptr);

    static const CCommand *find(const QString &name);
    static QStringList usages();

    // Removes "--plain" or "--key-file FILE" from args and sets *key: the session key by default,
    // empty for --plain, the first line of FILE otherwise. False with *error set on a bad option.
    static bool takeKeyOption(QStringList &args, QString *key, QString *error);
    // Removes a flag; true when it was present.
    static bool takeFlag(QStringList &args, const QString &flag);
    // Removes "NAME VALUE" or "NAME=VALUE"; false with *error set when the value is missing.
    static bool takeValue(QStringList &args, const QString &option, QString *value, QString *error);
    // Removes a whole number given as takeValue takes it; *value stays as it was when the option is
    // absent. False with *error giving the valid range when the value is not a number in it.
    static bool takeNumber(QStringList &args, const QString &option, qint64 low, qint64 high, qint64 *value,
                           QString *error);
    // True when args hold the option in either form.
    static bool hasOption(const QStringList &args, const QString &option);

    // Prints the message and the command's usage on stderr and returns Usage.
    int usageError(const QString &message) const;

    const char *name;
    const char *usage;
    Runner run;
    bool needsGui;
    // Printed after the usage line by --help; may be null.
    const char *help;
    // What --help adds that is known only at run time (the report pages); may be null.
    QString (*moreHelp)();
};

// stdout/stderr helpers writing UTF-8.
void printOut(const QString &line);
void printErr(const QString &line);

#endif
