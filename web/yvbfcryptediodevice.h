#ifndef YVBFCRYPTEDIODEVICE_H
#define YVBFCRYPTEDIODEVICE_H

#include "web/yvopensslcryptediodevice.h"

// Blowfish in CBC mode: 16-byte key, 8-byte IV.
class yvBFCryptedIODevice : public yvOpenSSLCryptedIODevice
{
    Q_OBJECT
public:
    yvBFCryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device,
                        QObject *parent = nullptr);
};

#endif
