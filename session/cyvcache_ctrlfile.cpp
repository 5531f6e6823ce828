// The statement control file "sc.dat": the constraint stack with its undo history, encrypted
// with the session key.
#include "session/cyvcache.h"

#include "base/cfilewriter.h"
#include "base/sessionfiles.h"
#include "web/yvaescryptediodevice.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>

#include <functional>

namespace
{
const qint32 kMagic = 0x5343464C; // "SCFL"
const qint32 kVersion = 1;
const int kStreamVersion = CConstraintStack::StreamVersion;
// Far above any session's filters, history and views; a larger file is not one the program wrote.
const int kMaxPlainBytes = 64 * 1024 * 1024;

// Reads the whole plaintext; *failed tells whether the device reported a read error (a wrong
// key or damaged ciphertext shows as bad padding at the end) or the text passed its bound.
QByteArray readPlaintext(QIODevice &device, bool *failed)
{
    // Reads of this size go straight to the device, so an error is never hidden behind bytes
    // that the framework had already buffered.
    const qint64 chunk = 64 * 1024;
    QByteArray plain;
    QByteArray buffer(int(chunk), Qt::Uninitialized);
    qint64 got;
    while ((got = device.read(buffer.data(), chunk)) > 0) {
        if (plain.size() + got > kMaxPlainBytes) {
            *failed = true;
            return plain;
        }
        plain.append(buffer.constData(), int(got));
    }
    *failed = got < 0;
    return plain;
}

enum class Parsed { Ok, CantOpen, WrongMagic, WrongVersion, Damaged };

// Decrypts a control file from cipherText and reads its stack into *stack (left as it was unless
// the whole file is sound); readRest, when given, reads what follows the stack.
Parsed parseControlFile(QIODevice *cipherText, const QString &key, CConstraintStack *stack,
                        const std::function<void(QDataStream &)> &readRest = nullptr)
{
    yvAESCryptedIODevice device(key.toUtf8(), QByteArray(), cipherText, nullptr);
    if (!device.open(QIODevice::ReadOnly))
        return Parsed::CantOpen;
    bool failed = false;
    const QByteArray plain = readPlaintext(device, &failed);
    QDataStream in(plain);
    qint32 magic = 0;
    qint32 version = 0;
    in >> magic;
    if (magic != kMagic)
        return Parsed::WrongMagic;
    in >> version;
    if (version != kVersion)
        return Parsed::WrongVersion;
    in.setVersion(kStreamVersion);
    if (failed || !stack->Read(in))
        return Parsed::Damaged;
    if (readRest)
        readRest(in);
    return Parsed::Ok;
}
} // namespace

// The saved views and page options follow the stack; files written before them end there.
void CYvCache::readViews(QDataStream &in)
{
    if (in.atEnd())
        return;
    QString json;
    in >> json;
    int dropped = 0;
    if (in.status() != QDataStream::Ok || !views.FromJson(json, &dropped))
        qWarning("CYvCache::readStmtCtrlFile(): damaged views, the filters are kept");
    else if (dropped > 0)
        qWarning() << "CYvCache::readStmtCtrlFile(): left out" << dropped
                   << "saved views that a page could not have saved (too many, too large, a name with "
                      "control characters, or a filter on something that is not a column)";
}

bool CYvCache::writeStmtCtrlFile()
{
    if (!HasWorkingDirectory())
        return false;
    qDebug("CYvCache::writeStmtCtrlFile()");
    // The ciphertext is collected in memory and then replaces the old file in one rename, so an
    // interrupted write never leaves a truncated file behind.
    CFileWriter file(wdPath + SessionFiles::StmtCtrl);
    QBuffer cipherText;
    yvAESCryptedIODevice device(wdKey.toUtf8(), QByteArray(), &cipherText, nullptr);
    if (!file.open() || !device.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("CYvCache::writeStmtCtrlFile(): can't open scfile");
        return false;
    }
    {
        QDataStream out(&device);
        out << kMagic << kVersion;
        out.setVersion(kStreamVersion);
        constraints.Write(out);
        // Readers that know only the stack stop before this; a session without views or page
        // options keeps the stack's layout exactly.
        if (!views.IsEmpty())
            out << views.ToJson();
    }
    device.close();
    // What would replace the old file must read back, or the next open would lose every filter.
    CConstraintStack reread;
    QBuffer written(&cipherText.buffer());
    if (parseControlFile(&written, wdKey, &reread) != Parsed::Ok) {
        qWarning("CYvCache::writeStmtCtrlFile(): the written scfile does not read back");
        return false;
    }
    if (file.write(cipherText.data()) && file.commit())
        return true;
    qWarning() << "CYvCache::writeStmtCtrlFile():" << file.errorString();
    return false;
}

bool CYvCache::readStmtCtrlFile()
{
    if (!HasWorkingDirectory())
        return false;
    qDebug("CYvCache::readStmtCtrlFile()");
    QFile file(wdPath + SessionFiles::StmtCtrl);
    switch (parseControlFile(&file, wdKey, &constraints, [this](QDataStream &in) { readViews(in); })) {
    case Parsed::Ok:
        if (const int dropped = constraints.DropUnstorable())
            qWarning() << "CYvCache::readStmtCtrlFile(): left out" << dropped
                       << "filters that a page could not have set";
        return true;
    case Parsed::CantOpen:
        qDebug("CYvCache::readStmtCtrlFile(): can't open scfile");
        break;
    case Parsed::WrongMagic:
        qWarning("CYvCache::readStmtCtrlFile(): wrong magic");
        break;
    case Parsed::WrongVersion:
        qWarning("CYvCache::readStmtCtrlFile(): wrong version");
        break;
    case Parsed::Damaged:
        qWarning("CYvCache::readStmtCtrlFile(): damaged scfile");
        break;
    }
    return false;
}
