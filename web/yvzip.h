#ifndef YVZIP_H
#define YVZIP_H

#include "web/yvarchive.h"

#include <minizip/unzip.h>

class QFile;

// A zip archive read with minizip. Entries are taken from minizip undecoded and decrypted (with a
// non-empty password, whatever the entry's flag says), inflated and checked against their CRC here:
// the system's minizip is built without decryption.
class YVZip : public YVArchive
{
public:
    YVZip() = default;
    ~YVZip() override;

    bool open(const QString &fileName, const QString &password) override;
    bool close() override;
    bool hasFile(const QString &name) override;
    // Refuses names that would leave dirPath (absolute, drive letter, ".." component).
    bool extractFile(const QString &name, const QString &dirPath) override;
    bool readFile(const QString &name, QByteArray &data) override;

    // No entry is read or extracted whose stored or decoded size goes beyond this: a small damaged
    // or hostile entry could otherwise inflate until memory runs out.
    static constexpr qint64 MaxEntrySize = 64 * 1024 * 1024;

private:
    // Locates name and opens it, undecoded, as the current entry.
    bool openEntry(const QString &name);
    // Decodes the current entry to its end in 4096-byte chunks, handing them to sink, then closes it.
    template <typename Sink> bool copyEntry(Sink sink);

    unzFile m_handle = nullptr;
};

#endif
