#include "web/yvbfcryptediodevice.h"

#include <QtGlobal>

#include <openssl/provider.h>

#include <mutex>

namespace
{
// OpenSSL 3 keeps Blowfish in its legacy provider; loading it replaces the implicit default
// provider, so that one is loaded explicitly as well.
void loadLegacyProvider()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!OSSL_PROVIDER_load(nullptr, "legacy") || !OSSL_PROVIDER_load(nullptr, "default"))
            qWarning(
                "yvBFCryptedIODevice: OpenSSL's legacy provider can't be loaded - Blowfish is unavailable");
    });
}
} // namespace

yvBFCryptedIODevice::yvBFCryptedIODevice(const QByteArray &key, const QByteArray &iv, QIODevice *device,
                                         QObject *parent)
    : yvOpenSSLCryptedIODevice(key, iv, device, parent)
{
    loadLegacyProvider();
    m_cipher = EVP_bf_cbc();
    fitKeyAndIv(16, 8);
}
