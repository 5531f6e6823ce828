/*
 * Has PageCodec derive the key straight into the member buffer.
 */
#include "db/codec/cderivedkey.h"

#include "db/codec/pagecodec.h"

#include <openssl/crypto.h>

CDerivedKey::CDerivedKey() : m_bytes() {}

CDerivedKey::~CDerivedKey()
{
    // The compiler may drop a plain memset here, but not this call.
    OPENSSL_cleanse(m_bytes, sizeof(m_bytes));
}

bool CDerivedKey::derive(const void *key, int length)
{
    return PageCodec::deriveKey(key, length, m_bytes);
}
