#ifndef CMDIMPORTFIXTURE_H
#define CMDIMPORTFIXTURE_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

// What the command-line import suites share: a scratch folder, marlek-cli run there as a separate
// process, generated reports, and a look into the sessions it leaves behind.
class CmdImportFixture
{
public:
    struct Run {
        int code = -1; // -1: did not start, did not end in time, or crashed
        QString out, err;
    };

    CmdImportFixture();

    bool isValid() const;
    QString root() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString binary() const { return m_binary; }

    // marlek-cli with args in the scratch folder; env adds "NAME=value" pairs to the environment.
    Run cli(const QStringList &args, const QStringList &env = {}) const;
    // A folder of generated reports (one per store and day); empty on failure.
    QString sample(const QString &name, int days, int stores, int seed = 1) const;

    // The rows of sql over the session's database, opened with the session key.
    static QVariantList query(const QString &session, const QString &sql, bool writable = false);
    // The analytic tables without the import timestamps, which differ from run to run.
    static QString tables(const QString &session);
    // The import counter of the session's info file; -1 without the file.
    static int counter(const QString &session);

private:
    QTemporaryDir m_dir;
    QString m_binary;
};

#endif
