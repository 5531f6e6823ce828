#ifndef CSQLSCRIPT_H
#define CSQLSCRIPT_H

#include <QString>

class CSqliteDB;

// The import's SQL scripts, compiled in as hexadecimal text under ":/sql/".
class CSqlScript
{
public:
    // The script as text; empty when there is no such script, which then runs and does nothing.
    static QString Text(const QString &name);
    static bool Run(CSqliteDB &db, const QString &name);
};

#endif
