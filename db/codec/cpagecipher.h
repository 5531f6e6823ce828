#ifndef CPAGECIPHER_H
#define CPAGECIPHER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <openssl/types.h>

// The page transform of encrypted databases: AES-128-CBC over a page under a key and an IV that
// both depend on the database key and the page number. One object per open file; the contexts are
// reused for every page, so the page path allocates nothing. Not for use by two threads at once.
class CPageCipher
{
public:
    enum { KeySize = 16, BlockSize = 16 };
    // Pages whose key and IV can be kept: 2 GiB of 4 KB pages, in 16 MiB of address space.
    enum { CachedPages = 1 << 19 };

    CPageCipher();
    ~CPageCipher();
    CPageCipher(const CPageCipher &) = delete;
    CPageCipher &operator=(const CPageCipher &) = delete;

    bool isValid() const;

    // The 16-byte database key of the caller's key bytes (only the first 32 take part).
    // False when OpenSSL lacks MD5 or RC4.
    static bool deriveCodecKey(const void *key, int length, unsigned char out[KeySize]);

    // From now on the key and IV of each of the first CachedPages pages under dbKey are kept once
    // computed, so a page read again skips both digests; other keys are derived every time. Null
    // keeps none. The table is allocated on the first call; its memory is committed only for the
    // pages that are used.
    void cachePageKeysOf(const unsigned char *dbKey);

    // Page key and IV of page pgno (counted from 1) under the database key dbKey.
    bool pageKeyAndIv(const unsigned char *dbKey, uint32_t pgno, unsigned char key[KeySize],
                      unsigned char iv[BlockSize]);

    // CBC over the first n bytes (a multiple of 16) of page pgno; out may be in.
    bool transformPage(const unsigned char *dbKey, uint32_t pgno, const unsigned char *in, unsigned char *out,
                       int n, bool encrypt);

    // Decrypts in place n bytes of page pgno that follow the ciphertext block prev: CBC lets any
    // stretch of a page be read without the blocks before it.
    bool decryptAfter(const unsigned char *dbKey, uint32_t pgno, const unsigned char *prev,
                      unsigned char *data, int n);

private:
    struct PageSecrets {
        unsigned char key[KeySize];
        unsigned char iv[BlockSize];
    };

    bool derivePageKeyAndIv(const unsigned char *dbKey, uint32_t pgno, unsigned char key[KeySize],
                            unsigned char iv[BlockSize]);
    PageSecrets *cacheSlot(const unsigned char *dbKey, uint32_t pgno) const;
    bool allocateCache();
    // Wipes every kept page key and IV and the database key they belong to.
    void forgetPageKeys();
    bool md5(const unsigned char *data, size_t n, unsigned char out[KeySize]);
    bool cbc(const unsigned char *key, const unsigned char *iv, const unsigned char *in, unsigned char *out,
             int n, bool encrypt);

    EVP_CIPHER_CTX *m_encrypt;
    EVP_CIPHER_CTX *m_decrypt;
    EVP_MD_CTX *m_md;
    EVP_MD_CTX *m_mdStart; // an initialised MD5 state, copied for each digest
    bool m_valid;
    std::unique_ptr<PageSecrets[]> m_cache;
    std::unique_ptr<uint64_t[]> m_cached; // one bit per page of m_cache
    unsigned char m_cacheKey[KeySize];
    bool m_cacheKeyed;
};

#endif
