#ifndef CSETTINGS_H
#define CSETTINGS_H

#include <QByteArray>
#include <QString>

// The one entry point to the per-user settings store (organization and application of
// base/product.h). Every reader has its default here; nothing else in the program names a key.
// The read-only keys ("sessionKey", "commonPkgKey", "webPkgKey") replace built-in secrets: the
// program never writes them and never logs their values.
class CSettings
{
public:
    // "debuglevel": bit 0 debug lines in the log, bit 4 statement tracing; 0 when unset or not a number.
    static int debugLevel();

    // "dataVault": the store folder holding the sessions. Unset, it is programFolder, unless that
    // can be neither created nor written (an installed program's folder): then the user's own data
    // location + "/vault".
    static QString dataVault(const QString &programFolder);
    static void setDataVault(const QString &folder);

    // "workDir": the working directory of the last launched session; empty when none.
    static QString workDir();
    static void setWorkDir(const QString &workDir);

    // "sessionKey": the key text of the session databases; the build's own when unset.
    static QString sessionKeyText();

    // "commonPkgKey" / "webPkgKey": encoded password texts of the content packages; empty when
    // unset (the caller falls back to the build's text).
    static QString commonPkgKey();
    static QString webPkgKey();

    // "importPause": the pause between imported files; on when unset.
    static bool importPause();
    static void setImportPause(bool on);

    // "geometry": the main window's saved geometry; empty when never saved.
    static QByteArray geometry();
    static void setGeometry(const QByteArray &geometry);

    // "lastImportDir": the folder of the last import; empty when none.
    static QString lastImportDir();
    static void setLastImportDir(const QString &folder);

    // "stmtTimeLimit": seconds one statement of a page or a read-only tool may run before it
    // fails; 10 when unset or not a whole number of 1 or more.
    static int stmtTimeLimit();

    // "lastExportDir": the folder a page's data was last saved to; empty when none.
    static QString lastExportDir();
    static void setLastExportDir(const QString &folder);
};

#endif
