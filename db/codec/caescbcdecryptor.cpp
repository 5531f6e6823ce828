#include "db/codec/caescbcdecryptor.h"

#include <cpuid.h>
#include <cstdint>
#include <immintrin.h>
#include <openssl/crypto.h>

// Only the functions that use the instructions are built for them; the rest of the program stays
// generic, and they run only after isSupported() has said yes.
#define PROCESSOR_AES __attribute__((target("aes,avx2,vaes")))

namespace
{
// Pairs of blocks decrypted together: each round of a pair takes a few cycles to come out, and
// eight of them in flight keep the processor's AES units busy meanwhile.
const size_t kPairs = 8;
const size_t kChunkBytes = 2 * kPairs * CAesCbcDecryptor::BlockSize;

bool osSavesYmmState()
{
    uint32_t low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6; // XMM and YMM state
}

bool detect()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_AES) || !(c & bit_AVX) || !(c & bit_OSXSAVE) ||
        !osSavesYmmState())
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) && (c & bit_VAES);
}

// The next AES-128 round key: each word is the word before it in the key before, XORed with
// every word to its left; the first also takes the rotated, substituted last word of the key
// before with the round constant, which is dword 3 of aeskeygenassist's result.
template <int RoundConstant> PROCESSOR_AES inline __m128i nextRoundKey(__m128i key)
{
    const __m128i assist = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, RoundConstant), 0xff);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 8));
    return _mm_xor_si128(key, assist);
}

// The round keys of the equivalent inverse cipher: the encryption keys in reverse order, those
// between the first and the last through InvMixColumns. Built in place, so no copy needs wiping.
PROCESSOR_AES void expandDecryptionKeys(const unsigned char *key, __m128i *rounds)
{
    const int last = CAesCbcDecryptor::Rounds;
    rounds[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(key));
    rounds[1] = nextRoundKey<0x01>(rounds[0]);
    rounds[2] = nextRoundKey<0x02>(rounds[1]);
    rounds[3] = nextRoundKey<0x04>(rounds[2]);
    rounds[4] = nextRoundKey<0x08>(rounds[3]);
    rounds[5] = nextRoundKey<0x10>(rounds[4]);
    rounds[6] = nextRoundKey<0x20>(rounds[5]);
    rounds[7] = nextRoundKey<0x40>(rounds[6]);
    rounds[8] = nextRoundKey<0x80>(rounds[7]);
    rounds[9] = nextRoundKey<0x1b>(rounds[8]);
    rounds[10] = nextRoundKey<0x36>(rounds[9]);
    for (int i = 1; i < last - i; ++i) {
        const __m128i low = rounds[i];
        rounds[i] = _mm_aesimc_si128(rounds[last - i]);
        rounds[last - i] = _mm_aesimc_si128(low);
    }
    rounds[last / 2] = _mm_aesimc_si128(rounds[last / 2]);
    const __m128i first = rounds[0];
    rounds[0] = rounds[last];
    rounds[last] = first;
}

PROCESSOR_AES inline __m256i bothHalves(const __m128i *roundKey)
{
    return _mm256_broadcastsi128_si256(_mm_load_si128(roundKey));
}

PROCESSOR_AES inline __m256i load256(const unsigned char *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

PROCESSOR_AES inline __m128i load128(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// kChunkBytes from in to out; chain holds the ciphertext block before the stretch and its first
// block. Each pair's chain is read before the pair below it is written, so out may be in.
PROCESSOR_AES void decryptChunk(const __m128i *rounds, __m256i chain, const unsigned char *in,
                                unsigned char *out)
{
    __m256i x[kPairs];
    const __m256i first = bothHalves(rounds);
#pragma GCC unroll 8
    for (size_t i = 0; i < kPairs; ++i)
        x[i] = _mm256_xor_si256(load256(in + 32 * i), first);
    for (int r = 1; r < CAesCbcDecryptor::Rounds; ++r) {
        const __m256i key = bothHalves(rounds + r);
#pragma GCC unroll 8
        for (size_t i = 0; i < kPairs; ++i)
            x[i] = _mm256_aesdec_epi128(x[i], key);
    }
    const __m256i last = bothHalves(rounds + CAesCbcDecryptor::Rounds);
#pragma GCC unroll 8
    for (size_t i = kPairs - 1; i > 0; --i)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i *>(out + 32 * i),
            _mm256_xor_si256(_mm256_aesdeclast_epi128(x[i], last), load256(in + 32 * i - 16)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_xor_si256(_mm256_aesdeclast_epi128(x[0], last), chain));
}

PROCESSOR_AES void decryptBlock(const __m128i *rounds, __m128i chain, const unsigned char *in,
                                unsigned char *out)
{
    __m128i x = _mm_xor_si128(load128(in), rounds[0]);
    for (int r = 1; r < CAesCbcDecryptor::Rounds; ++r)
        x = _mm_aesdec_si128(x, rounds[r]);
    x = _mm_aesdeclast_si128(x, rounds[CAesCbcDecryptor::Rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_xor_si128(x, chain));
}

// From the end down, so that in place every block's predecessor is still ciphertext when it is
// read: whole chunks first, then the blocks before them one by one.
PROCESSOR_AES void decryptCbc(const __m128i *rounds, const unsigned char *iv, const unsigned char *in,
                              unsigned char *out, size_t n)
{
    size_t at = n - n % CAesCbcDecryptor::BlockSize;
    while (at >= kChunkBytes) {
        at -= kChunkBytes;
        const __m256i chain =
            at ? load256(in + at - 16)
               : _mm256_inserti128_si256(_mm256_castsi128_si256(load128(iv)), load128(in), 1);
        decryptChunk(rounds, chain, in + at, out + at);
    }
    while (at > 0) {
        at -= CAesCbcDecryptor::BlockSize;
        decryptBlock(rounds, at ? load128(in + at - 16) : load128(iv), in + at, out + at);
    }
}
} // namespace

CAesCbcDecryptor::CAesCbcDecryptor() : m_rounds() {}

CAesCbcDecryptor::~CAesCbcDecryptor()
{
    OPENSSL_cleanse(m_rounds, sizeof(m_rounds));
}

bool CAesCbcDecryptor::isSupported()
{
    static const bool supported = detect();
    return supported;
}

void CAesCbcDecryptor::setKey(const unsigned char key[KeySize])
{
    expandDecryptionKeys(key, reinterpret_cast<__m128i *>(m_rounds));
}

void CAesCbcDecryptor::decrypt(const unsigned char iv[BlockSize], const unsigned char *in, unsigned char *out,
                               size_t n) const
{
    decryptCbc(reinterpret_cast<const __m128i *>(m_rounds), iv, in, out, n);
}
