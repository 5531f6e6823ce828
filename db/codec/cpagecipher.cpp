/*
 * Encrypts and decrypts database pages with AES-128-CBC, deriving a key and an IV for each page
 * from the database key and the page number. A page request passes through pageCbc, which takes
 * key and IV from the shared cache when they are there, otherwise derives them with two MD5
 * digests, and hands them to cbc. There the work goes either to the processor's AES or to an
 * OpenSSL context prepared in the constructor. Those contexts are changed by each call, so calls
 * on one object must not overlap. Deriving the database key itself stands apart and uses contexts
 * of its own.
 */
#include "db/codec/cpagecipher.h"

#include "db/codec/ccryptoprimitives.h"
#include "db/codec/cpagekeycache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace
{
// The 32-byte password padding string of the PDF standard.
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
const int kDigestRounds = 50;
const int kRc4Rounds = 20;

// Writes the low byte first whatever the host's byte order, so derived keys are the same on every
// machine: 0x01020304 becomes 04 03 02 01.
void putLe32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// One step of the multiplicative congruential generator (multiplier 40692, modulus 2147483399)
// in Schrage's form, which needs no 64-bit product.
int32_t nextSeed(int32_t z)
{
    // 52774 and 3791 are quotient and remainder of 2147483399 / 40692, so for a non-negative z
    // neither product leaves 32 bits. For z = 52774 the difference is -3791, and adding the
    // modulus gives 2147479608.
    z = 40692 * (z % 52774) - 3791 * (z / 52774);
    return z < 0 ? z + 2147483399 : z;
}

// digest = MD5(data), then MD5 of the digest kDigestRounds more times.
bool iteratedMd5(EVP_MD_CTX *ctx, const unsigned char *data, size_t n, unsigned char out[16])
{
    const EVP_MD *md = CCryptoPrimitives::md5();
    if (!md)
        return false;
    if (!EVP_Digest(data, n, out, nullptr, md, nullptr))
        return false;
    for (int i = 0; i < kDigestRounds; ++i) {
        // The context is started again each round because finalising ends a digest. Writing the
        // result over its own input works, as the update has already consumed it.
        if (!EVP_DigestInit_ex2(ctx, md, nullptr) || !EVP_DigestUpdate(ctx, out, 16) ||
            !EVP_DigestFinal_ex(ctx, out, nullptr))
            return false;
    }
    return true;
}

bool rc4InPlace(EVP_CIPHER_CTX *ctx, const unsigned char key[16], unsigned char *data, int n)
{
    const EVP_CIPHER *rc4 = CCryptoPrimitives::rc4();
    int outLength = 0;
    // Setting the key restarts the key stream, so each call is independent of the one before on
    // the same context.
    return rc4 && EVP_EncryptInit_ex2(ctx, rc4, key, nullptr, nullptr) &&
           EVP_EncryptUpdate(ctx, data, &outLength, data, n) && outLength == n;
}

bool deriveWith(EVP_MD_CTX *md, EVP_CIPHER_CTX *rc4, const void *key, int length, unsigned char out[16])
{
    unsigned char pads[64]; // userPad followed by ownerKey
    // A 5-byte key is followed by the first 27 padding bytes; a key of 32 bytes or more leaves no
    // room for padding. With a length of zero or less, key is not read and may be null.
    const int used = std::min(std::max(length, 0), 32);
    if (used > 0)
        std::memcpy(pads, key, used);
    std::memcpy(pads + used, kPadding, 32 - used);

    unsigned char digest[16];
    // This digest covers only the constant padding, so it is the same for every caller's key; the
    // key enters through pads.
    bool ok = iteratedMd5(md, kPadding, sizeof(kPadding), digest);
    std::memcpy(pads + 32, pads, 32);
    // Round 0 uses the digest unchanged, and each later round XORs its number into all 16 bytes.
    // Only the second half of pads is encrypted; the first stays as the padded key for the final
    // digest.
    for (int i = 0; ok && i < kRc4Rounds; ++i) {
        unsigned char roundKey[16];
        for (int j = 0; j < 16; ++j)
            roundKey[j] = static_cast<unsigned char>(digest[j] ^ i);
        ok = rc4InPlace(rc4, roundKey, pads + 32, 32);
    }
    ok = ok && iteratedMd5(md, pads, sizeof(pads), out);
    OPENSSL_cleanse(pads, sizeof(pads)); // the caller's key bytes
    return ok;
}

// Padding off in the cipher's own state: a context flagged for no padding (set_padding) has the
// setting sent to the cipher again on every key change, which is a good part of keying a page.
bool withoutPadding(EVP_CIPHER_CTX *ctx)
{
    unsigned int padding = 0;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_PADDING, &padding),
                                 OSSL_PARAM_construct_end()};
    return EVP_CIPHER_CTX_set_params(ctx, params);
}
} // namespace

// The cipher is bound to each context once; per page only the key and IV change, which keeps
// OpenSSL from rebuilding its provider context for every page. Copying a started MD5 state is
// cheaper than starting one.
CPageCipher::CPageCipher(Decryption decryption)
    : m_encrypt(EVP_CIPHER_CTX_new()), m_decrypt(EVP_CIPHER_CTX_new()), m_md(EVP_MD_CTX_new()),
      m_mdStart(EVP_MD_CTX_new()), m_valid(false),
      m_processorAes(decryption == FastestDecryption && CAesCbcDecryptor::isSupported())
{
    const EVP_CIPHER *aes = CCryptoPrimitives::aes128Cbc();
    // The null checks come first, so a failed allocation or fetch stops the chain before a context
    // is used. The object then exists but cbc refuses all work.
    m_valid = m_encrypt && m_decrypt && m_md && m_mdStart && aes && CCryptoPrimitives::md5() &&
              EVP_DigestInit_ex2(m_mdStart, CCryptoPrimitives::md5(), nullptr) &&
              EVP_CipherInit_ex2(m_encrypt, aes, nullptr, nullptr, 1, nullptr) &&
              EVP_CipherInit_ex2(m_decrypt, aes, nullptr, nullptr, 0, nullptr) && withoutPadding(m_encrypt) &&
              withoutPadding(m_decrypt);
}

CPageCipher::~CPageCipher()
{
    EVP_CIPHER_CTX_free(m_encrypt);
    EVP_CIPHER_CTX_free(m_decrypt);
    EVP_MD_CTX_free(m_md);
    EVP_MD_CTX_free(m_mdStart);
}

bool CPageCipher::isValid() const
{
    return m_valid;
}

bool CPageCipher::decryptsWithProcessorAes() const
{
    return m_processorAes;
}

bool CPageCipher::deriveCodecKey(const void *key, int length, unsigned char out[KeySize])
{
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    EVP_CIPHER_CTX *rc4 = EVP_CIPHER_CTX_new();
    const bool ok = md && rc4 && deriveWith(md, rc4, key, length, out);
    // Both free functions accept null, so a failed allocation needs no path of its own.
    EVP_MD_CTX_free(md);
    EVP_CIPHER_CTX_free(rc4);
    return ok;
}

bool CPageCipher::md5(const unsigned char *data, size_t n, unsigned char out[KeySize])
{
    return EVP_MD_CTX_copy_ex(m_md, m_mdStart) && EVP_DigestUpdate(m_md, data, n) &&
           EVP_DigestFinal_ex(m_md, out, nullptr);
}

void CPageCipher::cachePageKeysOf(const unsigned char *dbKey)
{
    if (dbKey && cachedFor(dbKey))
        return;
    // Replacing the pointer drops this object's share of the former table. If no table can be made
    // the pointer is null, and keys are simply derived each time.
    m_cache = dbKey ? CPageKeyCache::forKey(dbKey) : nullptr;
}

bool CPageCipher::cachedFor(const unsigned char *dbKey) const
{
    // Checked on every lookup and store, because callers may pass a different database key from
    // one call to the next; entries of two keys must not mix.
    return m_cache && m_cache->isFor(dbKey);
}

const CPageKeyCache::PageSecrets *CPageCipher::kept(const unsigned char *dbKey, uint32_t pgno) const
{
    // The result points into the table, so it is valid only while m_cache holds that table.
    return cachedFor(dbKey) ? m_cache->find(pgno) : nullptr;
}

bool CPageCipher::pageKeyAndIv(const unsigned char *dbKey, uint32_t pgno, unsigned char key[KeySize],
                               unsigned char iv[BlockSize])
{
    if (const CPageKeyCache::PageSecrets *secrets = kept(dbKey, pgno)) {
        std::memcpy(key, secrets->key, KeySize);
        std::memcpy(iv, secrets->iv, BlockSize);
        return true;
    }
    if (!derivePageKeyAndIv(dbKey, pgno, key, iv))
        return false;
    // Storing does nothing if another thread has claimed the entry or the page lies beyond the
    // table; the values just derived are used either way.
    if (cachedFor(dbKey))
        m_cache->put(pgno, key, iv);
    return true;
}

bool CPageCipher::derivePageKeyAndIv(const unsigned char *dbKey, uint32_t pgno, unsigned char key[KeySize],
                                     unsigned char iv[BlockSize])
{
    // Layout: 16 bytes of database key, the page number (01 00 00 00 for page 1), then a fixed
    // 4-byte tag. Changing any of it makes existing files unreadable.
    unsigned char material[24];
    std::memcpy(material, dbKey, KeySize);
    putLe32(material + 16, pgno);
    std::memcpy(material + 20, "kWoP", 4);
    const bool keyed = md5(material, sizeof(material), key);
    OPENSSL_cleanse(material, sizeof(material));
    if (!keyed)
        return false;

    unsigned char seeds[16];
    // The IV follows from the page number alone. Page 1 starts from 2, so the first two seeds are
    // 81384 and 1164194329, the former stored as E8 3D 01 00.
    int32_t z = static_cast<int32_t>(pgno + 1);
    for (int i = 0; i < 4; ++i) {
        z = nextSeed(z);
        putLe32(seeds + 4 * i, static_cast<uint32_t>(z));
    }
    return md5(seeds, sizeof(seeds), iv);
}

bool CPageCipher::cbc(const unsigned char *key, const unsigned char *iv, const unsigned char *in,
                      unsigned char *out, int n, bool encrypt)
{
    // A length that is no whole number of blocks goes to OpenSSL, which refuses it.
    if (m_valid && m_processorAes && !encrypt && n >= 0 && n % BlockSize == 0) {
        m_decryptor.setKey(key);
        m_decryptor.decrypt(iv, in, out, static_cast<size_t>(n));
        return true;
    }
    EVP_CIPHER_CTX *ctx = encrypt ? m_encrypt : m_decrypt;
    int outLength = 0;
    // The null cipher keeps the one bound in the constructor. With padding off, whole blocks come
    // out at once and no final call is needed; a length of 20 would yield only 16 bytes and so
    // fail.
    return m_valid && EVP_CipherInit_ex2(ctx, nullptr, key, iv, encrypt ? 1 : 0, nullptr) &&
           EVP_CipherUpdate(ctx, out, &outLength, in, n) && outLength == n;
}

// A kept key and IV are used where they are kept; derived ones live on the stack only for the call.
bool CPageCipher::pageCbc(const unsigned char *dbKey, uint32_t pgno, const unsigned char *chain,
                          const unsigned char *in, unsigned char *out, int n, bool encrypt)
{
    if (const CPageKeyCache::PageSecrets *secrets = kept(dbKey, pgno))
        return cbc(secrets->key, chain ? chain : secrets->iv, in, out, n, encrypt);
    unsigned char key[KeySize], iv[BlockSize];
    const bool ok = pageKeyAndIv(dbKey, pgno, key, iv) && cbc(key, chain ? chain : iv, in, out, n, encrypt);
    OPENSSL_cleanse(key, sizeof(key));
    return ok;
}

bool CPageCipher::transformPage(const unsigned char *dbKey, uint32_t pgno, const unsigned char *in,
                                unsigned char *out, int n, bool encrypt)
{
    return pageCbc(dbKey, pgno, nullptr, in, out, n, encrypt);
}

bool CPageCipher::decryptAfter(const unsigned char *dbKey, uint32_t pgno, const unsigned char *prev,
                               unsigned char *data, int n)
{
    // For bytes 32 to 47 of a page, prev is bytes 16 to 31 as stored on disk. A caller decrypting
    // in place must keep that ciphertext before overwriting it.
    return pageCbc(dbKey, pgno, prev, data, data, n, false);
}
