#ifndef CAESCBCDECRYPTOR_H
#define CAESCBCDECRYPTOR_H

#include <cstddef>

// AES-128-CBC decryption with the processor's AES instructions, two blocks per instruction in
// 256-bit registers and many blocks in flight (CBC decryption does not chain). Only for
// processors that have them (isSupported()); elsewhere, and for encryption, the page cipher uses
// OpenSSL. The round keys stay in the object until the next key or its end, when they are wiped.
class CAesCbcDecryptor
{
public:
    enum { KeySize = 16, BlockSize = 16, Rounds = 10 };

    CAesCbcDecryptor();
    ~CAesCbcDecryptor();
    CAesCbcDecryptor(const CAesCbcDecryptor &) = delete;
    CAesCbcDecryptor &operator=(const CAesCbcDecryptor &) = delete;

    // Whether this processor and its operating system offer AES, AVX2 and VAES.
    static bool isSupported();

    // The decryption round keys of key. Only where isSupported().
    void setKey(const unsigned char key[KeySize]);
    // Decrypts n bytes (a multiple of 16) chained from iv; out is in or a buffer apart from it.
    void decrypt(const unsigned char iv[BlockSize], const unsigned char *in, unsigned char *out,
                 size_t n) const;

private:
    alignas(16) unsigned char m_rounds[Rounds + 1][BlockSize];
};

#endif
