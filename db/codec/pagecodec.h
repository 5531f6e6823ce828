#ifndef PAGECODEC_H
#define PAGECODEC_H

#include "db/codec/cpagecipher.h"

#include <cstdint>
#include <vector>

// The key state of one database file and its page transform. Owned by the file-system layer's
// handle of the database file; its rollback journal uses the same object. Only the derived keys
// are held, never the caller's key text.
class PageCodec
{
public:
    struct Keys {
        bool encrypted = false;
        bool readKeyValid = false;  // pages on disk are under readKey (else plain)
        bool writeKeyValid = false; // pages go to disk under writeKey (else plain)
        unsigned char readKey[CPageCipher::KeySize] = {};
        unsigned char writeKey[CPageCipher::KeySize] = {};
        // Copies are made for rekeys and ATTACH: each wipes its keys when it goes.
        ~Keys();
    };
    enum { MaxPageSize = 65536 };

    PageCodec();

    const Keys &keys() const { return m_keys; }
    bool isEncrypted() const { return m_keys.encrypted; }
    // Journal page images are encrypted with the read key.
    bool journalEncrypted() const { return m_keys.encrypted && m_keys.readKeyValid; }

    // Key derivation of the caller's bytes; a length of zero or less means plain.
    static bool deriveKey(const void *key, int length, unsigned char out[CPageCipher::KeySize]);
    // Encrypted under dbKey from now on (pages on disk are taken to be under it); null: plain.
    bool setKey(const unsigned char *dbKey);
    bool setKeys(const Keys &keys);

    // Database pages: n bytes from the start of page pgno, n a multiple of 16.
    bool decodePage(uint32_t pgno, unsigned char *data, int n);
    // Decodes n bytes in place that follow the ciphertext block prev within page pgno.
    bool decodeAfter(uint32_t pgno, const unsigned char *prev, unsigned char *data, int n);
    // The bytes to write for page pgno: data itself when the file is written plain, else the
    // encrypted copy in the page buffer; null on a cipher failure.
    const unsigned char *encodePage(uint32_t pgno, const unsigned char *data, int n);
    // Journal page images, always under the read key.
    const unsigned char *encodeJournalPage(uint32_t pgno, const unsigned char *data, int n);
    bool decodeJournalPage(uint32_t pgno, unsigned char *data, int n);

    // Page size seen in the plain database header (0 while unknown).
    int pageSize() const { return m_pageSize; }
    void notePageSize(const unsigned char *header, int n);
    // A page-sized work area for reads of part of a page.
    unsigned char *scratch() { return m_pageBuffer.data() + MaxPageSize; }

    // Rewrite of every page under a new key (null: plain): until endRewrite, pages written go out
    // under the new key and are read back under it; everything else stays under the old one.
    bool beginRewrite(const unsigned char *newKey, int64_t pageCapacity);
    // Back to the old key before the rewrite is rolled back, so the journal restores old pages.
    void abandonRewrite();
    void endRewrite();

private:
    const unsigned char *readKeyFor(uint32_t pgno) const;
    bool ensureBuffers();
    void keysChanged();

    Keys m_keys;
    CPageCipher m_aes;
    std::vector<unsigned char> m_pageBuffer; // encrypted copy of a page being written + scratch
    std::vector<bool> m_rewritten;
    bool m_rewriting;
    int m_pageSize;
};

#endif
