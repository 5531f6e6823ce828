/*
 * Pairs each content package path with the encoded text of its password and converts such texts to
 * and from plain form. A text from the settings takes precedence over the built-in one, and an
 * empty setting counts as absent.
 */
#include "web/ccontentpackages.h"

#include "base/csettings.h"

#include <QByteArray>

namespace
{
// Build constants: the shipped packages are encrypted under the passwords these texts decode to.
const char kCommonText[] = "Wh8DDy4jUwofWgEqJVgN";
const char kWebText[] = "DRxbMTgOHSYYGgNcLTNcJBM7KSwDARxc";
const char kMask = 0x6b;

const QString kCommonFile = QStringLiteral("common.pkg");
const QString kWebFile = QStringLiteral("web.pkg");

QString configuredOr(const QString &configured, const char *builtIn)
{
    return configured.isEmpty() ? QString::fromLatin1(builtIn) : configured;
}

// Exclusive-or with the same mask undoes itself, so encoding and decoding share this. The
// parameter is a copy, so the caller's bytes stay unchanged.
QByteArray masked(QByteArray bytes)
{
    for (char &byte : bytes)
        byte ^= kMask;
    return bytes;
}
} // namespace

YVArcList CContentPackages::list(const QString &datadir)
{
    return {qMakePair(datadir + QLatin1Char('/') + kCommonFile, commonEncodedPassword()),
            qMakePair(datadir + QLatin1Char('/') + kWebFile, webEncodedPassword())};
}

QString CContentPackages::commonEncodedPassword()
{
    return configuredOr(CSettings::commonPkgKey(), kCommonText);
}

QString CContentPackages::webEncodedPassword()
{
    return configuredOr(CSettings::webPkgKey(), kWebText);
}

// Ignores the settings, unlike the two methods above.
QString CContentPackages::builtInEncodedPassword(const QString &packageFileName)
{
    if (packageFileName == kCommonFile)
        return QString::fromLatin1(kCommonText);
    if (packageFileName == kWebFile)
        return QString::fromLatin1(kWebText);
    return QString();
}

QString CContentPackages::decodePassword(const QString &encoded)
{
    const QByteArray bytes = masked(QByteArray::fromBase64(encoded.toLatin1()));
    // The zero byte is looked for after unmasking; without one, all bytes are used.
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

// Characters outside Latin-1 don't survive the round trip.
QString CContentPackages::encodePassword(const QString &password)
{
    return QString::fromLatin1(masked(password.toLatin1()).toBase64());
}
