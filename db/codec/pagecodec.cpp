/*
 * Chooses the key for each page of a database file and runs the page through the cipher, or passes
 * it on unchanged where no key applies. Outside a rewrite the read and write keys agree. Between
 * beginRewrite() and endRewrite() or abandonRewrite() they may differ, and a bit per page records
 * which pages already went out under the write key. Each change of keys ends in keysChanged(),
 * which points the page key cache at the read key.
 */
#include "db/codec/pagecodec.h"

#include <QDebug>
#include <cstring>
#include <openssl/crypto.h>

PageCodec::Keys::~Keys()
{
    OPENSSL_cleanse(readKey, sizeof(readKey));
    OPENSSL_cleanse(writeKey, sizeof(writeKey));
}

PageCodec::PageCodec() : m_rewriting(false), m_pageSize(0) {}

bool PageCodec::deriveKey(const void *key, int length, unsigned char out[CPageCipher::KeySize])
{
    if (CPageCipher::deriveCodecKey(key, length, out))
        return true;
    qWarning("PageCodec::deriveKey(): key derivation failed (OpenSSL MD5/RC4 unavailable)");
    return false;
}

bool PageCodec::ensureBuffers()
{
    if (!m_aes.isValid())
        return false;
    // The first half receives encoded pages, the second is scratch(). Both encode methods write to
    // the first half, so a returned page must be used before the next encode.
    if (m_pageBuffer.empty())
        m_pageBuffer.resize(2 * MaxPageSize);
    return true;
}

bool PageCodec::setKey(const unsigned char *dbKey)
{
    Keys keys;
    if (dbKey) {
        keys.encrypted = keys.readKeyValid = keys.writeKeyValid = true;
        std::memcpy(keys.readKey, dbKey, CPageCipher::KeySize);
        std::memcpy(keys.writeKey, dbKey, CPageCipher::KeySize);
    }
    return setKeys(keys);
}

bool PageCodec::setKeys(const Keys &keys)
{
    // Plain keys need neither cipher nor buffer. On failure the old keys stay in force.
    if (keys.encrypted && !ensureBuffers())
        return false;
    m_keys = keys;
    keysChanged();
    return true;
}

// Page keys are kept for the key of the pages on disk, which is the one every read uses.
void PageCodec::keysChanged()
{
    m_aes.cachePageKeysOf(m_keys.readKeyValid ? m_keys.readKey : nullptr);
}

void PageCodec::notePageSize(const unsigned char *header, int n)
{
    if (n < 18)
        return;
    // The size is big-endian at offset 16: bytes 0x10 0x00 give 4096. 65536 does not fit in two
    // bytes and is stored as 1.
    const int size = header[16] << 8 | header[17];
    const int pageSize = size == 1 ? MaxPageSize : size;
    if (pageSize >= 512 && pageSize <= MaxPageSize && (pageSize & (pageSize - 1)) == 0)
        m_pageSize = pageSize;
}

const unsigned char *PageCodec::readKeyFor(uint32_t pgno) const
{
    // A page not yet written in this rewrite is still under the old key on disk.
    if (m_rewriting && pgno < m_rewritten.size() && m_rewritten[pgno])
        return m_keys.writeKeyValid ? m_keys.writeKey : nullptr;
    return m_keys.readKeyValid ? m_keys.readKey : nullptr;
}

bool PageCodec::decodePage(uint32_t pgno, unsigned char *data, int n)
{
    const unsigned char *key = readKeyFor(pgno);
    if (key && !m_aes.transformPage(key, pgno, data, data, n, false))
        return false;
    // Only after decryption is the header readable; data still holds ciphertext before.
    if (pgno == 1)
        notePageSize(data, n);
    return true;
}

bool PageCodec::decodeAfter(uint32_t pgno, const unsigned char *prev, unsigned char *data, int n)
{
    const unsigned char *key = readKeyFor(pgno);
    return !key || m_aes.decryptAfter(key, pgno, prev, data, n);
}

const unsigned char *PageCodec::encodePage(uint32_t pgno, const unsigned char *data, int n)
{
    if (pgno == 1)
        notePageSize(data, n);
    if (m_rewriting) {
        if (pgno >= m_rewritten.size())
            m_rewritten.resize(pgno + 1);
        m_rewritten[pgno] = true;
    }
    if (!m_keys.writeKeyValid)
        return data;
    unsigned char *out = m_pageBuffer.data();
    return m_aes.transformPage(m_keys.writeKey, pgno, data, out, n, true) ? out : nullptr;
}

const unsigned char *PageCodec::encodeJournalPage(uint32_t pgno, const unsigned char *data, int n)
{
    if (!m_keys.readKeyValid)
        return data;
    unsigned char *out = m_pageBuffer.data();
    return m_aes.transformPage(m_keys.readKey, pgno, data, out, n, true) ? out : nullptr;
}

bool PageCodec::decodeJournalPage(uint32_t pgno, unsigned char *data, int n)
{
    return !m_keys.readKeyValid || m_aes.transformPage(m_keys.readKey, pgno, data, data, n, false);
}

bool PageCodec::beginRewrite(const unsigned char *newKey, int64_t pageCapacity)
{
    if (!ensureBuffers())
        return false;
    // Stays set until the rewrite ends, even when the new state is plain, because the file then
    // mixes both kinds of page.
    if (!m_keys.encrypted) {
        m_keys.encrypted = true;
        m_keys.readKeyValid = false;
    }
    m_keys.writeKeyValid = newKey != nullptr;
    if (newKey)
        std::memcpy(m_keys.writeKey, newKey, CPageCipher::KeySize);
    // Page numbers count from 1, so a capacity of 10 gives indexes 0 to 11; encodePage() grows the
    // table beyond that.
    m_rewritten.assign(static_cast<size_t>(pageCapacity) + 2, false);
    m_rewriting = true;
    keysChanged();
    return true;
}

void PageCodec::abandonRewrite()
{
    m_keys.writeKeyValid = m_keys.readKeyValid;
    std::memcpy(m_keys.writeKey, m_keys.readKey, CPageCipher::KeySize);
    m_keys.encrypted = m_keys.readKeyValid;
    m_rewriting = false;
    m_rewritten.clear();
    keysChanged();
}

void PageCodec::endRewrite()
{
    // The pages on disk are now under the write key, so it becomes the read key; the marks are no
    // longer needed.
    m_keys.readKeyValid = m_keys.writeKeyValid;
    std::memcpy(m_keys.readKey, m_keys.writeKey, CPageCipher::KeySize);
    m_keys.encrypted = m_keys.writeKeyValid;
    m_rewriting = false;
    m_rewritten.clear();
    keysChanged();
}
