#ifndef IMPORTRECORD_H
#define IMPORTRECORD_H

#include <QDateTime>
#include <QString>

// What the import remembers of one loaded report file until it writes the file's statistics.
struct ImportRecord {
    int overDocs = 0;
    int succDocs = 0;
    QString fileName;
    QString user;
    QDateTime start;
    QDateTime stop;
};

#endif
