/*
 * Sets the cipher for the base's open(); key bytes past the sixteenth are ignored.
 */
#include "web/yvaescryptediodevice.h"

yvAESCryptedIODevice::yvAESCryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device,
                                           QObject *parent)
    : yvOpenSSLCryptedIODevice(key, iv, device, parent)
{
    m_cipher = EVP_aes_128_cbc();
    fitKeyAndIv(16, 16);
}
