/*
 * Checks CServerSession, the description of a session shared on a server, without needing a
 * server. Two table-driven tests cover its static helpers: which connection strings are accepted,
 * and which schema name a session name turns into. The last test writes a description into a keyed
 * cache file, reads it back through a second handle, and then tries a wrong key.
 */
#include "db/csqlitedb.h"
#include "session/cserversession.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_ServerSession : public QObject
{
    Q_OBJECT
private slots:
    void checksConninfo_data();
    void checksConninfo();
    void schemaForSessionName_data();
    void schemaForSessionName();
    void descriptionTravelsInTheKeyedCache();
};

void tst_ServerSession::checksConninfo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // the start of the message; empty: accepted

    QTest::newRow("key-value") << "host=db.example dbname=chain sslmode=verify-full"
                               << "";
    QTest::newRow("uri") << "postgresql://manager@db.example:5433/chain?sslmode=require"
                         << "";
    QTest::newRow("service") << "chain-server"
                             << "";
    // Blanks alone count as no server named.
    QTest::newRow("empty") << "  "
                           << "no server is named";
    // The quote is never closed, so the string cannot be parsed. An unknown keyword, as in the
    // next row, gets the same message.
    QTest::newRow("not understood") << "host=db dbname='chain"
                                    << "the connection string is not understood";
    QTest::newRow("unknown keyword") << "hots=db"
                                     << "the connection string is not understood";
    // The password is refused in both notations, as a keyword here and inside the URI in the next
    // row.
    QTest::newRow("password") << "host=db password=secret"
                              << "the connection string holds a password";
    QTest::newRow("uri password") << "postgresql://manager:secret@db/chain"
                                  << "the connection string holds a password";
    QTest::newRow("sslmode") << "host=db sslmode=verify"
                             << "sslmode takes disable, allow";
}

void tst_ServerSession::checksConninfo()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    const QString message = CServerSession::CheckConninfo(text);
    // An accepted string needs its own branch: every text starts with the empty string, so
    // startsWith() would pass whatever the message said.
    if (refusal.isEmpty())
        QVERIFY2(message.isEmpty(), qPrintable(message));
    else
        QVERIFY2(message.startsWith(refusal), qPrintable(message));
    // The refusal is shown to the user, so it must not repeat the password it complains about.
    QVERIFY(!message.contains(QLatin1String("secret")));
}

void tst_ServerSession::schemaForSessionName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("schema");
    QTest::newRow("words") << "North Chain 2025"
                           << "marlek_north_chain_2025";
    // Leading digits and the dash are dropped, leaving "all".
    QTest::newRow("leading digits") << "2025 — all"
                                    << "marlek_all";
    // No letter of this name is usable, so the prefix stands alone, without its trailing
    // underscore.
    QTest::newRow("cyrillic") << "Сеть"
                              << "marlek";
    // 80 letters are cut to 41, which with the 7 of "marlek_" makes 48. Even with "_reader" added
    // for a role name that stays within PostgreSQL's 63 bytes.
    QTest::newRow("long") << QString(80, QLatin1Char('a')) << "marlek_" + QString(41, QLatin1Char('a'));
}

void tst_ServerSession::schemaForSessionName()
{
    QFETCH(QString, name);
    QFETCH(QString, schema);
    QCOMPARE(CServerSession::SchemaFor(name), schema);
}

void tst_ServerSession::descriptionTravelsInTheKeyedCache()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.dat"));
    QVERIFY(CSqliteDB::Create(path));
    CServerSession written;
    // The text holds a backslash before the apostrophe, which is how a quoted value carries one.
    // Display() below must show it without quotes or backslash.
    written.primary = QStringLiteral("host=primary.example dbname='chain o\\'brien' sslmode=verify-full");
    written.readers =
        QStringList{QStringLiteral("host=standby1.example dbname=chain"), QStringLiteral("service=standby2")};
    written.schema = QStringLiteral("marlek_chain");
    QString error;
    {
        // This handle closes at the end of the block, so what is read later comes from the file.
        CSqliteDB db;
        QVERIFY(db.Open(path, QStringLiteral("key"), false, false));
        QVERIFY2(written.Write(db, &error), qPrintable(error));
    }
    CSqliteDB db;
    QVERIFY(db.Open(path, QStringLiteral("key"), true, false));
    CServerSession read;
    QVERIFY2(CServerSession::Read(db, &read, &error), qPrintable(error));
    QCOMPARE(read.primary, written.primary);
    QCOMPARE(read.readers, written.readers);
    QCOMPARE(read.schema, written.schema);
    QCOMPARE(read.Display(), QStringLiteral("primary.example/chain o'brien"));

    CSqliteDB wrongKey;
    // Opening with a wrong key succeeds; the mismatch shows only when something is read.
    QVERIFY(wrongKey.Open(path, QStringLiteral("other"), true, false));
    QVERIFY(!CServerSession::Read(wrongKey, &read, &error));
    // The variable still held the description read successfully above, so a failed Read() has to
    // clear it.
    QVERIFY(!read.IsShared());
}

QTEST_GUILESS_MAIN(tst_ServerSession)
#include "tst_serversession.moc"
