#ifndef SESSIONFILES_H
#define SESSIONFILES_H

#include <QString>

// The files of a session's working directory, each as the suffix to append to the directory's path.
namespace SessionFiles
{
inline const QString Info = QStringLiteral("/info.dat");
inline const QString Cache = QStringLiteral("/cache.dat");
inline const QString StmtCtrl = QStringLiteral("/sc.dat");
inline const QString LocalStorage = QStringLiteral("/wk.ls");
// Held while a program imports into the session, and while one rewrites "info.dat".
inline const QString ImportLock = QStringLiteral("/import.lock");
inline const QString InfoLock = QStringLiteral("/info.lock");
} // namespace SessionFiles

#endif
