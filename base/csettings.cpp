#include "base/csettings.h"

#include "base/product.h"
#include "base/sessionkey.h"

#include <QSettings>

namespace
{
QSettings store()
{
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

QString textOr(const char *key, const QString &fallback)
{
    const QString configured = value(key).toString();
    return configured.isEmpty() ? fallback : configured;
}
} // namespace

int CSettings::debugLevel()
{
    return value("debuglevel").toString().toInt();
}

QString CSettings::dataVault(const QString &defaultFolder)
{
    return value("dataVault", defaultFolder).toString();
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
