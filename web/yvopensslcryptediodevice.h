#ifndef YVOPENSSLCRYPTEDIODEVICE_H
#define YVOPENSSLCRYPTEDIODEVICE_H

#include "web/yvcryptediodevice.h"

#include <openssl/evp.h>

#include <memory>

// The encrypted device over OpenSSL's EVP interface: CBC with PKCS#7 padding, no header, no stored
// IV. The concrete classes choose the cipher and the key and IV lengths.
class yvOpenSSLCryptedIODevice : public yvCryptedIODevice
{
    Q_OBJECT
public:
    yvOpenSSLCryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device, QObject *parent);
    ~yvOpenSSLCryptedIODevice() override;

    bool open(OpenMode mode) override;
    void finish() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

    const EVP_CIPHER *m_cipher = nullptr;
    std::shared_ptr<EVP_CIPHER_CTX> m_ctx;

private:
    qint64 handOut(char *data, qint64 room);
    bool finishDecryption();

    // The context holds data whose final step (padding written or checked) has not run yet.
    bool m_pendingFinal = false;
};

#endif
