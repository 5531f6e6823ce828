#include "base/csettings.h"

#include "base/product.h"
#include "base/sessionkey.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace
{
QSettings store()
{
    // QSettings can't be copied or moved, so this must stay a returned temporary; a named local
    // would not compile.
    return QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application));
}

QVariant value(const char *key, const QVariant &defaultValue = QVariant())
{
    return store().value(QLatin1String(key), defaultValue);
}

void setValue(const char *key, const QVariant &value)
{
    store().setValue(QLatin1String(key), value);
}

// True when the folder is writable, or can be made under its nearest existing parent.
bool canHoldSessions(const QString &folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return false;
        path = parent;
    }
    const QFileInfo existing(path);
    return existing.isDir() && existing.isWritable();
}

QString textOr(const char *key, const QString &fallback)
{
    const QString configured = value(key).toString();
    // Empty counts as unset here: a "sessionKey" stored as "" still yields the fallback.
    return configured.isEmpty() ? fallback : configured;
}
} // namespace

int CSettings::debugLevel()
{
    // Decimal only: "17" gives 17 (bits 0 and 4), "0x11" gives 0.
    return value("debuglevel").toString().toInt();
}

QString CSettings::dataVault(const QString &programFolder)
{
    const QVariant stored = value("dataVault");
    if (stored.isValid())
        return stored.toString();
    if (canHoldSessions(programFolder))
        return programFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/vault");
}

void CSettings::setDataVault(const QString &folder)
{
    setValue("dataVault", folder);
}

QString CSettings::workDir()
{
    return value("workDir").toString();
}

void CSettings::setWorkDir(const QString &workDir)
{
    setValue("workDir", workDir);
}

QString CSettings::sessionKeyText()
{
    return textOr("sessionKey", builtInSessionKeyText());
}

QString CSettings::commonPkgKey()
{
    return value("commonPkgKey").toString();
}

QString CSettings::webPkgKey()
{
    return value("webPkgKey").toString();
}

bool CSettings::importPause()
{
    return value("importPause", true).toBool();
}

void CSettings::setImportPause(bool on)
{
    setValue("importPause", on);
}

QByteArray CSettings::geometry()
{
    return value("geometry").toByteArray();
}

void CSettings::setGeometry(const QByteArray &geometry)
{
    setValue("geometry", geometry);
}

QString CSettings::lastImportDir()
{
    return value("lastImportDir").toString();
}

void CSettings::setLastImportDir(const QString &folder)
{
    setValue("lastImportDir", folder);
}

int CSettings::stmtTimeLimit()
{
    const int defaultSeconds = 10;
    bool ok = false;
    const int seconds = value("stmtTimeLimit").toInt(&ok);
    return ok && seconds >= 1 ? seconds : defaultSeconds;
}

QString CSettings::lastExportDir()
{
    return value("lastExportDir").toString();
}

void CSettings::setLastExportDir(const QString &folder)
{
    setValue("lastExportDir", folder);
}
