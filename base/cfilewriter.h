#ifndef CFILEWRITER_H
#define CFILEWRITER_H

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

// Writes a file so that it is either replaced whole or left as it was. The data goes into a new
// file beside the target, which commit() checks, syncs and renames over the target; on any
// failure the new file is removed and the old target stays byte for byte. A target that is a
// symbolic link is replaced by a file: the link's own target is never written.
class CFileWriter
{
public:
    explicit CFileWriter(const QString &target);
    // An uncommitted file is discarded.
    ~CFileWriter();
    CFileWriter(const CFileWriter &) = delete;
    CFileWriter &operator=(const CFileWriter &) = delete;

    // Creates the temporary file, in the target's folder so that the rename stays on one volume.
    bool open();
    // For writers that take a device; every write through it is checked at commit().
    QIODevice *device();
    bool write(const QByteArray &data);
    // For libraries that write a file by name: they write this path (it ends in the target's
    // suffix), the caller checks that they wrote it whole, then commits.
    QString temporaryPath() const;
    bool commit();
    void discard();

    QString target() const { return m_target; }
    // What failed, with the file's name and the system's reason; a write through device() that
    // failed shows here at once, before the commit. Empty while nothing failed.
    QString errorString() const;

private:
    class Device;

    bool fail(const QString &what, const QString &path, const QString &reason);
    bool syncFile();
    bool replaceTarget();
    void syncFolder() const;

    QString m_target;
    QString m_error;
    std::unique_ptr<Device> m_file;
};

#endif
