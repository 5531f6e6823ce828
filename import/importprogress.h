#ifndef IMPORTPROGRESS_H
#define IMPORTPROGRESS_H

#include <QCoreApplication>
#include <QString>

// The fixed points of an import's progress bar, in hundredths of a percent, with their texts
// (translated in the context of CMarlekSource).
namespace ImportProgress
{
struct Mark {
    int value;
    const char *text;
};

inline constexpr Mark PreImport{100, QT_TRANSLATE_NOOP("CMarlekSource", "Pre-import phase...")};
inline constexpr Mark PreImportDone{200, QT_TRANSLATE_NOOP("CMarlekSource", "Pre-import done.")};
// The reports share the bar from the end of the pre-import to the start of the processing.
inline constexpr int FilesBegin = 200;
inline constexpr int FilesEnd = 5000;
inline constexpr Mark Processing{5000, QT_TRANSLATE_NOOP("CMarlekSource", "Processing raw data...")};
// Step n of StepCount starts at value + share × (n − 1); its text is followed by " (n/StepCount)".
inline constexpr Mark Steps{5000, QT_TRANSLATE_NOOP("CMarlekSource", "Processing phase")};
inline constexpr int StepShare = 880;
inline constexpr int StepCount = 6;
inline constexpr Mark Service{9500, QT_TRANSLATE_NOOP("CMarlekSource", "Service phase...")};
inline constexpr Mark Calendar{9700, QT_TRANSLATE_NOOP("CMarlekSource", "Calendar phase...")};
inline constexpr Mark PostImport{9900, QT_TRANSLATE_NOOP("CMarlekSource", "Post-import phase...")};
inline constexpr Mark Done{10000, QT_TRANSLATE_NOOP("CMarlekSource", "Post-import done.")};

// The bar as the window shows it: each phase (the pre-import, the files, the processing) fills it
// on its own, so that while files load it reads the share of them loaded, not a share of a whole
// whose processing may take a moment or as long again.
inline int phaseValue(int marks)
{
    const auto share = [marks](int begin, int end) {
        return int(qint64(marks - begin) * 10000 / (end - begin));
    };
    if (marks < FilesBegin)
        return share(0, FilesBegin);
    if (marks < FilesEnd)
        return share(FilesBegin, FilesEnd);
    return share(FilesEnd, Done.value);
}

inline QString text(const Mark &mark)
{
    return QCoreApplication::translate("CMarlekSource", mark.text);
}
// Where the bar stands, and what it says, while step n (from 1) of the processing runs.
inline int stepValue(int n)
{
    return Steps.value + StepShare * (n - 1);
}

inline QString stepText(int n)
{
    return text(Steps) + QStringLiteral(" (%1/%2)").arg(n).arg(StepCount);
}
} // namespace ImportProgress

#endif
