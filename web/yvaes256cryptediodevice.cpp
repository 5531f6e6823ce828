/*
 * Sets the cipher for the base's open(); a 20-byte key gains 12 zero bytes.
 */
#include "web/yvaes256cryptediodevice.h"

yvAES256CryptedIODevice::yvAES256CryptedIODevice(const QByteArray &key, const QByteArray &iv,
                                                 QIODevice *device, QObject *parent)
    : yvOpenSSLCryptedIODevice(key, iv, device, parent)
{
    m_cipher = EVP_aes_256_cbc();
    fitKeyAndIv(32, 16);
}
