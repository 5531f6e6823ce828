#ifndef CCRYPTOPRIMITIVES_H
#define CCRYPTOPRIMITIVES_H

#include <openssl/evp.h>

// The OpenSSL algorithms the page codec uses, fetched once for the whole process. RC4 lives in
// OpenSSL 3's legacy provider, which is loaded here together with the default one.
class CCryptoPrimitives
{
public:
    // Null when OpenSSL cannot supply the algorithm; the reason is logged once.
    static EVP_MD *md5();
    static EVP_CIPHER *aes128Cbc();
    static EVP_CIPHER *aes128Ctr();
    static EVP_CIPHER *rc4();

private:
    CCryptoPrimitives();
    static const CCryptoPrimitives &instance();

    EVP_MD *m_md5;
    EVP_CIPHER *m_aesCbc;
    EVP_CIPHER *m_aesCtr;
    EVP_CIPHER *m_rc4;
};

#endif
