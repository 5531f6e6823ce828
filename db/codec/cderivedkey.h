#ifndef CDERIVEDKEY_H
#define CDERIVEDKEY_H

#include "db/codec/cpagecipher.h"

// The database key derived from a caller's key bytes, held for the length of one call (keying,
// rekeying) and wiped when it goes out of scope.
class CDerivedKey
{
public:
    CDerivedKey();
    ~CDerivedKey();
    CDerivedKey(const CDerivedKey &) = delete;
    CDerivedKey &operator=(const CDerivedKey &) = delete;

    // False, with the warning of PageCodec::deriveKey, when the key cannot be derived.
    bool derive(const void *key, int length);
    const unsigned char *bytes() const { return m_bytes; }

private:
    unsigned char m_bytes[CPageCipher::KeySize];
};

#endif
