#ifndef CPAGEKEYCACHE_H
#define CPAGEKEYCACHE_H

#include <atomic>
#include <cstdint>
#include <memory>

// The page keys and IVs derived under one database key, shared by every open file of the process
// that reads pages under that key: a connection opened later (a solver worker of the next page)
// finds the keys the ones before it derived. Entries are filled once and read without a lock by
// any thread. Wiped and freed when the last file using it lets go.
class CPageKeyCache
{
public:
    enum { KeySize = 16 };
    // Pages whose key and IV can be kept: 2 GiB of 4 KB pages, in 16 MiB of address space whose
    // memory is committed only for the pages that are used.
    enum { CachedPages = 1 << 19 };

    // The cache of dbKey, made when no open file holds one; null when memory is short.
    static std::shared_ptr<CPageKeyCache> forKey(const unsigned char dbKey[KeySize]);
    ~CPageKeyCache();
    CPageKeyCache(const CPageKeyCache &) = delete;
    CPageKeyCache &operator=(const CPageKeyCache &) = delete;

    struct PageSecrets {
        unsigned char key[KeySize];
        unsigned char iv[KeySize];
    };

    bool isFor(const unsigned char dbKey[KeySize]) const;
    // The entry of page pgno (counted from 1), null while it has none. An entry never changes
    // while the table lives, so callers use it in place instead of copying key material around.
    const PageSecrets *find(uint32_t pgno) const;
    void put(uint32_t pgno, const unsigned char key[KeySize], const unsigned char iv[KeySize]);

private:
    enum State : uint8_t { Empty, Writing, Ready };

    CPageKeyCache();
    bool allocate(const unsigned char dbKey[KeySize]);

    struct FreeState {
        void operator()(std::atomic<uint8_t> *state) const;
    };

    unsigned char m_dbKey[KeySize];
    std::unique_ptr<PageSecrets[]> m_secrets;
    std::unique_ptr<std::atomic<uint8_t>[], FreeState> m_state;
    std::atomic<uint32_t> m_highest; // the highest page with an entry: only up to it is wiped
};

#endif
