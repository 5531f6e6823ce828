#ifndef CCONTENTPACKAGES_H
#define CCONTENTPACKAGES_H

#include <QPair>
#include <QString>
#include <QVector>

// Ordered (package path, encoded password text) pairs; the order is the search order.
typedef QVector<QPair<QString, QString>> YVArcList;

// The content packages shipped beside the program and the texts their passwords are decoded from.
// The passwords are never kept in plain form: each one is decoded when its package is opened.
class CContentPackages
{
public:
    // (datadir + "/common.pkg", commonEncodedPassword()), (datadir + "/web.pkg", webEncodedPassword()).
    static YVArcList list(const QString &datadir);

    // The settings "commonPkgKey" / "webPkgKey" when present, otherwise the build's texts.
    static QString commonEncodedPassword();
    static QString webEncodedPassword();

    // The build's text for a package file name ("common.pkg" or "web.pkg"); empty for any other.
    static QString builtInEncodedPassword(const QString &packageFileName);

    // Base64, every byte exclusive-or the mask byte, up to the first zero byte.
    static QString decodePassword(const QString &encoded);
    // The inverse, for making the text of a new password.
    static QString encodePassword(const QString &password);
};

#endif
