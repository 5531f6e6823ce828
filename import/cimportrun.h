#ifndef CIMPORTRUN_H
#define CIMPORTRUN_H

#include "import/cimportsummary.h"

#include <QString>

class CMarlekSource;

// One import of a report folder into a session, the same for the window and the command line.
// Under the session's import lock it opens the session, prepares, loads the folder, processes
// the batch and closes; the batch counts as imported when the session opened, something was
// loaded, the processing was kept and nothing was cancelled, and then the session's import
// counter is raised (through raiseCounter, which the session storage provides).
class CImportRun
{
public:
    using CounterUpdate = bool (*)(const QString &session, const QString &key);

    static CImportSummary Run(CMarlekSource &source, const QString &session, const QString &key,
                              const QString &folder, CounterUpdate raiseCounter);
    // False, with the summary of the refusal, when the disks have too little room to import the
    // folder into the session (which need not exist yet). Run asks it first. The key opens the
    // session's database to see whether its data lives on a server.
    static bool HasRoom(const QString &session, const QString &folder, CImportSummary &summary,
                        const QString &key);

private:
    static bool isShared(const QString &session, const QString &key);
    static CImportSummary::Outcome runLocked(CMarlekSource &source, const QString &session,
                                             const QString &key, const QString &folder,
                                             CImportSummary &summary);
};

#endif
