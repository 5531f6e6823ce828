#ifndef YVAES256CRYPTEDIODEVICE_H
#define YVAES256CRYPTEDIODEVICE_H

#include "web/yvopensslcryptediodevice.h"

// AES-256 in CBC mode: 32-byte key, 16-byte IV.
class yvAES256CryptedIODevice : public yvOpenSSLCryptedIODevice
{
    Q_OBJECT
public:
    yvAES256CryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device,
                            QObject *parent = nullptr);
};

#endif
