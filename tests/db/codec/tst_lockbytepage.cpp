// The page that holds the lock byte is never written, also not by a rekey. SQLite places that byte
// at 1 GiB; this program moves it to 64 KiB before anything opens a database (the setting is
// process-wide, which is why the test is a program of its own), so a small file reaches past it.
#include "ccodectesttools.h"

#include "db/codec/sqlitekey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace CodecTestTools;

namespace
{
const qint64 kLockByte = 0x10000;
const int kBlobBytes = 300000;
} // namespace

class TstLockBytePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rekeySkipsLockBytePage_data();
    void rekeySkipsLockBytePage();

private:
    QTemporaryDir m_dir;
};

void TstLockBytePage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const int previous = sqlite3_test_control(SQLITE_TESTCTRL_PENDING_BYTE, unsigned(kLockByte));
    QVERIFY2(previous == 0x40000000, "this SQLite library does not let its lock byte be moved");
    installPageCodec();
}

void TstLockBytePage::rekeySkipsLockBytePage_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::newRow("1 KiB pages") << 1024;
    QTest::newRow("4 KiB pages") << 4096;
    QTest::newRow("64 KiB pages: the second page") << 65536;
}

// Through all three kinds of rekey (encrypt, re-encrypt, decrypt) the page stays as it was never
// written (zeros), the pages on either side of it are rewritten, and the data reads back whole.
void TstLockBytePage::rekeySkipsLockBytePage()
{
    QFETCH(int, pageSize);
    const QString file = m_dir.filePath(QString::number(pageSize) + QStringLiteral(".db"));
    sqlite3 *db = open(file);
    QVERIFY(exec(
        db, QStringLiteral("PRAGMA page_size=%1; CREATE TABLE t(b BLOB);"
                           "INSERT INTO t VALUES (randomblob(%2)); INSERT INTO t VALUES (randomblob(%2))")
                .arg(pageSize)
                .arg(kBlobBytes)));
    const QString digest = value(db, QStringLiteral("SELECT hex(b) FROM t ORDER BY rowid LIMIT 1"));
    QByteArray previous = readFile(file);
    QVERIFY(previous.size() > kLockByte + 2 * pageSize);
    QCOMPARE(previous.mid(kLockByte, pageSize), QByteArray(pageSize, 0));

    QByteArray current;
    for (const QByteArray &key : {QByteArray("first"), QByteArray("second"), QByteArray()}) {
        QCOMPARE(sqlite3_rekey(db, key.constData(), key.size()), SQLITE_OK);
        current = key;
        const QByteArray bytes = readFile(file);
        QCOMPARE(bytes.size(), previous.size());
        QCOMPARE(bytes.mid(kLockByte, pageSize), QByteArray(pageSize, 0));
        QVERIFY(bytes.mid(kLockByte - pageSize, pageSize) != previous.mid(kLockByte - pageSize, pageSize));
        QVERIFY(bytes.mid(kLockByte + pageSize, pageSize) != previous.mid(kLockByte + pageSize, pageSize));
        previous = bytes;
    }
    sqlite3_close(db);
    db = open(file, current);
    QCOMPARE(value(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    QCOMPARE(value(db, QStringLiteral("SELECT sum(length(b)) FROM t")), QString::number(2 * kBlobBytes));
    QCOMPARE(value(db, QStringLiteral("SELECT hex(b) FROM t ORDER BY rowid LIMIT 1")), digest);
    sqlite3_close(db);
}

QTEST_GUILESS_MAIN(TstLockBytePage)
#include "tst_lockbytepage.moc"
