#ifndef LOGFLAGS_H
#define LOGFLAGS_H

#include <atomic>

// Process-wide switches, replaced at start-up by the "debuglevel" setting.
//   bit 0 (1):  debug-level messages reach the log
//   bit 4 (16): database connections trace every statement
// Written on the main thread only; read from every thread, hence the relaxed atomic.
extern std::atomic<int> logFlags;

enum LogFlag { LogDebugLines = 1, LogStatements = 16 };

#endif
