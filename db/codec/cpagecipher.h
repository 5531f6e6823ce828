#ifndef CPAGECIPHER_H
#define CPAGECIPHER_H

#include "db/codec/caescbcdecryptor.h"
#include "db/codec/cpagekeycache.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <openssl/types.h>

// The page transform of encrypted databases: AES-128-CBC over a page under a key and an IV that
// both depend on the database key and the page number. One object per open file; the contexts are
// reused for every page, so the page path allocates nothing. Not for use by two threads at once.
// Pages are decrypted with the processor's AES instructions where it has them (CAesCbcDecryptor),
// else through OpenSSL, which also does all encryption (CBC encryption is serial).
class CPageCipher
{
public:
    enum { KeySize = 16, BlockSize = 16 };
    enum Decryption { FastestDecryption, OpenSslDecryption };

    explicit CPageCipher(Decryption decryption = FastestDecryption);
    ~CPageCipher();
    CPageCipher(const CPageCipher &) = delete;
    CPageCipher &operator=(const CPageCipher &) = delete;

    bool isValid() const;
    bool decryptsWithProcessorAes() const;

    // The 16-byte database key of the caller's key bytes (only the first 32 take part).
    // False when OpenSSL lacks MD5 or RC4.
    static bool deriveCodecKey(const void *key, int length, unsigned char out[KeySize]);

    // From now on the key and IV of each page under dbKey are kept once computed, in the table
    // every open file with that key shares (CPageKeyCache), so a page read again, by this file or
    // any other, skips both digests; other keys are derived every time. Null keeps none.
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
    bool derivePageKeyAndIv(const unsigned char *dbKey, uint32_t pgno, unsigned char key[KeySize],
                            unsigned char iv[BlockSize]);
    bool cachedFor(const unsigned char *dbKey) const;
    const CPageKeyCache::PageSecrets *kept(const unsigned char *dbKey, uint32_t pgno) const;
    // CBC over page pgno with its key, chained from its IV or, when given, from the block chain.
    bool pageCbc(const unsigned char *dbKey, uint32_t pgno, const unsigned char *chain,
                 const unsigned char *in, unsigned char *out, int n, bool encrypt);
    bool md5(const unsigned char *data, size_t n, unsigned char out[KeySize]);
    bool cbc(const unsigned char *key, const unsigned char *iv, const unsigned char *in, unsigned char *out,
             int n, bool encrypt);

    EVP_CIPHER_CTX *m_encrypt;
    EVP_CIPHER_CTX *m_decrypt;
    EVP_MD_CTX *m_md;
    EVP_MD_CTX *m_mdStart; // an initialised MD5 state, copied for each digest
    bool m_valid;
    bool m_processorAes;
    CAesCbcDecryptor m_decryptor;
    std::shared_ptr<CPageKeyCache> m_cache;
};

#endif
