/*
 * Tests the encrypting devices against the openssl command line tool and against each other's
 * output. encrypt() writes through a device into a buffer and decrypt() reads back in steps of a
 * chosen size; both take their device from makeDevice(). The comparison with the tool covers all
 * entries of kCiphers, while the tests of opening, closing and odd sources use the AES-128 device
 * alone. Each test builds its own devices and data, so their order does not matter, but openssl
 * must be on the search path.
 */
#include "web/yvaes256cryptediodevice.h"
#include "web/yvaescryptediodevice.h"
#include "web/yvbfcryptediodevice.h"

#include <QBuffer>
#include <QDataStream>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{
// Lengths are in bytes. In CBC mode the IV is one block long, so blockSize serves as the IV length
// too.
struct Cipher {
    const char *name; // as the openssl tool spells it
    int keyLength;
    int blockSize;
};

const Cipher kCiphers[] = {{"aes-128-cbc", 16, 16}, {"aes-256-cbc", 32, 16}, {"bf-cbc", 16, 8}};

std::unique_ptr<yvOpenSSLCryptedIODevice> makeDevice(const QString &cipher, const QByteArray &key,
                                                     const QByteArray &iv, QIODevice *device)
{
    if (cipher == QLatin1String("aes-128-cbc"))
        return std::make_unique<yvAESCryptedIODevice>(key, iv, device);
    if (cipher == QLatin1String("aes-256-cbc"))
        return std::make_unique<yvAES256CryptedIODevice>(key, iv, device);
    // Any other name ends up here, so a new entry in kCiphers needs its own branch above.
    return std::make_unique<yvBFCryptedIODevice>(key, iv, device);
}

// The key or IV as the device pads it: right-filled with zero bytes, or cut.
QByteArray padded(const QByteArray &bytes, int length)
{
    // For length 16, a key of 5 bytes gets 11 zero bytes, and one of 40 bytes is cut to 16, after
    // which the append adds nothing.
    QByteArray result = bytes.left(length);
    result.append(length - result.size(), '\0');
    return result;
}

// Gives 3, 10, 17 and so on, wrapping from 255 to 6. As 7 is odd, all 256 byte values occur before
// the pattern repeats, so zero and high bytes are covered as well.
QByteArray plaintextOf(int size)
{
    QByteArray data;
    for (int i = 0; i < size; ++i)
        data.append(char((i * 7 + 3) & 0xff));
    return data;
}

// Runs "openssl enc" on `input`; false when the tool fails.
bool openssl(const QString &cipher, bool decrypt, const QByteArray &key, const QByteArray &iv,
             const QByteArray &input, QByteArray *output)
{
    // -K and -iv take the raw bytes in hex, so the tool derives nothing from a password and works
    // with the same key as the device.
    QStringList args{QStringLiteral("enc"),
                     decrypt ? QStringLiteral("-d") : QStringLiteral("-e"),
                     QLatin1Char('-') + cipher,
                     QStringLiteral("-K"),
                     QString::fromLatin1(key.toHex()),
                     QStringLiteral("-iv"),
                     QString::fromLatin1(iv.toHex())};
    // OpenSSL keeps Blowfish in its legacy provider. Naming a provider stops the default one from
    // being loaded by itself, so both are named.
    if (cipher == QLatin1String("bf-cbc"))
        args << QStringLiteral("-provider") << QStringLiteral("legacy") << QStringLiteral("-provider")
             << QStringLiteral("default");
    QProcess tool;
    tool.start(QStringLiteral("openssl"), args);
    if (!tool.waitForStarted())
        return false;
    tool.write(input);
    // The tool reads until its input ends; with the channel left open it would wait for more and
    // waitForFinished() would time out.
    tool.closeWriteChannel();
    if (!tool.waitForFinished() || tool.exitCode() != 0)
        return false;
    *output = tool.readAllStandardOutput();
    return true;
}

QByteArray encrypt(const QString &cipher, const QByteArray &key, const QByteArray &iv,
                   const QByteArray &plain)
{
    // The sink is declared outside the block, so it outlives the device. The device is destroyed
    // before the data is taken, because the result must include the final padded block.
    QBuffer sink;
    {
        auto device = makeDevice(cipher, key, iv, &sink);
        // The text takes the place of the ciphertext, so a failed open shows up in the caller's
        // comparison.
        if (!device->open(QIODevice::WriteOnly))
            return QByteArray("open failed");
        device->write(plain);
    }
    return sink.data();
}

// Decrypts with reads of `step` bytes; *error tells whether a read failed.
QByteArray decrypt(const QString &cipher, const QByteArray &key, const QByteArray &iv,
                   const QByteArray &cipherText, int step, bool *error)
{
    QBuffer source;
    source.setData(cipherText);
    auto device = makeDevice(cipher, key, iv, &source);
    *error = !device->open(QIODevice::ReadOnly);
    QByteArray plain;
    QByteArray piece(step, Qt::Uninitialized);
    qint64 got = 0;
    // A read gives 0 at the end and a negative number on failure, and both end the loop. What was
    // decrypted before a failure is still returned.
    while (!*error && (got = device->read(piece.data(), step)) > 0)
        plain.append(piece.constData(), int(got));
    *error = *error || got < 0;
    return plain;
}

// A pipe-like device that has nothing to deliver yet and is not at its end.
class StalledDevice : public QIODevice
{
public:
    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }

protected:
    // Returning 0 means "nothing now"; -1 would report an error or the end.
    qint64 readData(char *, qint64) override { return 0; }
    qint64 writeData(const char *, qint64 size) override { return size; }
};
} // namespace

class tst_CryptedDevice : public QObject
{
    Q_OBJECT
private slots:
    void matchesOpensslBothWays_data();
    void matchesOpensslBothWays();
    void oneByteReadsEqualOneRead();
    void wrongKeyFailsAtTheEnd();
    void emptyFileIsAnEmptyStream();
    void refusedModes();
    void setDeviceWhileOpen();
    void reopenStartsFresh();
    void stalledDeviceDoesNotSpin();
    void dataStreamThroughDevice();
};

void tst_CryptedDevice::matchesOpensslBothWays_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<int>("size");
    for (const Cipher &c : kCiphers) {
        const QString name = QString::fromLatin1(c.name);
        const QByteArray longKey(40, 'k');
        // The sizes surround the block boundary, where padding changes: for a block of 16 they are
        // 0, 1, 15, 16, 17 and 1000.
        for (int size : {0, 1, c.blockSize - 1, c.blockSize, c.blockSize + 1, 1000}) {
            QTest::addRow("%s short key, empty iv, %d bytes", c.name, size)
                << name << QByteArray("s3cr3") << QByteArray() << size;
            // 40 bytes exceed the longest key (32) and the longest IV (16), so both must be cut
            // for every cipher.
            QTest::addRow("%s long key, long iv, %d bytes", c.name, size)
                << name << longKey << QByteArray(40, 'v') << size;
        }
    }
}

void tst_CryptedDevice::matchesOpensslBothWays()
{
    QFETCH(QString, cipher);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(int, size);
    // The name comes from a row built out of kCiphers, so the search finds an entry and the result
    // can be dereferenced.
    const Cipher &c = *std::find_if(std::begin(kCiphers), std::end(kCiphers),
                                    [&](const Cipher &x) { return cipher == QLatin1String(x.name); });
    // The tool gets key and IV already fitted, the device gets them raw. Equal output therefore
    // also proves that the device fits them the same way.
    const QByteArray toolKey = padded(key, c.keyLength);
    const QByteArray toolIv = padded(iv, c.blockSize);
    const QByteArray plain = plaintextOf(size);

    const QByteArray ours = encrypt(cipher, key, iv, plain);
    // Padding adds at least one byte, and a whole block when the text already fills its last one:
    // with blocks of 16, 15 bytes become 16 and 16 become 32; with blocks of 8, 1000 become 1008.
    QCOMPARE(ours.size(), (size / c.blockSize + 1) * c.blockSize);
    QByteArray theirs;
    QVERIFY(openssl(cipher, false, toolKey, toolIv, plain, &theirs));
    // Compared as hex so that a mismatch prints readably.
    QCOMPARE(ours.toHex(), theirs.toHex());

    QByteArray decrypted;
    QVERIFY(openssl(cipher, true, toolKey, toolIv, ours, &decrypted));
    QCOMPARE(decrypted, plain);
    bool error = false;
    QCOMPARE(decrypt(cipher, key, iv, theirs, 4096, &error), plain);
    QVERIFY(!error);
}

void tst_CryptedDevice::oneByteReadsEqualOneRead()
{
    for (const Cipher &c : kCiphers) {
        const QString name = QString::fromLatin1(c.name);
        // 333 is no multiple of 8 or 16; both paddings bring it to 336. One-byte reads make the
        // device hand out a block in parts, and 100000 asks for more than there is.
        const QByteArray plain = plaintextOf(333);
        const QByteArray cipherText = encrypt(name, "key", "iv", plain);
        bool error = false;
        QCOMPARE(decrypt(name, "key", "iv", cipherText, 1, &error), plain);
        QVERIFY(!error);
        QCOMPARE(decrypt(name, "key", "iv", cipherText, 100000, &error), plain);
        QVERIFY(!error);
    }
}

void tst_CryptedDevice::wrongKeyFailsAtTheEnd()
{
    // Several wrong keys: each may by chance decrypt to valid padding, but not all of them.
    const QByteArray cipherText =
        encrypt(QStringLiteral("aes-128-cbc"), "right", QByteArray(), plaintextOf(100));
    // A wrong key leaves valid-looking padding about once in 256 tries. Two such hits among the
    // eight keys are tolerated, and as keys and text are fixed, the count is the same on every
    // run.
    int failures = 0;
    for (char k = 'a'; k <= 'h'; ++k) {
        bool error = false;
        const QByteArray plain =
            decrypt(QStringLiteral("aes-128-cbc"), QByteArray(1, k), QByteArray(), cipherText, 4096, &error);
        failures += error ? 1 : 0;
        QVERIFY(plain != plaintextOf(100));
    }
    QVERIFY(failures >= 6);

    bool error = false;
    // 100 bytes encrypt to 112. Cutting 5 leaves 107, six whole blocks and 11 stray bytes.
    decrypt(QStringLiteral("aes-128-cbc"), "right", QByteArray(), cipherText.left(cipherText.size() - 5),
            4096, &error);
    QVERIFY(error); // truncated ciphertext
}

void tst_CryptedDevice::emptyFileIsAnEmptyStream()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("empty")));
    // Opening for writing and closing again creates the file with no content.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    yvAESCryptedIODevice device("k", QByteArray(), &file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    char byte;
    // Even an empty text encrypts to one padding block, so a file of 0 bytes is no regular
    // ciphertext. It must still read as an end and not as an error.
    QCOMPARE(device.read(&byte, 1), qint64(0));
    QVERIFY(device.atEnd());
}

void tst_CryptedDevice::refusedModes()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f")));
    yvAESCryptedIODevice device("k", QByteArray(), &file);
    QVERIFY(!device.open(QIODevice::ReadWrite));
    QVERIFY(!device.open(QIODevice::WriteOnly | QIODevice::Append));
    // A refused mode must be turned down before the underlying file is opened.
    QVERIFY(!file.isOpen());

    // Creates the file, which has to exist before it can be opened for reading.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!device.open(QIODevice::WriteOnly)); // the file is open in another mode
    QVERIFY(device.open(QIODevice::ReadOnly));   // the same mode is accepted
}

void tst_CryptedDevice::setDeviceWhileOpen()
{
    QBuffer first;
    QBuffer second;
    yvAESCryptedIODevice device("k", QByteArray(), &first);
    QVERIFY(device.open(QIODevice::WriteOnly));
    QVERIFY(!device.setDevice(&second));
    device.close();
    // The device opened this buffer itself, so closing the device must close the buffer as well.
    QVERIFY(!first.isOpen());
    QVERIFY(device.setDevice(&second));
    QVERIFY(device.setDevice(nullptr));
}

void tst_CryptedDevice::reopenStartsFresh()
{
    QBuffer sink;
    yvAESCryptedIODevice device("k", QByteArray(), &sink);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Truncate));
        device.write("same text");
        device.finish(); // an explicit finish followed by close must not add a second final block
        device.close();
        // "same text" has 9 bytes and fits one block of 16. A second final block, or output left
        // from round one, would make it 32.
        QCOMPARE(sink.data().size(), 16);
    }
    // CBC chains each block to the one before, so a cipher state carried over from round one would
    // give other bytes than a new device does.
    QCOMPARE(sink.data(), encrypt(QStringLiteral("aes-128-cbc"), "k", QByteArray(), "same text"));
}

void tst_CryptedDevice::stalledDeviceDoesNotSpin()
{
    StalledDevice stalled;
    QVERIFY(stalled.open(QIODevice::ReadOnly));
    yvAESCryptedIODevice device("k", QByteArray(), &stalled);
    QVERIFY(device.open(QIODevice::ReadOnly));
    char buffer[64];
    // The read has to come back with 0 instead of asking the source again and again.
    QCOMPARE(device.read(buffer, sizeof buffer), qint64(0));
    // No data for now must not be taken for the end of the stream.
    QVERIFY(!device.atEnd());
}

void tst_CryptedDevice::dataStreamThroughDevice()
{
    QBuffer sink;
    {
        // The block destroys the writing device, so its last block is in the sink before the
        // reading starts.
        yvAESCryptedIODevice device("k", QByteArray(), &sink);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QDataStream out(&device);
        out << QString::fromUtf8("Привет") << 42.5;
    }
    sink.open(QIODevice::ReadOnly);
    sink.close();
    yvAESCryptedIODevice device("k", QByteArray(), &sink);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QDataStream in(&device);
    QString text;
    double number = 0;
    in >> text >> number;
    // A stream that ended too early would leave ReadPastEnd here.
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(text, QString::fromUtf8("Привет"));
    QCOMPARE(number, 42.5);
}

// No application object is created; the waitFor calls in openssl() block by themselves and need no
// event loop.
QTEST_APPLESS_MAIN(tst_CryptedDevice)
#include "tst_crypteddevice.moc"
