/*
 * Keeps the progress, status text, working directory and cancel flag for import sources. Step()
 * maps the percentage of one stage into the range given to SetRange() and passes it to
 * SetProgress(), which emits the signal. PrepareImport() clears progress, text and flag but leaves
 * the range and the working directory as they are.
 */
#include "import/csource.h"

CSource::CSource(QObject *parent) : QObject(parent), rangeBegin(0), rangeEnd(0), progress(0), cancelled(false)
{
}

void CSource::SetRange(int begin, int end)
{
    rangeBegin = begin;
    rangeEnd = end;
}

void CSource::ResetRange()
{
    SetRange(0, 0);
}

void CSource::Step(int percent)
{
    // An end of 0 stands for no range, as after ResetRange().
    if (rangeEnd == 0)
        return;
    // In a range of 2000 to 6000, 50 percent gives 2000 + 2000 = 4000, which is signalled if
    // progress is below 3900.
    const int value = ScaleToRange(percent) + rangeBegin;
    // Advances of one percent or less are not worth a signal.
    if (value - progress > 100)
        SetProgress(value);
}

int CSource::ScaleToRange(int percent)
{
    return static_cast<int>(percent / 100.0 * (rangeEnd - rangeBegin));
}

void CSource::SetProgress(int value)
{
    progress = value;
    emit ImportStateChanged(progress, stateText);
}

void CSource::SetStateText(const QString &text)
{
    stateText = text;
    emit ImportStateChanged(progress, stateText);
}

void CSource::SetState(int value, const QString &text)
{
    progress = value;
    stateText = text;
    emit ImportStateChanged(progress, stateText);
}

bool CSource::OpenWorkingDirectory(const QString &path, const QString &key, bool)
{
    wdPath = path;
    wdKey = key;
    return true;
}

void CSource::CloseWorkingDirectory()
{
    wdPath.clear();
    wdKey.clear();
}

bool CSource::HasWorkingDirectory()
{
    return !wdPath.isEmpty();
}

bool CSource::PrepareImport()
{
    progress = 0;
    stateText.clear();
    cancelled.store(false, std::memory_order_relaxed);
    return true;
}

int CSource::GetProgress(bool inPercent)
{
    return inPercent ? progress / 100 : progress;
}

QString CSource::GetStateText()
{
    return stateText;
}

void CSource::Cancel()
{
    // Relaxed order is enough, since the flag passes no other data between threads.
    cancelled.store(true, std::memory_order_relaxed);
}

bool CSource::IsCancelled()
{
    return cancelled.load(std::memory_order_relaxed);
}
