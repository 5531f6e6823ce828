#include "db/codec/cpagekeycache.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <openssl/crypto.h>
#include <vector>

namespace
{
std::mutex g_registryMutex;
std::vector<std::weak_ptr<CPageKeyCache>> &registry()
{
    static std::vector<std::weak_ptr<CPageKeyCache>> caches;
    return caches;
}
} // namespace

CPageKeyCache::CPageKeyCache() : m_dbKey(), m_highest(0) {}

CPageKeyCache::~CPageKeyCache()
{
    const uint32_t highest = m_highest.load(std::memory_order_acquire);
    if (m_state)
        for (uint32_t i = 0; i < highest; ++i)
            if (m_state[i].load(std::memory_order_acquire) != Empty)
                OPENSSL_cleanse(&m_secrets[i], sizeof(PageSecrets));
    OPENSSL_cleanse(m_dbKey, sizeof(m_dbKey));
}

void CPageKeyCache::FreeState::operator()(std::atomic<uint8_t> *state) const
{
    std::free(state);
}

std::shared_ptr<CPageKeyCache> CPageKeyCache::forKey(const unsigned char dbKey[KeySize])
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto &caches = registry();
    for (auto it = caches.begin(); it != caches.end();) {
        std::shared_ptr<CPageKeyCache> cache = it->lock();
        if (!cache) {
            it = caches.erase(it);
            continue;
        }
        if (cache->isFor(dbKey))
            return cache;
        ++it;
    }
    std::shared_ptr<CPageKeyCache> cache(new (std::nothrow) CPageKeyCache);
    if (!cache || !cache->allocate(dbKey))
        return nullptr;
    caches.push_back(cache);
    return cache;
}

bool CPageKeyCache::allocate(const unsigned char dbKey[KeySize])
{
    // No value-initialisation of the secrets: untouched entries cost no memory.
    m_secrets.reset(new (std::nothrow) PageSecrets[CachedPages]);
    // Zeroed memory straight from the system: a table of which only a few pages are ever used is
    // neither written nor committed when it is made (connections come and go by the dozen).
    m_state.reset(
        static_cast<std::atomic<uint8_t> *>(std::calloc(CachedPages, sizeof(std::atomic<uint8_t>))));
    std::memcpy(m_dbKey, dbKey, KeySize);
    return m_secrets && m_state;
}

bool CPageKeyCache::isFor(const unsigned char dbKey[KeySize]) const
{
    return CRYPTO_memcmp(dbKey, m_dbKey, KeySize) == 0;
}

const CPageKeyCache::PageSecrets *CPageKeyCache::find(uint32_t pgno) const
{
    if (pgno == 0 || pgno > CachedPages || m_state[pgno - 1].load(std::memory_order_acquire) != Ready)
        return nullptr;
    return &m_secrets[pgno - 1];
}

// The first thread to claim an entry fills it; a reader meanwhile derives the keys itself.
void CPageKeyCache::put(uint32_t pgno, const unsigned char key[KeySize], const unsigned char iv[KeySize])
{
    uint8_t expected = Empty;
    if (pgno == 0 || pgno > CachedPages ||
        !m_state[pgno - 1].compare_exchange_strong(expected, Writing, std::memory_order_acquire))
        return;
    std::memcpy(m_secrets[pgno - 1].key, key, KeySize);
    std::memcpy(m_secrets[pgno - 1].iv, iv, KeySize);
    m_state[pgno - 1].store(Ready, std::memory_order_release);
    uint32_t highest = m_highest.load(std::memory_order_relaxed);
    while (highest < pgno && !m_highest.compare_exchange_weak(highest, pgno, std::memory_order_acq_rel))
        ;
}
