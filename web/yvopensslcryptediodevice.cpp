/*
 * Encrypts on the way to the underlying device and decrypts on the way back, one direction per
 * open(). Written bytes gather in m_buffer and leave as whole cipher blocks until finish() adds
 * the padded last one; reads fetch one cipher block at a time and keep surplus plaintext in
 * m_buffer. Both directions share that buffer and the context, so open() resets them. A subclass
 * must have set the cipher and fitted key and IV before open().
 */
#include "web/yvopensslcryptediodevice.h"

#include <cstring>

namespace
{
const int kScratch = EVP_MAX_BLOCK_LENGTH;

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}
} // namespace

yvOpenSSLCryptedIODevice::yvOpenSSLCryptedIODevice(const QByteArray &key, const QByteArray &iv,
                                                   QIODevice *device, QObject *parent)
    : yvCryptedIODevice(key, iv, device, parent), m_ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free)
{
}

// Closing also closes the underlying device, so that device must still exist at this point.
yvOpenSSLCryptedIODevice::~yvOpenSSLCryptedIODevice()
{
    // Here, not in the base: finish() must still dispatch to this class.
    close();
}

bool yvOpenSSLCryptedIODevice::open(OpenMode mode)
{
    // One context works in one direction only, and appending would need the chaining state of the
    // last block already written.
    if ((mode & ReadWrite) == ReadWrite || (mode & Append) || !m_device || !m_ctx)
        return false;
    if (!m_device->isOpen()) {
        if (!m_device->open(mode))
            return false;
    } else if (m_device->openMode() != mode) {
        return false;
    }
    const auto *key = reinterpret_cast<const unsigned char *>(m_key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(m_iv.constData());
    const int ok = (mode & ReadOnly) ? EVP_DecryptInit_ex(m_ctx.get(), m_cipher, nullptr, key, iv)
                                     : EVP_EncryptInit_ex(m_ctx.get(), m_cipher, nullptr, key, iv);
    if (ok != 1)
        return false;
    m_blockSize = EVP_CIPHER_CTX_block_size(m_ctx.get());
    m_buffer.clear();
    // Writing starts with the final step due, so even empty plaintext yields one padding block.
    // Reading starts without it, so an empty source reads as empty instead of failing the padding
    // check.
    m_pendingFinal = !(mode & ReadOnly);
    return QIODevice::open(mode);
}

qint64 yvOpenSSLCryptedIODevice::writeData(const char *data, qint64 size)
{
    if (!(openMode() & WriteOnly) || !m_pendingFinal)
        return 0;
    m_buffer.append(data, int(size));
    // Encrypt block by block, always keeping at least one byte back for the padded final block.
    int done = 0;
    unsigned char out[2 * kScratch];
    // With 16-byte blocks, 40 buffered bytes send two blocks and keep 8; exactly 32 send one block
    // and keep 16.
    while (m_buffer.size() - done > m_blockSize) {
        int produced = 0;
        if (EVP_EncryptUpdate(m_ctx.get(), out, &produced, bytes(m_buffer) + done, m_blockSize) != 1) {
            // Blocks already encrypted must leave the buffer, or the next call would encrypt them
            // again.
            m_buffer.remove(0, done);
            return 0;
        }
        done += m_blockSize;
        m_device->write(reinterpret_cast<const char *>(out), produced);
    }
    m_buffer.remove(0, done);
    return size;
}

void yvOpenSSLCryptedIODevice::finish()
{
    if (!(openMode() & WriteOnly) || !m_pendingFinal)
        return;
    unsigned char out[2 * kScratch];
    int produced = 0;
    if (!m_buffer.isEmpty()) {
        if (EVP_EncryptUpdate(m_ctx.get(), out, &produced, bytes(m_buffer), m_buffer.size()) != 1)
            return;
        m_buffer.clear();
        if (produced > 0)
            m_device->write(reinterpret_cast<const char *>(out), produced);
    }
    // Cleared before the final step, so the close() that follows an explicit finish() adds no
    // second padding block.
    m_pendingFinal = false;
    if (EVP_EncryptFinal_ex(m_ctx.get(), out, &produced) == 1 && produced > 0)
        m_device->write(reinterpret_cast<const char *>(out), produced);
}

qint64 yvOpenSSLCryptedIODevice::handOut(char *data, qint64 room)
{
    const int count = int(qMin<qint64>(room, m_buffer.size()));
    std::memcpy(data, m_buffer.constData(), size_t(count));
    m_buffer.remove(0, count);
    return count;
}

bool yvOpenSSLCryptedIODevice::finishDecryption()
{
    unsigned char out[2 * kScratch];
    int produced = 0;
    // The final step may run once per stream; clearing the flag first keeps a later read at the
    // end from repeating it.
    m_pendingFinal = false;
    if (EVP_DecryptFinal_ex(m_ctx.get(), out, &produced) != 1)
        return false;
    m_buffer.append(reinterpret_cast<const char *>(out), produced);
    return true;
}

qint64 yvOpenSSLCryptedIODevice::readData(char *data, qint64 maxSize)
{
    if (!(openMode() & ReadOnly))
        return 0;
    qint64 n = handOut(data, maxSize);
    // Bytes still in the buffer mean the caller's room is used up, so new ciphertext is fetched
    // only when it is empty.
    while (n < maxSize && m_buffer.isEmpty()) {
        if (m_device->atEnd()) {
            // A device that learns of its end only after a read still gets its padding checked.
            if (m_pendingFinal && !finishDecryption())
                return -1;
            n += handOut(data + n, maxSize - n);
            break;
        }
        unsigned char in[kScratch];
        unsigned char out[2 * kScratch];
        const qint64 got = m_device->read(reinterpret_cast<char *>(in), m_blockSize);
        if (got == 0)
            break; // nothing there yet: hand back what we have instead of spinning
        int produced = 0;
        // OpenSSL holds back the latest full block in case it carries the padding: the first 16
        // bytes of an AES stream produce nothing, and the loop goes on.
        if (got < 0 || EVP_DecryptUpdate(m_ctx.get(), out, &produced, in, int(got)) != 1)
            return -1;
        m_pendingFinal = true;
        m_buffer.append(reinterpret_cast<const char *>(out), produced);
        n += handOut(data + n, maxSize - n);
        if (m_device->atEnd()) {
            if (!finishDecryption())
                return -1;
            n += handOut(data + n, maxSize - n);
        }
    }
    return n;
}
