// Arbitrary bytes as the plain stream of a statement control file after its magic and version:
// the reader must never read past the data, never allocate without bound, and leave the stack as
// it was whenever it refuses the stream.
#include "query/cconstraintstack.h"

#include <QDataStream>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    CConstraintStack stack;
    stack.Set(QVariantMap{{QStringLiteral("Table"), QStringLiteral("t")},
                          {QStringLiteral("Stmt"), QStringLiteral("c")},
                          {QStringLiteral("Data"), QVariantList{QStringLiteral("1")}}});
    const auto current = stack.Current();
    const auto history = stack.History();

    QDataStream in(bytes);
    in.setVersion(12);
    if (!stack.Read(in)) {
        if (stack.Current() != current || stack.History() != history)
            std::abort();
        return 0;
    }
    // Whatever was accepted can be written and read back.
    QByteArray again;
    {
        QDataStream out(&again, QIODevice::WriteOnly);
        out.setVersion(12);
        stack.Write(out);
    }
    QDataStream reread(again);
    reread.setVersion(12);
    CConstraintStack copy;
    if (!copy.Read(reread) || copy.Current().size() != stack.Current().size() ||
        copy.History().size() != stack.History().size())
        std::abort();
    return 0;
}
