#ifndef CTESTPGCLUSTER_H
#define CTESTPGCLUSTER_H

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A throwaway PostgreSQL cluster for one test run: made with initdb in a temporary folder, served
// on a free loopback port and a private socket folder, with password (SCRAM) authentication
// against a generated password kept in a private password file. Run as root, the server programs
// run as the postgres system user. The destructor stops the server and removes the folder; a
// watchdog process does the same when the test process dies without getting there (a crash, a
// kill on time-out), so no run leaves a server behind.
class CTestPgCluster
{
public:
    CTestPgCluster();
    ~CTestPgCluster();
    CTestPgCluster(const CTestPgCluster &) = delete;
    CTestPgCluster &operator=(const CTestPgCluster &) = delete;

    // Makes and starts a primary. False with ErrorString() when PostgreSQL is missing or the server
    // does not start.
    bool Start();
    // Makes a streaming hot standby of a running primary by a base backup and starts it. The
    // standby uses the primary's password file, so the primary must outlive it.
    bool StartStandby(const CTestPgCluster &primary);
    // Server settings (postgresql.conf lines) that Start() and StartStandby() add after the
    // cluster's small defaults, for a benchmark that needs a server sized for its data.
    void SetExtraSettings(const QString &settings) { extraSettings = settings; }
    void Stop();

    // The superuser initdb made, and its generated password's file.
    static QString AdminUser();
    QString PassFile() const { return passFile; }
    // The cluster's data folder (removed with the cluster).
    QString DataDir() const { return dataDir; }
    // A libpq connection string over loopback TCP, or over the private socket folder.
    QString Conninfo(const QString &user = AdminUser(),
                     const QString &dbname = QStringLiteral("postgres")) const;
    QString SocketConninfo(const QString &user = AdminUser(),
                           const QString &dbname = QStringLiteral("postgres")) const;
    int Port() const { return port; }
    // Adds a password line for a role the test makes, so that its connections authenticate.
    bool AddPassword(const QString &user, const QString &password);
    // A random password of hex digits.
    static QString NewPassword();
    QString ErrorString() const { return error; }

private:
    bool prepare();
    bool configure(const QString &socketDir);
    bool startServer();
    bool run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    bool giveToServerUser(const QString &path);
    bool startWatchdog();
    QString serverCommand(const QString &program, const QStringList &arguments) const;
    bool setError(const QString &text);

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QProcess> watchdog;
    QString binDir;
    QString dataDir;
    QString socketDir;
    QString passFile;
    QString extraSettings;
    int port = 0;
    bool running = false;
    QString error;
};

#endif
