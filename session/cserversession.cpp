/*
 * Carries a shared session's server description between the text a user types, the rows of the
 * SrvServer table and a short label. A text goes through Conninfo before libpq parses it, so a
 * bare service name and a full connection string take the same path, and CheckConninfo and Display
 * judge the parsed options. Write and Read mirror each other: one row per server with its role,
 * the schema repeated on each. Neither calls CheckConninfo, so a text has to be checked before it
 * is stored.
 */
#include "session/cserversession.h"

#include "db/csqlitedb.h"
#include "db/pg/cpgschema.h"

#include <QMap>
#include <QRegularExpression>

#include <libpq-fe.h>

namespace
{
const char PrimaryRole[] = "primary";
const char ReaderRole[] = "reader";

// The options of a connection text, keyword to value; false with *error when libpq refuses it.
bool parseConninfo(const QString &conninfo, QMap<QByteArray, QByteArray> *options, QString *error)
{
    char *message = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(conninfo.toUtf8().constData(), &message);
    if (!parsed) {
        *error = message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory");
        PQfreemem(message);
        return false;
    }
    // The list ends at a null keyword, and options not given have a null value. Skipping empty
    // values too lets contains() mean "given and not empty": "host=db port=" leaves only host.
    for (const PQconninfoOption *option = parsed; option->keyword; ++option)
        if (option->val && *option->val)
            options->insert(option->keyword, option->val);
    PQconninfoFree(parsed);
    return true;
}

bool isBareName(const QString &text)
{
    // A space, "=", "/" or ":" fails the match, so neither keyword=value pairs nor a URI pass for
    // a service name.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return name.match(text).hasMatch();
}
} // namespace

QString CServerSession::Conninfo(const QString &text)
{
    const QString trimmed = text.trimmed();
    return isBareName(trimmed) ? QStringLiteral("service=") + trimmed : trimmed;
}

QString CServerSession::CheckConninfo(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("no server is named: give a connection string or a service name");
    QMap<QByteArray, QByteArray> options;
    QString error;
    if (!parseConninfo(Conninfo(text), &options, &error))
        return QStringLiteral("the connection string is not understood: ") + error;
    // Asking the parsed options also catches a password placed inside a URI, where the keyword
    // does not appear.
    if (options.contains("password"))
        return QStringLiteral("the connection string holds a password, which would be written to the "
                              "session: keep it in the password file (~/.pgpass) or a service file instead");
    static const QList<QByteArray> sslModes{"disable", "allow",     "prefer",
                                            "require", "verify-ca", "verify-full"};
    if (options.contains("sslmode") && !sslModes.contains(options.value("sslmode")))
        return QStringLiteral(
                   "sslmode takes disable, allow, prefer, require, verify-ca or verify-full, not ") +
               QString::fromUtf8(options.value("sslmode"));
    return QString();
}

QString CServerSession::SchemaFor(const QString &sessionName)
{
    // "Shop 2024 (Test)" becomes "shop_2024_test_" and in the end "marlek_shop_2024_test". Names
    // that differ only in case get the same schema, and a name without a letter from a to z gives
    // just "marlek".
    QString name = sessionName.toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9_]+")), QStringLiteral("_"));
    name.remove(QRegularExpression(QStringLiteral("^[^a-z]+")));
    name = QStringLiteral("marlek_") + name;
    // Cutting can leave an underscore at the end, so the trimming comes after it. With the
    // "_import" suffix of the watch channel, 48 characters grow to 55, within PostgreSQL's limit
    // of 63 bytes.
    name.truncate(48);
    while (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return name;
}

bool CServerSession::Read(CSqliteDB &db, CServerSession *session, QString *error)
{
    *session = CServerSession();
    QVariantList found;
    if (!db.ExecStmt(QStringLiteral("select count(*) from sqlite_master where type = 'table' and "
                                    "name = 'SrvServer'"),
                     &found)) {
        *error = db.LastError();
        return false;
    }
    if (found.value(0).toInt() == 0)
        return true;
    QVariantList rows;
    if (!db.ExecStmt(
            QStringLiteral("select srv_s_role, srv_s_conninfo, srv_s_schema from SrvServer order by rowid"),
            &rows)) {
        *error = db.LastError();
        return false;
    }
    for (const QVariant &row : rows) {
        const QVariantList fields = row.toList();
        const QString role = fields.value(0).toString();
        if (role == QLatin1String(PrimaryRole))
            session->primary = fields.value(1).toString();
        else if (role == QLatin1String(ReaderRole))
            session->readers << fields.value(1).toString();
        session->schema = fields.value(2).toString();
    }
    // Once the table exists, a missing primary or a bad schema name is an error. Passing it off as
    // a local session would present a file without data as the session's database.
    if (!session->IsShared() || !CPgSchema::IsValidName(session->schema)) {
        *error = QStringLiteral("the session's server description is incomplete");
        *session = CServerSession();
        return false;
    }
    return true;
}

bool CServerSession::Write(CSqliteDB &db, QString *error) const
{
    QString script = QStringLiteral("begin; create table SrvServer (srv_s_role text not null, "
                                    "srv_s_conninfo text not null, srv_s_schema text not null);");
    const auto row = [&](const char *role, const QString &conninfo) {
        // One arg call fills in all three values, so a "%2F" in a URI is not taken for a place
        // marker. Doubled quotes keep a quoted option value from ending the SQL string.
        script += QStringLiteral(" insert into SrvServer values ('%1', '%2', '%3');")
                      .arg(QLatin1String(role),
                           QString(conninfo).replace(QLatin1Char('\''), QStringLiteral("''")), schema);
    };
    row(PrimaryRole, primary);
    for (const QString &reader : readers)
        row(ReaderRole, reader);
    script += QStringLiteral(" commit;");
    // The schema went into the script unescaped, so its name is checked before the script runs.
    if (!CPgSchema::IsValidName(schema) || !db.ExecStmt(script)) {
        *error = CPgSchema::IsValidName(schema)
                     ? db.LastError()
                     : QStringLiteral("the schema name %1 is not valid").arg(schema);
        // A script that fails midway leaves its transaction open. Where none was begun, this
        // statement's own failure is ignored.
        db.ExecStmt(QStringLiteral("rollback"));
        return false;
    }
    return true;
}

QString CServerSession::Display() const
{
    QMap<QByteArray, QByteArray> options;
    QString error;
    if (!parseConninfo(Conninfo(primary), &options, &error))
        return QStringLiteral("(server not understood)");
    if (options.contains("service") && !options.contains("host"))
        return QString::fromUtf8(options.value("service"));
    // "host=db1 port=5433 dbname=shop" shows as "db1:5433/shop". Only these named options are
    // read, so no other option reaches the label.
    QString text = QString::fromUtf8(options.value("host", options.value("hostaddr", "localhost")));
    if (options.contains("port"))
        text += QLatin1Char(':') + QString::fromUtf8(options.value("port"));
    if (options.contains("dbname"))
        text += QLatin1Char('/') + QString::fromUtf8(options.value("dbname"));
    return text;
}
