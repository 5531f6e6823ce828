/*
 * Both ways of starting a cluster share one path: prepare picks the server programs, makes the
 * folders and sets the watchdog going, initdb or pg_basebackup fills the data folder, configure
 * appends settings to its postgresql.conf, and startServer looks for a port the server can bind. A
 * step that fails leaves its text in error and returns false, which ends the chain. Stop leaves
 * the folders in place; their removal waits for the destructor.
 */
#include "tests/support/ctestpgcluster.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace
{
const char ServerUser[] = "postgres";
const int CommandTimeoutMs = 120000;
// A port picked free may be taken by another suite's server before ours binds it.
const int PortTries = 5;

// PostgreSQL's server programs refuse to run as root, so this decides whether they go through
// runuser and whether files have to change owner.
bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

// MARLEK_PG_BINDIR, else the newest version under /usr/lib/postgresql (Debian keeps the server
// programs off PATH), else PATH.
QString findBinDir()
{
    const QString chosen = qEnvironmentVariable("MARLEK_PG_BINDIR");
    if (!chosen.isEmpty())
        return chosen;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Names compare as numbers, so 16 comes before 9, which text order would turn round; a name
    // that is no number counts as 0 and goes last.
    std::sort(found.begin(), found.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

// Listening on port 0 lets the system pick a free port. The probe closes on return, which frees
// the port for the server. A result of 0 means that none was to be had.
int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// A single-quoted word for sh.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // A quote can't be escaped inside single quotes, so each one closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool writeFile(const QString &path, const QByteArray &data, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile file(path);
    if (!file.open(mode) || file.write(data) != data.size())
        return false;
    // libpq ignores a password file that group or others can access, so the file is left readable
    // and writable by its owner alone.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString lastLines(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(qMax(0, lines.size() - count)).join(QLatin1Char('\n'));
}
} // namespace

CTestPgCluster::CTestPgCluster() = default;

CTestPgCluster::~CTestPgCluster()
{
    // The server has to be stopped before the watchdog gets its end of input, as the script's last
    // step deletes the data folder.
    Stop();
    if (watchdog) {
        // The watchdog removes the folder once its input ends.
        watchdog->closeWriteChannel();
        watchdog->waitForFinished(CommandTimeoutMs);
    }
}

QString CTestPgCluster::AdminUser()
{
    return QStringLiteral("marlek_admin");
}

QString CTestPgCluster::NewPassword()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

bool CTestPgCluster::Start()
{
    if (!prepare())
        return false;
    passFile = root->filePath(QStringLiteral("passfile"));
    const QString password = NewPassword();
    // initdb wants a file with the bare password, while passFile holds libpq's colon-separated
    // lines. Run as root, initdb works as the postgres user and can read pwfile only after the
    // change of owner.
    const QString pwFile = root->filePath(QStringLiteral("pwfile"));
    if (!writeFile(pwFile, password.toLatin1()) || !AddPassword(AdminUser(), password) ||
        !giveToServerUser(pwFile))
        return setError(QStringLiteral("can't write the password files in ") + root->path());
    const bool made = run(binDir + QStringLiteral("/initdb"),
                          {QStringLiteral("-D"), dataDir, QStringLiteral("-U"), AdminUser(),
                           QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + pwFile,
                           QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                           QStringLiteral("--no-sync")});
    QFile::remove(pwFile);
    return made && configure(socketDir) && startServer();
}

bool CTestPgCluster::StartStandby(const CTestPgCluster &primary)
{
    if (!primary.running)
        return setError(QStringLiteral("the primary is not running"));
    if (!prepare())
        return false;
    // The backup brings the primary's roles and passwords along, so its file fits here too. An
    // AddPassword on the standby therefore appends to the primary's file.
    passFile = primary.passFile;
    // -R writes the primary's connection (with its password file) and the standby signal.
    return run(binDir + QStringLiteral("/pg_basebackup"),
               {QStringLiteral("-d"), primary.Conninfo(), QStringLiteral("-D"), dataDir, QStringLiteral("-R"),
                QStringLiteral("-X"), QStringLiteral("stream"), QStringLiteral("-c"), QStringLiteral("fast"),
                QStringLiteral("--no-sync")}) &&
           configure(socketDir) && startServer();
}

void CTestPgCluster::Stop()
{
    if (!running)
        return;
    run(binDir + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), dataDir, QStringLiteral("-m"), QStringLiteral("immediate"),
         QStringLiteral("-w"), QStringLiteral("stop")});
    // root stays set after a stop, so prepare turns down a second start; a new cluster takes a new
    // object.
    running = false;
}

QString CTestPgCluster::Conninfo(const QString &user, const QString &dbname) const
{
    return QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=%3 passfile=%4 connect_timeout=30")
        .arg(port)
        .arg(user, dbname, passFile);
}

QString CTestPgCluster::SocketConninfo(const QString &user, const QString &dbname) const
{
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4 passfile=%5 connect_timeout=30")
        .arg(socketDir)
        .arg(port)
        .arg(user, dbname, passFile);
}

bool CTestPgCluster::AddPassword(const QString &user, const QString &password)
{
    // The stars match any host, port and database, so one line serves TCP and socket connections
    // alike. libpq uses the first line that fits, so a second password for the same user is not
    // reached.
    QString line = QStringLiteral("*:*:*:%1:%2\n").arg(user, password);
    return writeFile(passFile, line.toUtf8(), QIODevice::Append) && giveToServerUser(passFile);
}

// The folders of a new cluster, owned by the user the server runs as, and the watchdog.
bool CTestPgCluster::prepare()
{
    // root is set even when a later step fails, so a failed start can't be tried again on the same
    // object.
    if (root)
        return setError(QStringLiteral("the cluster was started already"));
    binDir = findBinDir();
    if (binDir.isEmpty() || !QFile::exists(binDir + QStringLiteral("/initdb")))
        return setError(
            QStringLiteral("PostgreSQL's server programs (initdb, pg_ctl) were not found: install the "
                           "postgresql package (scripts/install-deps) or set MARLEK_PG_BINDIR"));
#ifdef Q_OS_UNIX
    if (runningAsRoot() && !getpwnam(ServerUser))
        return setError(QStringLiteral("run as root, but there is no postgres user to run the server as"));
#endif
    root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/marlek-pg-XXXXXX"));
    if (!root->isValid())
        return setError(QStringLiteral("can't make a temporary folder: ") + root->errorString());
    dataDir = root->filePath(QStringLiteral("data"));
    socketDir = root->filePath(QStringLiteral("socket"));
    if (!QDir().mkpath(socketDir) || !giveToServerUser(root->path()) || !giveToServerUser(socketDir))
        return setError(QStringLiteral("can't prepare the folder ") + root->path());
    // Started before initdb runs, so that a test that dies while the cluster is being made leaves
    // no folder either.
    return startWatchdog();
}

// Needs a filled data folder and has to run before the server starts. extraSettings come last and
// so win: a shared_buffers line there beats the 16MB. A hot standby may not have a lower
// max_connections than its primary, so raising it on the primary means raising it on the standby
// too.
bool CTestPgCluster::configure(const QString &socketFolder)
{
    // Durability buys nothing for a throwaway cluster; later lines win over initdb's and, on a
    // standby, over the primary's copied ones.
    const QString settings = QStringLiteral("\nlisten_addresses = '127.0.0.1'\n"
                                            "unix_socket_directories = '%1'\n"
                                            "fsync = off\nfull_page_writes = off\nsynchronous_commit = off\n"
                                            "shared_buffers = 16MB\nmax_connections = 40\n")
                                 .arg(socketFolder) +
                             extraSettings;
    QFile conf(dataDir + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::Append) || conf.write(settings.toUtf8()) < 0)
        return setError(QStringLiteral("can't write ") + conf.fileName());
    return true;
}

bool CTestPgCluster::startServer()
{
    const QString log = root->filePath(QStringLiteral("server.log"));
    for (int attempt = 0; attempt < PortTries; ++attempt) {
        port = freeLoopbackPort();
        if (port == 0)
            return setError(QStringLiteral("no free loopback port"));
        running = run(binDir + QStringLiteral("/pg_ctl"),
                      {QStringLiteral("-D"), dataDir, QStringLiteral("-l"), log, QStringLiteral("-w"),
                       QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                       QStringLiteral("-p %1").arg(port), QStringLiteral("start")});
        if (running)
            return true;
        // Only a port lost to another process is worth a new try. The log is kept across tries, so
        // only its end is searched.
        if (!lastLines(log, 20).contains(QStringLiteral("could not bind")))
            break;
    }
    return setError(error + QStringLiteral("\nserver log:\n") + lastLines(log, 20));
}

// Runs a server program, as the postgres user when run as root.
bool CTestPgCluster::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (runningAsRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QString::fromLatin1(ServerUser), QStringLiteral("--"),
                                  program} +
                          arguments);
    else
        process.start(program, arguments);
    // False for a program that could not be started as well as for one that ran past the time
    // limit; errorString tells them apart in the message below.
    const bool finished = process.waitForFinished(CommandTimeoutMs);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (!finished)
        process.kill();
    return setError(
        QStringLiteral("%1 failed (%2): %3")
            .arg(QFileInfo(program).fileName(),
                 finished ? QStringLiteral("exit code %1").arg(process.exitCode()) : process.errorString(),
                 text.trimmed()));
}

bool CTestPgCluster::giveToServerUser(const QString &path)
{
#ifdef Q_OS_UNIX
    if (!runningAsRoot())
        return true;
    const passwd *user = getpwnam(ServerUser);
    return user && chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) == 0;
#else
    Q_UNUSED(path)
    return true;
#endif
}

// A shell in a session of its own that waits for its input to end, which happens when this
// object goes or when the test process dies however it dies, and then stops the server at once
// and removes the folder.
bool CTestPgCluster::startWatchdog()
{
    // cat returns when the write end of its input closes, which the system sees to for a dead
    // process too. Semicolons join the steps, so the folder goes even if pg_ctl fails; without a
    // postmaster.pid, as before the first start, pg_ctl is skipped.
    const QString script =
        QStringLiteral("cat >/dev/null; if [ -f %1/postmaster.pid ]; then %2 >/dev/null 2>&1; fi; rm -rf %3")
            .arg(shellQuoted(dataDir),
                 serverCommand(binDir + QStringLiteral("/pg_ctl"),
                               {QStringLiteral("-D"), dataDir, QStringLiteral("-m"),
                                QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")}),
                 shellQuoted(root->path()));
    watchdog = std::make_unique<QProcess>();
    watchdog->setStandardOutputFile(QProcess::nullDevice());
    watchdog->setStandardErrorFile(QProcess::nullDevice());
    // The new session keeps a terminal's Ctrl-C for the test from reaching the shell. With -w,
    // setsid stays until the shell ends, so the destructor's wait covers the removal of the
    // folder.
    watchdog->start(QStringLiteral("setsid"),
                    {QStringLiteral("-w"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    if (!watchdog->waitForStarted())
        return setError(QStringLiteral("can't start the watchdog: ") + watchdog->errorString());
    return true;
}

QString CTestPgCluster::serverCommand(const QString &program, const QStringList &arguments) const
{
    QStringList words;
    if (runningAsRoot())
        words << QStringLiteral("runuser") << QStringLiteral("-u") << QString::fromLatin1(ServerUser)
              << QStringLiteral("--");
    words << program << arguments;
    for (QString &word : words)
        word = shellQuoted(word);
    return words.join(QLatin1Char(' '));
}

// Returns false so that a caller can report and fail in one statement. A later success, such as a
// second port that works, doesn't clear the text, so it counts only after a false result.
bool CTestPgCluster::setError(const QString &text)
{
    error = text;
    return false;
}
