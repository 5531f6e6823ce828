/*
 * Checks which folder CSettings::dataVault() gives for a proposed program folder. initTestCase
 * lays out one temporary tree with writable, locked and plain-file places, and the data rows pick
 * paths in it. init() clears the stored settings before each row, so that the default is what gets
 * tested; the last test stores a folder and expects it back instead.
 */
#include "base/csettings.h"
#include "base/product.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The store folder's default: the program's folder where sessions can be kept there, else the
// user's own data location (an installed program's folder belongs to the system).
class tst_CSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void dataVaultDefault_data();
    void dataVaultDefault();
    void storedDataVaultWins();

private:
    // Built from the organization and application names, so it is right only after initTestCase
    // has set them.
    QString userVault() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/vault");
    }
    QTemporaryDir m_dir;
};

void tst_CSettings::initTestCase()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(Product::Organization));
    QCoreApplication::setApplicationName(QString::fromLatin1(Product::Application));
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("app/bin")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("app/vault")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("locked/bin")));
    QFile file(m_dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Mode 0505 leaves nobody the right to write. It is set last because locked/bin could not be
    // made afterwards.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                              QFileDevice::ExeOther);
}

void tst_CSettings::init()
{
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application)).clear();
}

void tst_CSettings::dataVaultDefault_data()
{
    QTest::addColumn<QString>("programFolder"); // relative to the test's folder
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("needsUnprivileged");
    QTest::newRow("existing, writable") << "app/vault" << true << false;
    QTest::newRow("to be made, parent writable") << "app/bin/../new-vault" << true << false;
    // Neither a nor b exists, so the answer has to come from app, the nearest folder that does.
    QTest::newRow("to be made two levels down") << "app/a/b/vault" << true << false;
    QTest::newRow("a file of that name") << "file" << false << false;
    QTest::newRow("under a file") << "file/vault" << false << false;
    QTest::newRow("parent not writable") << "locked/bin/../vault" << false << true;
}

void tst_CSettings::dataVaultDefault()
{
    QFETCH(QString, programFolder);
    QFETCH(bool, kept);
    QFETCH(bool, needsUnprivileged);
    if (needsUnprivileged && geteuid() == 0)
        QSKIP("permissions do not bind the superuser");
    const QString folder = m_dir.filePath(programFolder);
    // Compared as text: a kept folder comes back as it was given, with "bin/.." still in it.
    QCOMPARE(CSettings::dataVault(folder), kept ? folder : userVault());
    // Asking makes no folder: the first session does.
    QVERIFY(!QFileInfo::exists(userVault()));
    if (programFolder.contains(QLatin1String("new-vault")))
        QVERIFY(!QFileInfo::exists(folder));
}

void tst_CSettings::storedDataVaultWins()
{
    // This path lies under a plain file and is refused as a default above; once stored, it is
    // returned all the same.
    const QString stored = m_dir.filePath(QStringLiteral("file/vault"));
    CSettings::setDataVault(stored);
    QCOMPARE(CSettings::dataVault(m_dir.filePath(QStringLiteral("app/vault"))), stored);
}

QTEST_GUILESS_MAIN(tst_CSettings)
#include "tst_csettings.moc"
