#ifndef CREPORTREADER_H
#define CREPORTREADER_H

#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>

class QTextCodec;
class QTextDecoder;

// Reads a report file line by line. The encoding comes from the bytes: a byte-order mark (UTF-8,
// UTF-16, UTF-32; one repeated right after it is passed over too), or valid UTF-8 that holds
// non-ASCII characters; everything else is Windows-1251, the point-of-sale software's own. A line
// feed ends a line, and a carriage return is dropped, unless the file has no line feed at all:
// then each carriage return ends a line. A line longer than MaxChunk characters comes in chunks of
// that size. Only regular files are read: a pipe or a device would block the import for good.
class CReportReader
{
public:
    static const int MaxChunk = 5000;

    CReportReader();
    ~CReportReader();
    CReportReader(const CReportReader &) = delete;
    CReportReader &operator=(const CReportReader &) = delete;

    // False when the path is no regular file (after resolving links) or cannot be opened.
    bool open(const QString &path);
    bool atEnd();
    QString readLine();
    // Whether the last line read was cut after MaxChunk characters, its rest coming next, and
    // whether it is the rest of one cut before.
    bool cut() const { return lineCut; }
    bool continued() const { return lineContinued; }
    // Bytes of the file read so far (ahead of the lines handed out by up to one block).
    qint64 position() const { return file.pos(); }
    qint64 size() const { return openedSize; }
    // The encoding's name; empty for Windows-1251.
    QString encoding() const;
    // True while the file has the size and modification time it had when it was opened.
    bool unchanged() const;
    QDateTime modifiedAt() const { return modified; }
    // True while the file at `path` has that size and modification time.
    static bool unchanged(const QString &path, qint64 size, const QDateTime &modified);

    static QTextCodec *windows1251();

private:
    bool fill();
    bool detectEncoding();
    bool findLineFeed();

    QFile file;
    QTextCodec *codec = nullptr;
    std::unique_ptr<QTextDecoder> decoder;
    QString buffer;
    int pos = 0;
    bool atStart = true;
    bool crEndsLine = false;
    bool lineCut = false;
    bool lineContinued = false;
    qint64 openedSize = 0;
    QDateTime modified;
};

#endif
