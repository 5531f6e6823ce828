/*
 * Drives the command-line importer as a child process and reads back what it left on disk. One
 * temporary folder, owned by the fixture, is the working directory of each run and the parent of
 * the generated report folders, so the fixture has to outlive them. The reading helpers are static
 * and take a session path instead; the table dump goes through the general query helper, while the
 * counter comes straight from the info file. Failures are reported as values, so callers must
 * check for them.
 */
#include "cmdimportfixture.h"

#include "base/csettings.h"
#include "base/sessionfiles.h"
#include "db/csqlitedb.h"
#include "tools/sample/csamplegenerator.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace
{
// The longest run of one import, the year of five stores.
const int kRunTimeoutMs = 600000;
} // namespace

// With MARLEK_BIN_DIR unset the path becomes "/marlek-cli", which isValid() turns down unless such
// a file exists.
CmdImportFixture::CmdImportFixture()
    : m_binary(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"))
{
}

bool CmdImportFixture::isValid() const
{
    return m_dir.isValid() && QFile::exists(m_binary);
}

CmdImportFixture::Run CmdImportFixture::cli(const QStringList &args, const QStringList &env) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Split at the first '=': "A=b=c" sets A to "b=c". An inherited variable of the same name is
    // replaced.
    for (const QString &pair : env)
        environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.start(m_binary, args);
    Run run;
    // Also false when the program could not be started. The output so far is dropped, and the
    // QProcess destructor kills a child that is still running.
    if (!process.waitForFinished(kRunTimeoutMs))
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString CmdImportFixture::sample(const QString &name, int days, int stores, int seed) const
{
    const QString folder = path(name);
    CSampleGenerator generator(static_cast<quint64>(seed), stores);
    QString error;
    // Anything short of the full number counts as failure: 3 days of 2 stores must give 6.
    if (generator.writeDirectory(folder, days, &error) == days * stores)
        return folder;
    qWarning("CmdImportFixture::sample(): %s", qPrintable(error));
    return QString();
}

QVariantList CmdImportFixture::query(const QString &session, const QString &sql, bool writable)
{
    CSqliteDB db;
    QVariantList rows;
    // A failed open and a failed statement both end in a list without rows, so an empty result
    // does not prove that a table is empty.
    if (db.Open(session + SessionFiles::Cache, CSettings::sessionKeyText(), !writable, false))
        db.ExecStmt(sql, &rows);
    return rows;
}

QString CmdImportFixture::tables(const QString &session)
{
    // Columns are named so that the varying ones stay out; ordering by the first column makes two
    // dumps comparable as plain strings.
    const char *const selects[] = {
        "select str_id_strid, str_s_name, str_s_short from Stores order by 1",
        "select chs_id_chsid, chs_n_code, chs_s_name from Cashiers order by 1",
        "select doc_id_docid, doc_id_strid, doc_id_chkid, doc_id_chsid, doc_dt_date, doc_dt_time, "
        "doc_dt_opentime, doc_n_type, doc_n_wpid, doc_s_wp, doc_n_quan, doc_n_sum from Documents order by 1",
        "select itm_id_itmid, itm_s_mqcode, itm_s_name, itm_s_article, itm_s_barcode from Items order by 1",
        "select tas_id_tasid, tas_id_docid, tas_id_strid, tas_id_itmid, tas_id_expid, tas_dt_time, "
        "tas_n_hour, tas_n_type, tas_n_quan, tas_n_price, tas_n_sum, tas_n_price_real, tas_n_sum_real "
        "from Transactions order by 1",
        "select * from Calendar order by 1"};
    QString dump;
    for (const char *select : selects)
        for (const QVariant &row : query(session, QLatin1String(select)))
            dump += row.toStringList().join(QLatin1Char('|')) + QLatin1Char('\n');
    return dump;
}

int CmdImportFixture::counter(const QString &session)
{
    QFile file(session + SessionFiles::Info);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<importcounter>(\\d+)</importcounter>"))
            .match(QString::fromUtf8(file.readAll()));
    // 0 means that the file was read but holds no counter element, unlike the -1 for a file that
    // cannot be opened.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
