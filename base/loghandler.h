#ifndef LOGHANDLER_H
#define LOGHANDLER_H

#include <QString>
#include <QtGlobal>

// The process-wide message handler. The window writes "debug.log" in the current working
// directory; the command-line tool writes warnings and worse on stderr, and a log file only when
// asked for one. Until applyDebugLevel() runs, debug lines are written, so the start-up lines
// reach the log.
void installLogHandler();
// False with *error set when the file cannot be opened; an empty file name means no log file.
bool installCommandLineLogHandler(const QString &file, QString *error);
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);
// Replaces the log flags by the "debuglevel" setting.
void applyDebugLevel();
void removeLogHandler();

#endif
