#include "web/yvcryptediodevice.h"

namespace
{
// Pads short keys and IVs; sessions written with one value open only with the same one.
const char kFiller = '\0';

QByteArray fitted(const QByteArray &bytes, int length)
{
    QByteArray result = bytes.left(length);
    if (result.size() < length)
        result.append(length - result.size(), kFiller);
    return result;
}
} // namespace

yvCryptedIODevice::yvCryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device,
                                     QObject *parent)
    : QIODevice(parent), m_key(key), m_iv(iv), m_device(device)
{
}

yvCryptedIODevice::~yvCryptedIODevice() = default;

bool yvCryptedIODevice::isSequential() const
{
    return true;
}

void yvCryptedIODevice::close()
{
    if (m_device) {
        finish();
        m_device->close();
    }
    setOpenMode(NotOpen);
}

bool yvCryptedIODevice::atEnd() const
{
    // Plaintext is complete once the underlying device is exhausted (the last block is decrypted
    // by the read that reached its end).
    return QIODevice::atEnd() && m_buffer.isEmpty() && (!m_device || m_device->atEnd());
}

qint64 yvCryptedIODevice::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + m_buffer.size();
}

bool yvCryptedIODevice::waitForReadyRead(int msecs)
{
    return m_device && m_device->waitForReadyRead(msecs);
}

void yvCryptedIODevice::finish() {}

bool yvCryptedIODevice::setDevice(QIODevice *device)
{
    if (m_device && m_device->isOpen())
        return false;
    m_device = device;
    return true;
}

void yvCryptedIODevice::fitKeyAndIv(int keyLength, int ivLength)
{
    m_key = fitted(m_key, keyLength);
    m_iv = fitted(m_iv, ivLength);
}
