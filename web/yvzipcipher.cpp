/*
 * Runs a stream cipher over a buffer in place. The constructor mixes the password into m_keys
 * through update, and from then on the keys depend on each plain byte handled so far. One object
 * therefore serves one entry, front to back and in one direction: the header first, then the body.
 */
#include "web/yvzipcipher.h"

#include <QRandomGenerator>

#include <zlib.h>

namespace
{
quint32 crcStep(quint32 crc, quint8 byte)
{
    static const z_crc_t *const table = get_crc_table();
    return table[(crc ^ byte) & 0xff] ^ (crc >> 8);
}
} // namespace

YVZipCipher::YVZipCipher(const QByteArray &password) : m_keys{0x12345678, 0x23456789, 0x34567890}
{
    for (char byte : password)
        update(static_cast<quint8>(byte));
}

quint8 YVZipCipher::keyByte() const
{
    const quint32 temp = (m_keys[2] & 0xffff) | 2;
    return static_cast<quint8>((temp * (temp ^ 1)) >> 8);
}

void YVZipCipher::update(quint8 plain)
{
    m_keys[0] = crcStep(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xff)) * 134775813u + 1;
    m_keys[2] = crcStep(m_keys[2], static_cast<quint8>(m_keys[1] >> 24));
}

void YVZipCipher::decrypt(char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        // The key byte comes from the keys as they stand before this byte; update then needs the
        // recovered plain byte, or everything after it decodes wrongly.
        const quint8 plain = static_cast<quint8>(data[i]) ^ keyByte();
        update(plain);
        data[i] = static_cast<char>(plain);
    }
}

void YVZipCipher::encrypt(char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        const quint8 plain = static_cast<quint8>(data[i]);
        data[i] = static_cast<char>(plain ^ keyByte());
        update(plain);
    }
}

QByteArray YVZipCipher::encryptedHeader(quint32 crc)
{
    QByteArray header(HeaderSize, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (int i = 0; i < HeaderSize - 2; ++i)
        header[i] = static_cast<char>(random->bounded(256));
    // A CRC of 0x12345678 puts 0x34 and 0x12 in the last two bytes before encryption.
    header[HeaderSize - 2] = static_cast<char>(crc >> 16);
    header[HeaderSize - 1] = static_cast<char>(crc >> 24);
    encrypt(header.data(), header.size());
    return header;
}
