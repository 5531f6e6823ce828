/*
 * Fetches the digest and ciphers from OpenSSL once and hands out the same shared pointers on each
 * call. The first accessor to run builds the single instance, whose constructor loads the
 * providers before it fetches; later accessors only read its members.
 */
#include "db/codec/ccryptoprimitives.h"

#include <QDebug>
#include <openssl/provider.h>

CCryptoPrimitives::CCryptoPrimitives()
{
    // Loading any provider explicitly disables the implicit default one, so both are named.
    if (!OSSL_PROVIDER_load(nullptr, "legacy"))
        qWarning("CCryptoPrimitives: OpenSSL legacy provider not available - RC4 is missing, keyed "
                 "databases cannot be opened");
    if (!OSSL_PROVIDER_load(nullptr, "default"))
        qWarning("CCryptoPrimitives: OpenSSL default provider not available");
    // A failed fetch leaves a null member, which its accessor passes on, so callers must test the
    // pointer.
    m_md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    m_aesCbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    m_aesCtr = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
    m_rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (!m_md5 || !m_aesCbc || !m_aesCtr || !m_rc4)
        qWarning("CCryptoPrimitives: OpenSSL lacks MD5, AES-128 or RC4");
}

const CCryptoPrimitives &CCryptoPrimitives::instance()
{
    // C++ initialises a local static once even when several threads arrive together.
    static const CCryptoPrimitives primitives;
    return primitives;
}

EVP_MD *CCryptoPrimitives::md5()
{
    return instance().m_md5;
}

EVP_CIPHER *CCryptoPrimitives::aes128Cbc()
{
    return instance().m_aesCbc;
}

EVP_CIPHER *CCryptoPrimitives::aes128Ctr()
{
    return instance().m_aesCtr;
}

EVP_CIPHER *CCryptoPrimitives::rc4()
{
    return instance().m_rc4;
}
