// Feeds mutated packages to YVZip: every entry is looked up, read and extracted, with the seed's
// password and without one.
#include "web/yvzip.h"
#include "web/yvzipwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <minizip/unzip.h>

#include <cstdint>

namespace
{
const int kMaxEntries = 16;

QStringList entryNames(const QString &path)
{
    QStringList names;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return names;
    for (int ok = unzGoToFirstFile(zip); ok == UNZ_OK && names.size() < kMaxEntries;
         ok = unzGoToNextFile(zip)) {
        // The library leaves a name that fills the buffer unterminated: keep the last byte for it.
        char name[300] = {};
        if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) == UNZ_OK)
            names << QString::fromLocal8Bit(name);
    }
    unzClose(zip);
    return names;
}
} // namespace

// Runs before the corpus is read: the seed package is made from the test page set each time.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QString error;
    if (YVZipWriter::write(QStringLiteral(MARLEK_FUZZ_SEED_DIR "/pages.pkg"),
                           QDir(QStringLiteral(MARLEK_TEST_PAGES)), "pw", &error) < 0)
        qWarning("fuzz_zip: no seed package: %s", qPrintable(error));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.pkg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    file.close();

    const QStringList names = entryNames(path);
    for (const QString &password : {QStringLiteral("pw"), QString()}) {
        YVZip zip;
        if (!zip.open(path, password))
            continue;
        for (const QString &name : names) {
            QByteArray bytes;
            zip.hasFile(name);
            zip.readFile(name, bytes);
            zip.extractFile(name, dir.filePath(QStringLiteral("out")));
        }
    }
    return 0;
}
