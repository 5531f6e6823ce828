#ifndef YVZIPWRITER_H
#define YVZIPWRITER_H

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

// Writes a content package the way YVZip reads it: every file below a folder, deflated and
// encrypted with the traditional zip cipher under one password, entries sorted by name so that
// equal folders give equal packages. The package replaces an existing file at once: until it is
// complete the old one stays in place, and a failed write leaves neither a new nor a partial file.
class YVZipWriter
{
public:
    // Longer entry names are never found by the reader.
    enum { MaxEntryName = 255 };

    // The entry names of the files below root: relative paths with "/" separators, sorted.
    static QStringList entriesBelow(const QDir &root);

    // Packs the files below root into target under password; the number of entries written, or
    // -1 with *error set (nothing changed at target then).
    static int write(const QString &target, const QDir &root, const QByteArray &password, QString *error);
};

#endif
