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
} // namespace SessionFiles

#endif
