#ifndef CSHAREDTEXTS_H
#define CSHAREDTEXTS_H

#include <QString>
#include <QVariant>

#include <memory>

// The strings of one result column. A column whose rows repeat a few texts (a store's name, a
// day) hands each row the string an earlier row made of the same text, so a long result holds
// one copy of each and its rows cost no allocation for it. A column whose texts rarely repeat
// stops looking them up.
class CSharedTexts
{
public:
    CSharedTexts();
    CSharedTexts(CSharedTexts &&) noexcept;
    CSharedTexts &operator=(CSharedTexts &&) noexcept;
    ~CSharedTexts();

    // The text as a string variant, one byte per character.
    QVariant value(const char *data, int size);

private:
    struct Slot {
        uint hash = 0;
        QString value;
    };
    bool worthLooking();

    // Made once the column's first rows have made their own strings; dropped for good when
    // a window finds too few texts.
    std::unique_ptr<Slot[]> table;
    int made = 0;
    // Of the current window.
    int lookups = 0;
    int hits = 0;
};

#endif
