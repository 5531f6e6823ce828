#ifndef LOADAVERAGE_H
#define LOADAVERAGE_H

#include <QFile>
#include <QString>

// "load average 1.23 1.10 0.98" (1, 5 and 15 minutes), printed beside the figures that depend on
// how busy the machine is.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("load average unknown");
    return QStringLiteral("load average ") +
           QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

#endif
