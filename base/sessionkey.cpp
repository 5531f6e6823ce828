#include "base/sessionkey.h"

#include <QCryptographicHash>

namespace
{
// Build constants: sessions written by one build open only in builds with the same two values.
const unsigned char kSalt[20] = {0x4d, 0x9a, 0x21, 0xe7, 0x5c, 0x03, 0xb8, 0x76, 0x1f, 0xd2,
                                 0x64, 0x38, 0xaf, 0x0e, 0x95, 0xc1, 0x7b, 0x2a, 0xe0, 0x53};
const char kFixedText[] = "MarlekAnalyticsCacheV140";
static_assert(sizeof(kFixedText) - 1 == 24, "the fixed text has 24 characters");
} // namespace

QString builtInSessionKeyText()
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(reinterpret_cast<const char *>(kSalt), sizeof(kSalt));
    sha1.addData(kFixedText, sizeof(kFixedText) - 1);
    return QString::fromLatin1(sha1.result().toBase64());
}
