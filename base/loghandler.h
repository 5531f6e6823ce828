#ifndef LOGHANDLER_H
#define LOGHANDLER_H

#include <QString>
#include <QtGlobal>

// The process-wide message handler writing "debug.log" in the current working directory.
// Until applyDebugLevel() runs, debug lines are written, so the start-up lines reach the log.
void installLogHandler();
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);
// Replaces the log flags by the "debuglevel" setting.
void applyDebugLevel();
void removeLogHandler();

#endif
