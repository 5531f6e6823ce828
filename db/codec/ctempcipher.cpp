/*
 * Encrypts and decrypts byte ranges by combining them with a key stream that depends only on the
 * file offset, under a key and nonce drawn at random for each object. The constructor sets the key
 * once; each apply() only repositions the counter.
 */
#include "db/codec/ctempcipher.h"

#include "db/codec/ccryptoprimitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

CTempCipher::CTempCipher() : m_ctx(EVP_CIPHER_CTX_new()), m_valid(false)
{
    unsigned char key[16];
    m_valid = m_ctx && CCryptoPrimitives::aes128Ctr() && RAND_bytes(key, sizeof(key)) == 1 &&
              RAND_bytes(m_nonce, sizeof(m_nonce)) == 1 &&
              EVP_EncryptInit_ex2(m_ctx, CCryptoPrimitives::aes128Ctr(), key, nullptr, nullptr);
    // From here the key lives only in the context, which OpenSSL wipes when it frees it.
    OPENSSL_cleanse(key, sizeof(key));
}

CTempCipher::~CTempCipher()
{
    EVP_CIPHER_CTX_free(m_ctx);
}

bool CTempCipher::apply(int64_t offset, const unsigned char *in, unsigned char *out, int n)
{
    if (!m_valid)
        return false;
    unsigned char counter[16];
    const uint64_t block = static_cast<uint64_t>(offset) / 16;
    // Bytes 0 to 7 hold the nonce, bytes 8 to 15 the block number, big-endian as CTR mode counts.
    for (int i = 0; i < 8; ++i) {
        counter[i] = m_nonce[i];
        counter[15 - i] = static_cast<unsigned char>(block >> (8 * i));
    }
    int length = 0;
    if (!EVP_EncryptInit_ex2(m_ctx, nullptr, nullptr, counter, nullptr))
        return false;
    // Offset 35 gives block 2 and skip 3: three key stream bytes are used up first.
    const int skip = static_cast<int>(offset % 16);
    unsigned char discard[16] = {};
    if (skip && !EVP_EncryptUpdate(m_ctx, discard, &length, discard, skip))
        return false;
    return EVP_EncryptUpdate(m_ctx, out, &length, in, n) && length == n;
}
