// Arbitrary bytes as the plain stream of a statement control file after its magic and version:
// the reader must never read past the data, never allocate without bound, and leave the stack as
// it was whenever it refuses the stream. What follows the stack is the saved views' text, read as
// the file holds it (a stream text) and, so that mutations reach the JSON itself, as UTF-8: the
// views kept must be sound and write and read back alike.
#include "query/cconstraintstack.h"
#include "query/csessionviews.h"

#include <QDataStream>

#include <cstdint>
#include <cstdlib>

// Whole stacks for every allocation: the leak the framework's JSON parser has on a broken nested
// text is known by its caller only, and the framework is built without frame pointers.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace
{
void checkViews(const QString &json)
{
    CSessionViews views;
    int dropped = 0;
    if (!views.FromJson(json, &dropped))
        return;
    const QVariantList list = views.List();
    if (list.size() > CSessionViews::MaxViews)
        std::abort();
    for (const QVariant &entry : list) {
        CSessionViews::View view;
        if (!views.Find(entry.toMap().value(QStringLiteral("Name")).toString(), &view) ||
            !CSessionViews::IsSound(view))
            std::abort();
    }
    CSessionViews again;
    if (!again.FromJson(views.ToJson(), &dropped) || dropped != 0 || again.List() != list)
        std::abort();
}

// Whatever was accepted, less what a page could not have set, can be written and read back.
void checkRoundTrip(CConstraintStack &stack)
{
    stack.DropUnstorable();
    for (const auto &c : stack.Current())
        if (!CConstraintStack::IsStorable(c))
            std::abort();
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
}
} // namespace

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
    const int end = int(in.device()->pos());
    checkRoundTrip(stack);
    QString json;
    in >> json;
    if (in.status() == QDataStream::Ok)
        checkViews(json);
    checkViews(QString::fromUtf8(bytes.mid(end)));
    return 0;
}
