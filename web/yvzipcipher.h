#ifndef YVZIPCIPHER_H
#define YVZIPCIPHER_H

#include <QByteArray>
#include <QtGlobal>

// The traditional PKWARE stream cipher of zip entries: three keys driven by the plaintext, set up
// from the password. Every encrypted entry starts with a 12-byte header whose last byte is the high
// byte of the entry's CRC.
class YVZipCipher
{
public:
    static const int HeaderSize = 12;

    explicit YVZipCipher(const QByteArray &password);

    void decrypt(char *data, qint64 size);
    void encrypt(char *data, qint64 size);

    // A fresh random header for an entry with that CRC, already encrypted.
    QByteArray encryptedHeader(quint32 crc);

private:
    quint8 keyByte() const;
    void update(quint8 plain);

    quint32 m_keys[3];
};

#endif
