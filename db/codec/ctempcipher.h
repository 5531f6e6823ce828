#ifndef CTEMPCIPHER_H
#define CTEMPCIPHER_H

#include <cstdint>
#include <openssl/types.h>

// Keeps the temporary files of a connection (temp tables, sorter runs, statement journals) unreadable
// on disk: AES-128-CTR under a random key that lives only as long as the file, so any byte range
// can be read or written on its own.
class CTempCipher
{
public:
    CTempCipher();
    ~CTempCipher();
    CTempCipher(const CTempCipher &) = delete;
    CTempCipher &operator=(const CTempCipher &) = delete;

    bool isValid() const { return m_valid; }

    // Applies the key stream of file offset offset to n bytes; out may be in.
    bool apply(int64_t offset, const unsigned char *in, unsigned char *out, int n);

private:
    EVP_CIPHER_CTX *m_ctx;
    unsigned char m_nonce[8];
    bool m_valid;
};

#endif
