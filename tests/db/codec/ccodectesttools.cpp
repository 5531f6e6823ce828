/*
 * Opens SQLite databases for the codec tests and recomputes the encrypted page format with the
 * openssl command-line tool. A key goes through cliCodecKey to a 16-byte database key, which
 * cliPage combines with the page number to get that page's AES key and IV. Each digest or cipher
 * step is a process of its own, so deriving one database key starts 122 of them. A step that fails
 * gives empty bytes rather than an error.
 */
#include "ccodectesttools.h"

#include "db/codec/sqlitekey.h"

#include <QFile>
#include <QProcess>

namespace CodecTestTools
{

sqlite3 *open(const QString &path, const QByteArray &key)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (!key.isEmpty())
        sqlite3_key(db, key.constData(), key.size());
    return db;
}

QString value(sqlite3 *db, const QString &sql, QString *error)
{
    sqlite3_stmt *statement = nullptr;
    QString result;
    // Only the first statement in sql runs, and only its first row is read. No row and SQL NULL
    // both give an empty string, so failure shows only in error, which stays untouched on success.
    int code = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_step(statement);
    if (code == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    else if (code != SQLITE_DONE && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return result;
}

bool exec(sqlite3 *db, const QString &sql, QString *error)
{
    char *message = nullptr;
    const int code = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (code != SQLITE_OK && error)
        *error = QString::fromUtf8(message);
    sqlite3_free(message);
    return code == SQLITE_OK;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray openssl(const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForStarted())
        return QByteArray();
    process.write(input);
    // The tool reads its input to the end, so it finishes only once this channel is closed.
    process.closeWriteChannel();
    process.waitForFinished();
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

namespace
{
QByteArray md5(const QByteArray &data)
{
    return openssl({QStringLiteral("md5"), QStringLiteral("-binary")}, data);
}

QByteArray md5Rounds(QByteArray data)
{
    for (int i = 0; i < 51; ++i)
        data = md5(data);
    return data;
}

QByteArray le32(quint32 v)
{
    QByteArray out(4, 0);
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (8 * i));
    return out;
}

// The IV seeds: z = p + 1, four rounds of the generator with multiplier 40692 and modulus
// 2147483399, computed here with 64-bit arithmetic instead of Schrage's decomposition.
QByteArray ivSeeds(quint32 pgno)
{
    qint64 z = qint64(pgno) + 1;
    QByteArray seeds;
    for (int i = 0; i < 4; ++i) {
        // For page 1, z starts at 2, so the first seed is 2 * 40692 = 81384, stored as E8 3D 01
        // 00.
        z = (z * 40692) % 2147483399;
        seeds += le32(quint32(z));
    }
    return seeds;
}
} // namespace

QByteArray cliCodecKey(const QByteArray &key)
{
    const QByteArray padding =
        QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    // Always 32 bytes: a 3-byte key is followed by the first 29 padding bytes, a longer key is
    // cut.
    const QByteArray userPad = (key.left(32) + padding).left(32);
    const QByteArray digest = md5Rounds(padding);
    QByteArray ownerKey = userPad;
    // Each round encrypts the previous round's output under the digest with every byte XORed with
    // i; round 0 uses the digest unchanged.
    for (int i = 0; i < 20; ++i) {
        QByteArray roundKey = digest;
        for (char &c : roundKey)
            c = char(c ^ i);
        ownerKey = openssl({QStringLiteral("enc"), QStringLiteral("-rc4"), QStringLiteral("-K"),
                            QString::fromLatin1(roundKey.toHex()), QStringLiteral("-provider"),
                            QStringLiteral("legacy"), QStringLiteral("-provider"), QStringLiteral("default")},
                           ownerKey);
    }
    return md5Rounds(userPad + ownerKey);
}

QByteArray cliPage(const QByteArray &dbKey, quint32 pgno, const QByteArray &page, bool encrypt)
{
    const QByteArray key = md5(dbKey + le32(pgno) + QByteArray("kWoP"));
    const QByteArray iv = md5(ivSeeds(pgno));
    // Without -nopad, encryption would add a block and the page would no longer keep its size.
    return openssl({QStringLiteral("enc"), encrypt ? QStringLiteral("-e") : QStringLiteral("-d"),
                    QStringLiteral("-aes-128-cbc"), QStringLiteral("-nopad"), QStringLiteral("-K"),
                    QString::fromLatin1(key.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex())},
                   page);
}

} // namespace CodecTestTools
