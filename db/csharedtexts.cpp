#include "db/csharedtexts.h"

#include <cstring>
#include <utility>

namespace
{
// A small result, such as most report statements give, would spend more on the slots than it
// saves: the first rows of a column make their own strings.
const int kFirstSharedText = 256;
// Enough slots for the names of a few hundred items or stores.
const int kSlotBits = 11;
const int kSlots = 1 << kSlotBits;
// A column keeps looking while at least one in kHitShare of each window's lookups finds its text:
// below that, the lookups cost more than the strings they save. The window is longer than the
// round of a column that repeats a thousand names in turn.
const int kWindow = 4096;
const int kHitShare = 4;

// Eight bytes at a time: result texts are short.
uint hashBytes(const char *data, int size)
{
    quint64 h = quint64(size) * 0x9E3779B97F4A7C15ull;
    int at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word;
        std::memcpy(&word, data + at, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (at < size) {
        quint64 word = 0;
        std::memcpy(&word, data + at, size_t(size - at));
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return uint(h >> 32);
}
} // namespace

CSharedTexts::CSharedTexts() = default;
CSharedTexts::CSharedTexts(CSharedTexts &&) noexcept = default;
CSharedTexts &CSharedTexts::operator=(CSharedTexts &&) noexcept = default;
CSharedTexts::~CSharedTexts() = default;

QVariant CSharedTexts::value(const char *data, int size)
{
    if (size == 0 || !worthLooking())
        return QVariant(QLatin1String(data, size));
    const uint hash = hashBytes(data, size);
    // Two slots for each hash, the text met last in the first: two texts of the same slot then
    // both keep theirs.
    Slot *pair = &table[(hash >> (32 - kSlotBits)) & ~1u];
    ++lookups;
    for (int i = 0; i < 2; ++i) {
        const Slot &slot = pair[i];
        if (slot.hash == hash && slot.value.size() == size && slot.value == QLatin1String(data, size)) {
            ++hits;
            return QVariant(slot.value);
        }
    }
    std::swap(pair[0], pair[1]);
    pair[0].hash = hash;
    pair[0].value = QLatin1String(data, size);
    return QVariant(pair[0].value);
}

bool CSharedTexts::worthLooking()
{
    if (table && lookups < kWindow)
        return true;
    if (table) {
        if (hits * kHitShare < lookups) {
            table.reset();
            return false;
        }
        lookups = hits = 0;
        return true;
    }
    if (made < kFirstSharedText) {
        ++made;
        if (made == kFirstSharedText)
            table.reset(new Slot[kSlots]);
    }
    return false;
}
