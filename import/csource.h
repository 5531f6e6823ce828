#ifndef CSOURCE_H
#define CSOURCE_H

#include "import/importprogress.h"

#include <QObject>
#include <QString>

#include <atomic>

// An import source: brings the data of one kind of point-of-sale system into a session database.
// Carries the progress model (hundredths of a percent, 0..10000, with a status text) and the
// cancel flag, which another thread may raise at any time.
class CSource : public QObject
{
    Q_OBJECT

public:
    explicit CSource(QObject *parent = nullptr);

    virtual void SetRange(int begin, int end);
    virtual void ResetRange();
    virtual void Step(int percent);
    virtual int ScaleToRange(int percent);
    virtual void SetProgress(int value);
    virtual void SetStateText(const QString &text);
    virtual void SetState(int value, const QString &text);
    void SetState(const ImportProgress::Mark &mark) { SetState(mark.value, ImportProgress::text(mark)); }
    virtual bool OpenWorkingDirectory(const QString &path, const QString &key, bool create);
    virtual void CloseWorkingDirectory();
    virtual bool HasWorkingDirectory();
    virtual bool PrepareImport();
    virtual bool FinishImport() = 0;
    virtual int ImportDirectory(const QString &dir) = 0;
    virtual bool ImportFile(const QString &path) = 0;
    virtual bool IsFileValid(const QString &path) = 0;
    virtual int GetProgress(bool inPercent);
    virtual QString GetStateText();
    virtual void Cancel();
    virtual bool IsCancelled();

signals:
    void ImportStateChanged(int progress, const QString &text);

protected:
    QString wdPath;
    QString wdKey;
    int rangeBegin;
    int rangeEnd;
    int progress;
    std::atomic<bool> cancelled;
    QString stateText;
};

#endif
