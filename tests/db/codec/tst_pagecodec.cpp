#include "ccodectesttools.h"
#include "cfaultvfs.h"

#include "db/codec/caescbcdecryptor.h"
#include "db/codec/cderivedkey.h"
#include "db/codec/cpagecipher.h"
#include "db/codec/cpagekeycache.h"
#include "db/codec/pagecodec.h"
#include "db/codec/sqlitekey.h"
#include "db/csqlitedb.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>
#include <new>
#include <openssl/evp.h>

using namespace CodecTestTools;

namespace
{
const QByteArray kSignature("SQLite format 3\0", 16);
// SQLite's text for a file whose first page is no database header (its wording varies by release).
const char *const kNotADb = sqlite3_errstr(SQLITE_NOTADB);

// A small database with a marker text, written under key (plain when empty).
void makeDatabase(const QString &path, const QByteArray &key, int pageSize = 4096, int rows = 40)
{
    sqlite3 *db = open(path, key);
    QVERIFY(exec(
        db, QStringLiteral("PRAGMA page_size=%1; CREATE TABLE t(i INTEGER, s TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%2) "
                           "INSERT INTO t SELECT i, 'marker-text-' || i || printf('%.300c', 'x') FROM n;")
                .arg(pageSize)
                .arg(rows)));
    sqlite3_close(db);
}

// "ok" plus the row count, or SQLite's error message.
QString check(const QString &path, const QByteArray &key)
{
    sqlite3 *db = open(path, key);
    QString error;
    const QString integrity = value(db, QStringLiteral("PRAGMA integrity_check"), &error);
    const QString rows = value(db, QStringLiteral("SELECT count(*) FROM t"), &error);
    sqlite3_close(db);
    return error.isEmpty() ? integrity + QLatin1Char(' ') + rows : error;
}

QByteArray utf16Key(const QString &key)
{
    return QByteArray(reinterpret_cast<const char *>(key.utf16()), key.size());
}

QByteArray randomBytes(QRandomGenerator &random, int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return bytes;
}

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// AES-128-CBC decryption of data through OpenSSL's EVP, without padding.
QByteArray evpDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    QByteArray out(data.size(), 0);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, bytesOf(key), bytesOf(iv)) &&
                    EVP_CIPHER_CTX_set_padding(ctx, 0) &&
                    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &length,
                                      bytesOf(data), data.size()) &&
                    length == data.size();
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out : QByteArray();
}
} // namespace

class TstPageCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keys_data();
    void keys();
    void refusedOpen_data();
    void refusedOpen();
    void pageSizes_data();
    void pageSizes();
    void readableByOpensslTool_data();
    void readableByOpensslTool();
    void opensOpensslEncryptedFile();
    void rekey_data();
    void rekey();
    void rekeyRefusedReadOnly_data();
    void rekeyRefusedReadOnly();
    void interruptedRekey_data();
    void interruptedRekey();
    void attach_data();
    void attach();
    void processorDecryption_data();
    void processorDecryption();
    void pageRoundTrip_data();
    void pageRoundTrip();
    void equalPagesDiffer();
    void keptPageKeys();
    void keyMaterialIsWiped();
    void pageKeysSharedUntilLastCloses();
    void refusals();
    void temporaryFiles();
    void throughWrapper();

private:
    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
};

void TstPageCodec::initTestCase()
{
    QVERIFY(m_dir.isValid());
    CFaultVfs::install();
    installPageCodec();
}

// Which keys open a database written under "written": only the first 32 bytes count, a zero-length
// key is no key, and the hexadecimal pragma is the same key.
void TstPageCodec::keys_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("opener"); // pragma statement, empty: none
    QTest::addColumn<bool>("opens");
    const QByteArray long1 = QByteArray(32, 'k') + "first tail";
    QTest::newRow("same 32 bytes") << long1 << "PRAGMA key='" + QString(32, 'k') + "second'" << true;
    QTest::newRow("byte 32 differs") << long1 << "PRAGMA key='" + QString(31, 'k') + "j'" << false;
    QTest::newRow("hexkey") << QByteArray("abc") << QStringLiteral("PRAGMA hexkey='616263'") << true;
    QTest::newRow("no key on encrypted") << QByteArray("abc") << QString() << false;
    QTest::newRow("zero length is plain") << QByteArray() << QStringLiteral("PRAGMA key=''") << true;
}

void TstPageCodec::keys()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, opener);
    QFETCH(bool, opens);
    const QString file = path(QTest::currentDataTag());
    makeDatabase(file, written);
    const QByteArray bytes = readFile(file);
    QCOMPARE(bytes.startsWith(kSignature), written.isEmpty());
    QCOMPARE(bytes.contains("marker-text"), written.isEmpty());

    sqlite3 *db = open(file);
    if (!opener.isEmpty())
        QVERIFY(exec(db, opener));
    QString error;
    const QString rows = value(db, QStringLiteral("SELECT count(*) FROM t"), &error);
    sqlite3_close(db);
    QCOMPARE(rows, opens ? QStringLiteral("40") : QString());
    QCOMPARE(error, opens ? QString() : QString::fromLatin1(kNotADb));
}

// A wrong or missing key fails on the first statement and leaves the file as it was, also when
// the statement would write.
void TstPageCodec::refusedOpen_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("no key") << QByteArray();
    QTest::newRow("other key") << QByteArray("other");
}

void TstPageCodec::refusedOpen()
{
    QFETCH(QByteArray, key);
    const QString file = path("refused.db");
    QFile::remove(file);
    makeDatabase(file, "right");
    const QByteArray before = readFile(file);
    sqlite3 *db = open(file, key);
    QString error;
    QVERIFY(!exec(db, QStringLiteral("INSERT INTO t VALUES (1, 'x')"), &error));
    QCOMPARE(error, QString::fromLatin1(kNotADb));
    sqlite3_close(db);
    QCOMPARE(readFile(file), before);
    QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
}

void TstPageCodec::pageSizes_data()
{
    QTest::addColumn<int>("pageSize");
    for (int size = 512; size <= 65536; size *= 2)
        QTest::addRow("%d", size) << size;
}

// The header is read before the page size is known, for every page size.
void TstPageCodec::pageSizes()
{
    QFETCH(int, pageSize);
    const QString file = path("sizes.db");
    QFile::remove(file);
    makeDatabase(file, "size key", pageSize, 200);
    QCOMPARE(readFile(file).size() % pageSize, 0);
    QCOMPARE(check(file, "size key"), QStringLiteral("ok 200"));
    sqlite3 *db = open(file, "size key");
    QCOMPARE(value(db, QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringLiteral("1"));
    QCOMPARE(value(db, QStringLiteral("PRAGMA page_size")), QString::number(pageSize));
    sqlite3_close(db);
}

void TstPageCodec::readableByOpensslTool_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::newRow("512") << 512;
    QTest::newRow("4096") << 4096;
    QTest::newRow("65536") << 65536;
}

// Every page of a database written here decrypts with the openssl tool (key derivation included)
// to a plain database that SQLite reads.
void TstPageCodec::readableByOpensslTool()
{
    QFETCH(int, pageSize);
    const QByteArray key = utf16Key(QStringLiteral("interop key text"));
    const QString file = path("interop.db");
    QFile::remove(file);
    makeDatabase(file, key, pageSize, 12);
    const QByteArray encrypted = readFile(file);
    const QByteArray dbKey = cliCodecKey(key);
    QCOMPARE(dbKey.size(), 16);
    QByteArray plain;
    for (int offset = 0; offset < encrypted.size(); offset += pageSize)
        plain += cliPage(dbKey, quint32(offset / pageSize + 1), encrypted.mid(offset, pageSize), false);
    QVERIFY(plain.startsWith(kSignature));
    const QString plainFile = path("interop-plain.db");
    QFile out(plainFile);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(plain);
    out.close();
    QCOMPARE(check(plainFile, QByteArray()), QStringLiteral("ok 12"));
}

// The reverse: a plain database encrypted page by page with the openssl tool opens with the codec.
void TstPageCodec::opensOpensslEncryptedFile()
{
    const int pageSize = 1024;
    const QString plainFile = path("cli-plain.db");
    makeDatabase(plainFile, QByteArray(), pageSize, 10);
    const QByteArray plain = readFile(plainFile);
    const QByteArray dbKey = cliCodecKey("cli key");
    QByteArray encrypted;
    for (int offset = 0; offset < plain.size(); offset += pageSize)
        encrypted += cliPage(dbKey, quint32(offset / pageSize + 1), plain.mid(offset, pageSize), true);
    QCOMPARE(encrypted.size(), plain.size());
    const QString file = path("cli-encrypted.db");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(encrypted);
    out.close();
    QCOMPARE(check(file, "cli key"), QStringLiteral("ok 10"));
    QCOMPARE(check(file, QByteArray()), QString::fromLatin1(kNotADb));
}

void TstPageCodec::rekey_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("pragma"); // empty: sqlite3_rekey
    QTest::newRow("encrypt") << QByteArray() << QByteArray("new") << QString();
    QTest::newRow("decrypt") << QByteArray("old") << QByteArray() << QString();
    QTest::newRow("re-encrypt") << QByteArray("old") << QByteArray("new") << QString();
    QTest::newRow("pragma rekey") << QByteArray("old") << QByteArray("new")
                                  << QStringLiteral("PRAGMA rekey='new'");
    QTest::newRow("pragma hexrekey") << QByteArray() << QByteArray("new")
                                     << QStringLiteral("PRAGMA hexrekey='6e6577'");
}

void TstPageCodec::rekey()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, pragma);
    const QString file = path(QTest::currentDataTag());
    makeDatabase(file, from, 1024, 300);
    sqlite3 *db = open(file, from);
    QCOMPARE(value(db, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("300"));
    if (pragma.isEmpty())
        QCOMPARE(sqlite3_rekey(db, to.constData(), to.size()), SQLITE_OK);
    else
        QVERIFY(exec(db, pragma));
    // The connection carries on under the new key.
    QVERIFY(exec(db, QStringLiteral("INSERT INTO t VALUES (301, 'after')")));
    sqlite3_close(db);
    const QByteArray bytes = readFile(file);
    QCOMPARE(bytes.startsWith(kSignature), to.isEmpty());
    QCOMPARE(bytes.contains("marker-text"), to.isEmpty());
    QCOMPARE(check(file, to), QStringLiteral("ok 301"));
    QCOMPARE(check(file, from), QString::fromLatin1(kNotADb));
}

void TstPageCodec::rekeyRefusedReadOnly_data()
{
    QTest::addColumn<QString>("pragma"); // empty: sqlite3_rekey
    QTest::newRow("sqlite3_rekey") << QString();
    QTest::newRow("pragma rekey") << QStringLiteral("PRAGMA rekey='new'");
    QTest::newRow("pragma rekey to plain") << QStringLiteral("PRAGMA rekey=''");
    QTest::newRow("pragma hexrekey") << QStringLiteral("PRAGMA hexrekey='6e6577'");
}

// The rewrite runs on connections of its own: a read-only connection must not start one.
void TstPageCodec::rekeyRefusedReadOnly()
{
    QFETCH(QString, pragma);
    const QString file = path(QByteArray("read-only ").append(QTest::currentDataTag()).constData());
    makeDatabase(file, "old");
    const QByteArray before = readFile(file);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_key(db, "old", 3);
    QCOMPARE(value(db, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("40"));
    QString error;
    if (pragma.isEmpty()) {
        QCOMPARE(sqlite3_rekey(db, "new", 3), SQLITE_READONLY);
    } else {
        QVERIFY(!exec(db, pragma, &error));
        QCOMPARE(error, QStringLiteral("attempt to write a readonly database"));
    }
    sqlite3_close(db);
    QVERIFY(readFile(file) == before);
}

void TstPageCodec::interruptedRekey_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("writes");
    QTest::newRow("re-encrypt, first write") << QByteArray("old") << QByteArray("new") << 0;
    QTest::newRow("re-encrypt, midway") << QByteArray("old") << QByteArray("new") << 40;
    QTest::newRow("encrypt, midway") << QByteArray() << QByteArray("new") << 40;
    QTest::newRow("decrypt, midway") << QByteArray("old") << QByteArray() << 40;
}

// A write failing during the rewrite leaves the database whole under its previous key, and no
// page under the new key.
void TstPageCodec::interruptedRekey()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(int, writes);
    const QString file = path(QTest::currentDataTag());
    makeDatabase(file, from, 1024, 300);
    sqlite3 *db = open(file, from);
    QVERIFY(exec(db, QStringLiteral("PRAGMA cache_size=8"))); // pages spill during the rewrite
    const int before = CFaultVfs::writes();
    CFaultVfs::failWritesAfter(writes);
    QVERIFY(sqlite3_rekey(db, to.constData(), to.size()) != SQLITE_OK);
    CFaultVfs::disarm();
    QVERIFY(CFaultVfs::writes() > before);
    QCOMPARE(value(db, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("300"));
    sqlite3_close(db);
    QCOMPARE(check(file, from), QStringLiteral("ok 300"));
}

void TstPageCodec::attach_data()
{
    QTest::addColumn<QString>("attach");
    QTest::addColumn<QByteArray>("readKey"); // key that opens the attached file afterwards
    QTest::newRow("shares the main key") << QStringLiteral("ATTACH '%1' AS o") << QByteArray("main key");
    QTest::newRow("vacuum into") << QStringLiteral("VACUUM INTO '%1'") << QByteArray("main key");
    QTest::newRow("uri key") << QStringLiteral("ATTACH 'file:%1?key=own' AS o") << QByteArray("own");
    QTest::newRow("uri hexkey") << QStringLiteral("ATTACH 'file:%1?hexkey=6f776e' AS o") << QByteArray("own");
    QTest::newRow("uri empty key is plain") << QStringLiteral("ATTACH 'file:%1?key=' AS o") << QByteArray();
}

void TstPageCodec::attach()
{
    QFETCH(QString, attach);
    QFETCH(QByteArray, readKey);
    const QString mainFile = path("attach-main.db");
    const QString other = path(QTest::currentDataTag());
    QFile::remove(mainFile);
    makeDatabase(mainFile, "main key");
    sqlite3 *db = open(mainFile, "main key");
    const bool vacuum = attach.startsWith(QLatin1String("VACUUM"));
    QString error;
    QVERIFY2(exec(db, attach.arg(other), &error), qPrintable(error));
    if (!vacuum)
        QVERIFY(exec(db, QStringLiteral("CREATE TABLE o.t AS SELECT * FROM main.t; DETACH o")));
    sqlite3_close(db);
    QCOMPARE(readFile(other).startsWith(kSignature), readKey.isEmpty());
    QCOMPARE(check(other, readKey), QStringLiteral("ok 40"));
}

void TstPageCodec::processorDecryption_data()
{
    QTest::addColumn<int>("size");
    // Page sizes, and stretches of partial reads: a lone block, whole chunks of 16 blocks with
    // blocks before them, a chunk short of one block.
    for (int size : {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 16, 48, 256, 272, 496, 4080})
        QTest::addRow("%d", size) << size;
}

// The processor's decryption gives OpenSSL's plaintext for random keys, IVs and data, into
// another buffer and in place.
void TstPageCodec::processorDecryption()
{
    if (!CAesCbcDecryptor::isSupported())
        QSKIP("this processor lacks AES, AVX2 or VAES: pages are decrypted through OpenSSL");
    QFETCH(int, size);
    QRandomGenerator random(static_cast<quint32>(size));
    CAesCbcDecryptor decryptor;
    for (int trial = 0; trial < 8; ++trial) {
        const QByteArray key = randomBytes(random, 16), iv = randomBytes(random, 16);
        const QByteArray data = randomBytes(random, size);
        const QByteArray expected = evpDecrypt(key, iv, data);
        QCOMPARE(expected.size(), size);
        decryptor.setKey(bytesOf(key));
        QByteArray apart(size, 0), inPlace = data;
        decryptor.decrypt(bytesOf(iv), bytesOf(data), reinterpret_cast<unsigned char *>(apart.data()), size);
        auto *buffer = reinterpret_cast<unsigned char *>(inPlace.data());
        decryptor.decrypt(bytesOf(iv), buffer, buffer, size);
        QCOMPARE(apart, expected);
        QCOMPARE(inPlace, expected);
    }
}

void TstPageCodec::pageRoundTrip_data()
{
    QTest::addColumn<bool>("processor");
    QTest::addColumn<int>("size");
    for (bool processor : {false, true})
        for (int size : {512, 4096, 65536})
            QTest::addRow("%s %d", processor ? "processor" : "openssl", size) << processor << size;
}

// A page encrypted by the cipher reads back whole and from any block on, through either
// decryption.
void TstPageCodec::pageRoundTrip()
{
    QFETCH(bool, processor);
    QFETCH(int, size);
    if (processor && !CAesCbcDecryptor::isSupported())
        QSKIP("this processor lacks AES, AVX2 or VAES");
    unsigned char key[16];
    QVERIFY(CPageCipher::deriveCodecKey("round trip", 10, key));
    CPageCipher cipher(processor ? CPageCipher::FastestDecryption : CPageCipher::OpenSslDecryption);
    QCOMPARE(cipher.decryptsWithProcessorAes(), processor);
    QRandomGenerator random(static_cast<quint32>(size));
    const QByteArray plain = randomBytes(random, size);
    QByteArray page(size, 0), whole(size, 0);
    auto *encrypted = reinterpret_cast<unsigned char *>(page.data());
    QVERIFY(cipher.transformPage(key, 5, bytesOf(plain), encrypted, size, true));
    QVERIFY(cipher.transformPage(key, 5, encrypted, reinterpret_cast<unsigned char *>(whole.data()), size,
                                 false));
    QCOMPARE(whole, plain);
    for (int from : {16, 272, size - 16}) {
        QByteArray stretch = page.mid(from);
        QVERIFY(cipher.decryptAfter(key, 5, encrypted + from - 16,
                                    reinterpret_cast<unsigned char *>(stretch.data()), size - from));
        QCOMPARE(stretch, plain.mid(from));
    }
    QVERIFY(!cipher.transformPage(key, 5, encrypted, encrypted, 40, false));
}

// Equal plain pages at different page numbers encrypt differently.
void TstPageCodec::equalPagesDiffer()
{
    unsigned char key[16];
    QVERIFY(CPageCipher::deriveCodecKey("k", 1, key));
    CPageCipher cipher;
    const QByteArray page(1024, 'p');
    QByteArray two(1024, 0), three(1024, 0);
    const auto in = reinterpret_cast<const unsigned char *>(page.constData());
    QVERIFY(cipher.transformPage(key, 2, in, reinterpret_cast<unsigned char *>(two.data()), 1024, true));
    QVERIFY(cipher.transformPage(key, 3, in, reinterpret_cast<unsigned char *>(three.data()), 1024, true));
    QVERIFY(two.left(16) != three.left(16));
    QVERIFY(two.right(16) != three.right(16));
}

// Page keys and IVs kept for one key are those derived afresh, when first kept and when read back,
// at the table's edges and past its end; another key, and the first key after a switch, never get
// the kept values of the other.
void TstPageCodec::keptPageKeys()
{
    unsigned char first[16], second[16];
    QVERIFY(CPageCipher::deriveCodecKey("first", 5, first));
    QVERIFY(CPageCipher::deriveCodecKey("second", 6, second));
    CPageCipher fresh, keeping;
    keeping.cachePageKeysOf(first);
    const uint32_t pages[] = {1,          64, 65, CPageKeyCache::CachedPages, CPageKeyCache::CachedPages + 1,
                              0xFFFFFFFFu};
    for (const unsigned char *switchTo : {first, second}) {
        keeping.cachePageKeysOf(switchTo);
        for (int pass = 0; pass < 2; ++pass)
            for (const unsigned char *key : {first, second})
                for (uint32_t pgno : pages) {
                    unsigned char k1[16], iv1[16], k2[16], iv2[16];
                    QVERIFY(fresh.pageKeyAndIv(key, pgno, k1, iv1));
                    QVERIFY(keeping.pageKeyAndIv(key, pgno, k2, iv2));
                    QVERIFY2(!std::memcmp(k1, k2, 16) && !std::memcmp(iv1, iv2, 16),
                             qPrintable(QString::number(pgno)));
                }
    }
}

namespace
{
// Whether the storage of an object holds the bytes of key.
template <class Storage> bool holds(const Storage &storage, const unsigned char *key)
{
    const QByteArray bytes(reinterpret_cast<const char *>(&storage), sizeof(storage));
    return bytes.contains(QByteArray(reinterpret_cast<const char *>(key), CPageCipher::KeySize));
}
} // namespace

// What held a database key no longer holds it once it is gone: the key pairs copied for rekeys and
// ATTACH, the key of one keying call; the kept page keys (in the table files with that key share)
// go with the last cipher that used them.
void TstPageCodec::keyMaterialIsWiped()
{
    unsigned char dbKey[CPageCipher::KeySize];
    QVERIFY(CPageCipher::deriveCodecKey("wiped", 5, dbKey));

    alignas(PageCodec::Keys) unsigned char keysStorage[sizeof(PageCodec::Keys)];
    auto *keys = new (keysStorage) PageCodec::Keys;
    std::memcpy(keys->readKey, dbKey, sizeof(dbKey));
    std::memcpy(keys->writeKey, dbKey, sizeof(dbKey));
    QVERIFY(holds(keysStorage, dbKey));
    keys->~Keys();
    QVERIFY(!holds(keysStorage, dbKey));

    alignas(CDerivedKey) unsigned char derivedStorage[sizeof(CDerivedKey)];
    auto *derived = new (derivedStorage) CDerivedKey;
    QVERIFY(derived->derive("wiped", 5));
    QVERIFY(holds(derivedStorage, dbKey));
    derived->~CDerivedKey();
    QVERIFY(!holds(derivedStorage, dbKey));

    alignas(CPageCipher) unsigned char cipherStorage[sizeof(CPageCipher)];
    auto *cipher = new (cipherStorage) CPageCipher;
    cipher->cachePageKeysOf(dbKey);
    unsigned char page[64] = {}, pageKey[16], iv[16];
    QVERIFY(cipher->transformPage(dbKey, 3, page, page, sizeof(page), true));
    QVERIFY(cipher->transformPage(dbKey, 3, page, page, sizeof(page), false));
    QVERIFY(cipher->pageKeyAndIv(dbKey, 3, pageKey, iv));
    QVERIFY(CPageKeyCache::forKey(dbKey)->find(3));
    // The last of the processor's decryption round keys is the page key itself.
    QCOMPARE(holds(cipherStorage, pageKey), cipher->decryptsWithProcessorAes());
    cipher->~CPageCipher();
    QVERIFY(!holds(cipherStorage, dbKey));
    QVERIFY(!holds(cipherStorage, pageKey));
    QVERIFY(!CPageKeyCache::forKey(dbKey)->find(3));
}

// Files keyed alike share the kept page keys: what one derived, another finds. When the last of
// them lets go, the table is wiped and freed: the next file with that key starts empty.
void TstPageCodec::pageKeysSharedUntilLastCloses()
{
    unsigned char key[16], k[16], iv[16];
    QVERIFY(CPageCipher::deriveCodecKey("shared", 6, key));
    {
        auto one = std::make_unique<CPageCipher>(), two = std::make_unique<CPageCipher>();
        one->cachePageKeysOf(key);
        two->cachePageKeysOf(key);
        QVERIFY(one->pageKeyAndIv(key, 7, k, iv));
        const std::shared_ptr<CPageKeyCache> seen = CPageKeyCache::forKey(key);
        QVERIFY(seen->find(7));
        QVERIFY(!seen->find(8));
        QVERIFY(two->pageKeyAndIv(key, 8, k, iv));
        QVERIFY(seen->find(8));
        one.reset();
        QVERIFY(CPageKeyCache::forKey(key)->find(8));
    }
    QVERIFY(!CPageKeyCache::forKey(key)->find(7));
}

// WAL and a new page size are refused for encrypted databases, with a clear message.
void TstPageCodec::refusals()
{
    const QString file = path("refusals.db");
    makeDatabase(file, "k");
    sqlite3 *db = open(file, "k");
    QString error;
    QVERIFY(!exec(db, QStringLiteral("PRAGMA journal_mode=WAL"), &error));
    QCOMPARE(error, QStringLiteral("an encrypted database cannot use WAL journal mode"));
    QVERIFY(!exec(db, QStringLiteral("PRAGMA page_size=8192"), &error));
    QCOMPARE(error, QStringLiteral("the page size of an encrypted database cannot change"));
    QVERIFY(exec(db, QStringLiteral("PRAGMA page_size=4096; VACUUM")));
    sqlite3_close(db);
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    QCOMPARE(check(file, "k"), QStringLiteral("ok 40"));
}

// Sorts and temp tables that spill to temporary files read back what they wrote.
void TstPageCodec::temporaryFiles()
{
    const QString file = path("temp.db");
    makeDatabase(file, "k", 4096, 3000);
    sqlite3 *db = open(file, "k");
    QVERIFY(exec(db, QStringLiteral("PRAGMA cache_size=4; PRAGMA temp_store=FILE;"
                                    "CREATE TEMP TABLE x AS SELECT * FROM t ORDER BY i DESC")));
    QCOMPARE(value(db, QStringLiteral("SELECT group_concat(i) FROM (SELECT i FROM x LIMIT 3)")),
             QStringLiteral("3000,2999,2998"));
    QCOMPARE(value(db, QStringLiteral("SELECT count(DISTINCT s) FROM (SELECT s FROM t ORDER BY random())")),
             QStringLiteral("3000"));
    sqlite3_close(db);
}

// The wrapper hands over the 16-bit storage of its key text; a wrong key fails at the first
// statement, not at the open.
void TstPageCodec::throughWrapper()
{
    const QString file = path("wrapper.db");
    QVERIFY(CSqliteDB::Create(file));
    CSqliteDB db;
    QVERIFY(db.Open(file, QStringLiteral("wrapper key"), false, false));
    QVERIFY(
        db.ExecStmt(QStringLiteral("CREATE TABLE t(i INTEGER, s TEXT); INSERT INTO t VALUES (1, 'one')")));
    db.Close();
    QCOMPARE(check(file, utf16Key(QStringLiteral("wrapper key"))), QStringLiteral("ok 1"));
    QVERIFY(db.Open(file, QStringLiteral("other key"), true, false));
    QVariantList rows;
    QVERIFY(!db.ExecStmt(QStringLiteral("SELECT * FROM t"), &rows));
    QVERIFY(rows.isEmpty());
}

QTEST_GUILESS_MAIN(TstPageCodec)
#include "tst_pagecodec.moc"
