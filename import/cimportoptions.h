#ifndef CIMPORTOPTIONS_H
#define CIMPORTOPTIONS_H

// How an import runs. The defaults are the program's; the window and the command line set the
// pause and what they know of the session, the benchmarks turn parts off to measure them.
struct CImportOptions {
    // Every loaded report but the last is held to two seconds of the clock, so that the import
    // timestamps of the files (one-second resolution) stay apart. The statistics of each file are
    // exact either way.
    bool paced = true;
    static constexpr int PauseSeconds = 2;
    // The left-out records of each file are counted by reason. Off only to measure what that costs.
    bool countLeftOut = true;
    // The figure tables follow the item lines an import adds. Off only to measure what that costs:
    // a session imported without it has figures that do not match its lines.
    bool updateFigures = true;
    // The session has been imported into before (its info file counts the imports), so its
    // database cannot be empty: an empty one is refused as damaged instead of started anew.
    bool expectData = false;
    // How long an import into a session on a server waits for another importer of the session.
    int serverLockWaitMs = 30000;
};

#endif
