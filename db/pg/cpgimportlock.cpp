/*
 * Lets one connection at a time import into a schema, through a PostgreSQL advisory lock keyed by
 * a hash of the schema's name. Acquire() takes it in a short transaction that bounds the wait;
 * Release() or the destructor gives it back on the same connection. When another connection keeps
 * it, Acquire() ends its failed transaction, then has holder() and HeldBy() look that connection
 * up for the message.
 */
#include "db/pg/cpgimportlock.h"

#include "db/pg/cpgdb.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <libpq-fe.h>

namespace
{
const char LockNotAvailable[] = "55P03";
} // namespace

CPgImportLock::CPgImportLock(CPgDB *db, const QString &schema) : db(db), schema(schema), key(KeyFor(schema))
{
}

CPgImportLock::~CPgImportLock()
{
    Release();
}

qint64 CPgImportLock::KeyFor(const QString &schema)
{
    const QByteArray digest = QCryptographicHash::hash(schema.toUtf8(), QCryptographicHash::Sha256);
    // Big-endian whatever the machine's own byte order, so that every host gets the same key. A
    // first byte of 0x80 or more makes it negative, which a bigint takes too.
    return qFromBigEndian<qint64>(digest.constData());
}

bool CPgImportLock::Acquire(int waitMs)
{
    error.clear();
    busy = false;
    // The server counts session locks: one taken twice would need two unlocks.
    if (held)
        return true;
    // The wait is the server's: lock_timeout ends it, for this transaction only. A session lock
    // taken in a transaction outlives it.
    const QString take =
        QStringLiteral("begin; set local lock_timeout = %1; select pg_advisory_lock(%2); commit")
            .arg(qMax(1, waitMs))
            .arg(key);
    if (db->ExecStmt(take)) {
        held = true;
        return true;
    }
    // Read before the rollback and holder()'s query, which use the same connection and may replace
    // it.
    const QString message = db->LastError();
    busy = db->LastErrorCode() == LockNotAvailable;
    // The failed transaction is still open, and the server refuses holder()'s query in it until it
    // is rolled back.
    if (db->IsOpen() && PQtransactionStatus(db->GetHandle()) != PQTRANS_IDLE)
        db->ExecStmt(QStringLiteral("rollback"));
    error =
        busy ? QStringLiteral("Another import into session %1 is running (%2): wait until it has finished, "
                              "then import again.")
                   .arg(schema, holder())
             : QStringLiteral("Can't lock session %1 for the import: %2").arg(schema, message);
    return false;
}

void CPgImportLock::Release()
{
    if (!held)
        return;
    held = false;
    // A closed connection took its lock with it.
    if (db->IsOpen())
        db->ExecStmt(QStringLiteral("select pg_advisory_unlock(%1)").arg(key));
}

CPgImportLock::Holder CPgImportLock::HeldBy()
{
    // pg_locks shows the key as two unsigned halves, the high one in classid, the low one in
    // objid: key -1 gives 4294967295 for both.
    const quint64 bits = quint64(key);
    const QString query =
        QStringLiteral(
            "select a.pid, coalesce(a.application_name, ''), coalesce(a.usename::text, ''), "
            "coalesce(host(a.client_addr), ''), "
            "coalesce(to_char(coalesce(a.xact_start, a.backend_start), 'YYYY-MM-DD HH24:MI:SS TZ'), '') "
            "from pg_locks l left join pg_stat_activity a on a.pid = l.pid "
            "where l.locktype = 'advisory' and l.granted and l.objsubid = 1 "
            "and l.database = (select oid from pg_database where datname = current_database()) "
            "and l.classid = %1 and l.objid = %2")
            .arg(bits >> 32)
            .arg(bits & 0xffffffffu);
    QVariantList rows;
    Holder holder;
    if (!db->ExecStmt(query, &rows) || rows.isEmpty())
        return holder;
    const QVariantList row = rows.first().toList();
    // Texts arrive one byte per character, as the pages take them.
    const auto text = [&row](int column) {
        // An é arrives as U+00C3 U+00A9, becomes the bytes C3 A9 and is decoded to one é.
        return QString::fromUtf8(row.value(column).toString().toLatin1());
    };
    holder.seen = true;
    holder.pid = text(0);
    holder.application = text(1);
    holder.user = text(2);
    holder.address = text(3);
    holder.since = text(4);
    return holder;
}

// The connection that holds the key. A role without the right to see other roles' activity gets
// no address; the texts say so.
QString CPgImportLock::holder()
{
    const Holder who = HeldBy();
    if (!who.seen)
        return QStringLiteral("its holder has just let it go, or can't be seen");
    const auto shown = [](const QString &text) {
        return text.isEmpty() ? QStringLiteral("not shown") : QLatin1Char('"') + text + QLatin1Char('"');
    };
    return QStringLiteral("server process %1, application %2, user %3, address %4, since %5")
        .arg(who.pid, shown(who.application), shown(who.user), shown(who.address), shown(who.since));
}
