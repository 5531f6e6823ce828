#ifndef FILESIZELIMIT_H
#define FILESIZELIMIT_H

#include <QtGlobal>

// A full disk for a test, without a file system of its own: while it exists, no file of this
// process, or of a process it starts meanwhile, grows past the limit. A write beyond fails with
// "File too large", as one fails with "No space left on device"; the signal the system sends for
// it is ignored, so the write fails instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    quint64 m_previousLimit = 0;
    void (*m_previousHandler)(int) = nullptr;
};

#endif
