/*
 * Keeps a read-only connection to the primary listening on the schema's import channel and turns
 * what arrives on its socket into the signals Imported and Lost. Start creates the notifier only
 * after the listen has worked, and Stop drops it before closing, so a notifier that exists means a
 * connection that was opened and not yet stopped. readNotifications and LastImport rely on that.
 */
#include "session/cserverwatch.h"

#include "session/cserverlink.h"
#include "session/cserversession.h"

#include <QDebug>
#include <QSocketNotifier>

#include <libpq-fe.h>

CServerWatch::CServerWatch(QObject *parent) : QObject(parent) {}

CServerWatch::~CServerWatch()
{
    Stop();
}

bool CServerWatch::Start(const CServerSession &session, const QString &password, QString *error)
{
    Stop();
    channel = (session.schema + QStringLiteral("_import")).toUtf8();
    if (!CServerLink::Open(&db, session.primary, password, session.schema, true, 0, error))
        return false;
    if (!db.ExecStmt(QStringLiteral("listen ") + db.QuoteIdentifier(QString::fromUtf8(channel)))) {
        *error = QStringLiteral("can't listen for the imports of other managers: ") + db.LastError();
        db.Close();
        return false;
    }
    notifier.reset(new QSocketNotifier(PQsocket(db.GetHandle()), QSocketNotifier::Read));
    connect(notifier.get(), &QSocketNotifier::activated, this, &CServerWatch::readNotifications);
    return true;
}

void CServerWatch::Stop()
{
    // The notifier goes first, as it must not watch a socket that is already closed.
    notifier.reset();
    db.Close();
}

qint64 CServerWatch::LastImport()
{
    QVariantList rows;
    const bool read =
        db.IsOpen() && db.ExecStmt(QStringLiteral("select coalesce(max(srvimp_id_impid), 0) as v_n_last from "
                                                  "SrvImport"),
                                   &rows);
    // The statement's wait may have taken in notifications the socket will not tell of again.
    if (notifier)
        QMetaObject::invokeMethod(this, &CServerWatch::readNotifications, Qt::QueuedConnection);
    return read && rows.size() == 1 ? qint64(rows.first().toDouble()) : -1;
}

void CServerWatch::readNotifications()
{
    // A call queued by LastImport can arrive after Stop.
    if (!notifier)
        return;
    PGconn *handle = db.GetHandle();
    // PQnotifies only hands out what PQconsumeInput has already taken in, so this comes first.
    if (!PQconsumeInput(handle) || PQstatus(handle) == CONNECTION_BAD) {
        // Copied before Stop closes the handle that owns the message.
        const QString message = QString::fromUtf8(PQerrorMessage(handle)).trimmed();
        qWarning() << this << "::readNotifications(): the connection to the primary is lost -" << message;
        Stop();
        emit Lost(message);
        return;
    }
    bool imported = false;
    // Several notifications read in one go give a single Imported.
    while (PGnotify *notification = PQnotifies(handle)) {
        imported = imported || channel == notification->relname;
        qDebug() << this << "::readNotifications():" << notification->relname << notification->extra;
        PQfreemem(notification);
    }
    if (imported)
        emit Imported();
}
