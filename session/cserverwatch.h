#ifndef CSERVERWATCH_H
#define CSERVERWATCH_H

#include "db/pg/cpgdb.h"

#include <QObject>
#include <QString>

#include <memory>

class CServerSession;
class QSocketNotifier;

// Listens on a shared session's primary for the imports of other managers: the importer notifies
// the channel "<schema>_import" in its transaction, so the notification comes at its commit. Runs
// on the window's thread, woken by the connection's socket; also tells the newest import the
// primary holds, to compare a read server's with.
class CServerWatch : public QObject
{
    Q_OBJECT
public:
    explicit CServerWatch(QObject *parent = nullptr);
    ~CServerWatch() override;

    bool Start(const CServerSession &session, const QString &password, QString *error);
    void Stop();
    // The newest import on the primary; -1 when it can't be read.
    qint64 LastImport();

signals:
    void Imported();
    // The connection to the primary is gone: the server's message.
    void Lost(QString message);

private:
    void readNotifications();

    CPgDB db;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray channel;
};

#endif
