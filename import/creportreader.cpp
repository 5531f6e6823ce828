/*
 * Turns the bytes of a report into lines of text. Opening picks a codec from the byte-order mark
 * or, without one, from a scan of the bytes, then looks for a line feed to settle what ends a
 * line, and only then makes the decoder for the reading. Reading decodes one block at a time into
 * a buffer, from which lines are cut at a moving position. A line may span several blocks, so its
 * text is gathered across refills.
 */
#include "import/creportreader.h"

#include <QFileInfo>
#include <QTextCodec>

#include <cstring>

namespace
{
const qint64 BlockSize = 64 * 1024;
const qint64 ScanBlockSize = 1024 * 1024;

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), fed block by block.
class Utf8Check
{
public:
    bool valid() const { return ok && need == 0; }
    bool failed() const { return !ok; }
    bool nonAscii() const { return wide; }

    void feed(const uchar *p, qint64 n)
    {
        for (qint64 i = 0; i < n && ok; ++i) {
            // Eight ASCII bytes are passed over at once, but only between characters: inside one,
            // an ASCII byte is an error that take() must see. The loop's own step adds the eighth.
            if (need == 0 && i + 8 <= n && isAscii8(p + i)) {
                i += 7;
                continue;
            }
            take(p[i]);
        }
    }

private:
    static bool isAscii8(const uchar *p)
    {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        return (word & Q_UINT64_C(0x8080808080808080)) == 0;
    }

    void take(uchar c)
    {
        if (need > 0) {
            // Only the first continuation byte can have a narrowed range; the full 80..BF comes
            // back after it. E0 9F fails here, as lower is A0, while E0 A0 80 passes.
            ok = c >= lower && c <= upper;
            lower = 0x80;
            upper = 0xbf;
            --need;
            return;
        }
        if (c < 0x80)
            return;
        wide = true;
        if (c >= 0xc2 && c <= 0xdf)
            need = 1;
        else if (c >= 0xe0 && c <= 0xef)
            need = 2;
        else if (c >= 0xf0 && c <= 0xf4)
            need = 3;
        else
            ok = false;
        if (c == 0xe0)
            lower = 0xa0;
        else if (c == 0xed)
            upper = 0x9f;
        else if (c == 0xf0)
            lower = 0x90;
        else if (c == 0xf4)
            upper = 0x8f;
    }

    int need = 0;
    uchar lower = 0x80;
    uchar upper = 0xbf;
    bool ok = true;
    bool wide = false;
};
} // namespace

CReportReader::CReportReader() = default;
CReportReader::~CReportReader() = default;

QTextCodec *CReportReader::windows1251()
{
    static QTextCodec *const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

bool CReportReader::open(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    openedSize = info.size();
    modified = info.lastModified();
    if (!detectEncoding())
        return false;
    crEndsLine = !findLineFeed();
    decoder.reset(codec->makeDecoder(QTextCodec::IgnoreHeader));
    buffer.clear();
    pos = 0;
    atStart = true;
    lineCut = lineContinued = false;
    return true;
}

// Reads the text up to its first line feed, and goes back to where it started.
bool CReportReader::findLineFeed()
{
    // The search runs on decoded text, since a byte 0A in UTF-16 may be half of another character,
    // such as U+010A. It has its own decoder, so none of its state reaches the reading.
    const qint64 start = file.pos();
    const std::unique_ptr<QTextDecoder> scan(codec->makeDecoder(QTextCodec::IgnoreHeader));
    bool found = false;
    while (!found && !file.atEnd()) {
        const QByteArray bytes = file.read(BlockSize);
        if (bytes.isEmpty())
            break;
        found = scan->toUnicode(bytes).contains(QLatin1Char('\n'));
    }
    file.seek(start);
    return found;
}

// Leaves the file at the first byte of text, after a byte-order mark.
bool CReportReader::detectEncoding()
{
    const QByteArray head = file.peek(4);
    qint64 skip = 0;
    if (head.startsWith("\xef\xbb\xbf")) {
        codec = QTextCodec::codecForName("UTF-8");
        skip = 3;
    } else if (head.startsWith(QByteArray("\xff\xfe\0\0", 4))) {
        // This mark must be tried before the UTF-16LE one, whose FF FE it begins with. The length
        // is passed because a C string would end at the zero bytes.
        codec = QTextCodec::codecForName("UTF-32LE");
        skip = 4;
    } else if (head.startsWith(QByteArray("\0\0\xfe\xff", 4))) {
        codec = QTextCodec::codecForName("UTF-32BE");
        skip = 4;
    } else if (head.startsWith("\xff\xfe")) {
        codec = QTextCodec::codecForName("UTF-16LE");
        skip = 2;
    } else if (head.startsWith("\xfe\xff")) {
        codec = QTextCodec::codecForName("UTF-16BE");
        skip = 2;
    } else {
        Utf8Check check;
        while (!check.failed() && !file.atEnd()) {
            const QByteArray block = file.read(ScanBlockSize);
            if (block.isEmpty())
                break;
            check.feed(reinterpret_cast<const uchar *>(block.constData()), block.size());
        }
        // valid() also refuses a character cut off by the end of the file. Pure ASCII goes to
        // Windows-1251, which reads those bytes the same.
        codec = check.valid() && check.nonAscii() ? QTextCodec::codecForName("UTF-8") : windows1251();
    }
    return codec && file.seek(skip);
}

QString CReportReader::encoding() const
{
    return codec == windows1251() || !codec ? QString() : QString::fromLatin1(codec->name());
}

bool CReportReader::unchanged() const
{
    return unchanged(file.fileName(), openedSize, modified);
}

bool CReportReader::unchanged(const QString &path, qint64 size, const QDateTime &modified)
{
    const QFileInfo info(path);
    return info.exists() && info.size() == size && info.lastModified() == modified;
}

// Replaces the buffer, which has been read to its end, with the next decoded block. A byte-order
// mark written twice (a file saved again by a program that adds one) is no text.
bool CReportReader::fill()
{
    while (!file.atEnd()) {
        const QByteArray bytes = file.read(BlockSize);
        if (bytes.isEmpty())
            return false;
        // The decoder holds back a character split between two blocks and completes it on the next
        // call, so one decoder must serve the whole file.
        buffer = decoder->toUnicode(bytes);
        pos = 0;
        if (atStart) {
            while (pos < buffer.size() && buffer.at(pos) == QChar::ByteOrderMark)
                ++pos;
            // Stays true while the blocks have given nothing but marks, so a mark at the start of
            // the next is dropped too; once text has begun, U+FEFF is kept.
            atStart = pos == buffer.size();
        }
        if (pos < buffer.size())
            return true;
    }
    return false;
}

bool CReportReader::atEnd()
{
    return pos >= buffer.size() && !fill();
}

QString CReportReader::readLine()
{
    QString line;
    lineContinued = lineCut;
    lineCut = false;
    while (pos < buffer.size() || fill()) {
        const QChar *data = buffer.constData();
        // Leaves room for what the line already holds from earlier blocks: with 4990 characters
        // taken, at most 10 more are scanned here.
        const int limit = qMin(buffer.size(), pos + MaxChunk - line.size());
        int end = pos;
        while (end < limit && data[end] != QLatin1Char('\n') && data[end] != QLatin1Char('\r'))
            ++end;
        line.append(data + pos, end - pos);
        pos = end;
        if (end < limit) {
            // A carriage return in a file of line feeds is part of no line: a name that holds
            // one keeps its record whole.
            if (data[pos++] == QLatin1Char('\n') || crEndsLine)
                return line;
            continue;
        }
        // A line of exactly 5000 characters is cut as well: the next call then meets its line end
        // at once and returns an empty, continued piece.
        if (line.size() >= MaxChunk) {
            lineCut = true;
            return line;
        }
    }
    return line;
}
