#ifndef YVAESCRYPTEDIODEVICE_H
#define YVAESCRYPTEDIODEVICE_H

#include "web/yvopensslcryptediodevice.h"

// AES-128 in CBC mode: 16-byte key, 16-byte IV.
class yvAESCryptedIODevice : public yvOpenSSLCryptedIODevice
{
    Q_OBJECT
public:
    yvAESCryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device,
                         QObject *parent = nullptr);
};

#endif
