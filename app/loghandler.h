#ifndef LOGHANDLER_H
#define LOGHANDLER_H

#include <QString>
#include <QtGlobal>

// The process-wide message handler writing "debug.log" in the current working directory.
void installLogHandler();
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);
void removeLogHandler();

#endif
