/*
 * Drives the built command-line program as a child process and judges it by its exit code, its two
 * output streams and the files in a temporary folder. The helper sql() starts the binary inside
 * that folder, so a bare name such as x.db lands there, and message() takes the warnings out of
 * stderr so that an error can be compared whole. The table-driven run() goes through setup, the
 * run under test and a look at the file afterwards. The other tests prepare what a single command
 * can't: a key file, a half-finished write, log files and a time limit, which is passed on through
 * the user's settings and not the folder.
 */
#include "base/product.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <sqlite3.h>
#include <sys/resource.h>

// Runs "marlek-cli sql" as a user would and checks its output, exit code and what it left behind.
class tst_CmdSql : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void keyFileNeverLeaks();
    void hotJournalNeedsOneWritableOpen();
    void logOnlyWhenAsked();
    void readOnlyRunIsBounded_data();
    void readOnlyRunIsBounded();

private:
    // An exit of -1 means that the program didn't start, crashed or took over a minute; out is
    // then empty and err holds what it wrote to stderr.
    struct Outcome {
        int exit;
        QByteArray out;
        QByteArray err;
    };
    Outcome sql(const QTemporaryDir &dir, const QStringList &args);
    // What the command says on stderr, without the warnings of the layers below it.
    static QString message(const QByteArray &err);
};

QString tst_CmdSql::message(const QByteArray &err)
{
    // The text after the last newline is an empty piece that survives the filter, so the join
    // restores the final newline. A warning line followed by an error line gives just the error
    // line with its newline.
    QStringList lines = QString::fromUtf8(err).split(QLatin1Char('\n'));
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &line) {
                                   return line.startsWith(QLatin1String("marlek-cli: warning: "));
                               }),
                lines.end());
    return lines.join(QLatin1Char('\n'));
}

tst_CmdSql::Outcome tst_CmdSql::sql(const QTemporaryDir &dir, const QStringList &args)
{
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    // MARLEK_BIN_DIR has to be set in the environment of the test; without it the path would be
    // /marlek-cli.
    cli.start(qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli"),
              QStringList{QStringLiteral("sql")} + args);
    // No expected exit code is -1, so a hung or crashed program fails the caller's comparison. A
    // program still running is killed when the QProcess goes out of scope.
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit)
        return {-1, QByteArray(), cli.readAllStandardError()};
    return {cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError()};
}

void tst_CmdSql::run_data()
{
    // An empty err demands a silent stderr. With exit 2 it is a part of the message, and otherwise
    // the whole message without warnings. An empty afterwards checks whether x.db exists, and any
    // other text is the expected count of rows in t.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("afterwards");

    const QString table = QStringLiteral("create table t(a)");
    const QString count = QStringLiteral("0\n");
    QTest::newRow("example") << QString()
                             << QStringList{"--plain", "--write", "x.db",
                                            "create table t(a_n_b, s); insert into t values (1.5,'абв'); "
                                            "select * from t"}
                             << 0 << QByteArray("1.5\t\xd0\xb0\xd0\xb1\xd0\xb2\n") << QString() << QString();
    // NULL prints as nothing in column b but as 0 in c_n_d, because of the _n_ in that name. The
    // second select of the union takes its column names from the first, and the row of the next
    // statement follows without a gap.
    QTest::newRow("rows, NULL, doubles")
        << table
        << QStringList{"--plain", "x.db",
                       "select 1 as a, NULL as b, 0.1 as c_n_d, 1e20 as e_n_f "
                       "union all select 'ж', '', NULL, 3; select 7"}
        << 0 << QByteArray("1\t\t0.1\t1e+20\n\xd0\xb6\t\t0\t3\n7\n") << QString() << QString();
    // A text in a column whose name holds "_n_" reads as 0 unless printed as stored.
    QTest::newRow("header, number column")
        << table << QStringList{"--plain", "--header", "x.db", "select 'A-17' as code_n_x, 2.50 as v_n_y"}
        << 0 << QByteArray("code_n_x\tv_n_y\n0\t2.5\n") << QString() << QString();
    // With --raw the text A-17 is printed as it is stored, where the case above gives 0. CSV lines
    // end in CR LF, and a field with a comma or quotes is put in quotes with its own quotes
    // doubled.
    QTest::newRow("csv, raw")
        << table
        << QStringList{"--plain", "--csv",
                       "--raw",   "--header",
                       "x.db",    "select 'A-17' as code_n_x, 'a,\"b\"' as s union all select 'x', 'y'"}
        << 0 << QByteArray("code_n_x,s\r\nA-17,\"a,\"\"b\"\"\"\r\nx,y\r\n") << QString() << QString();
    QTest::newRow("read-only by default")
        << table << QStringList{"--plain", "x.db", "insert into t values (1)"} << 1 << QByteArray()
        << "marlek-cli sql: not authorized: without --write only reading statements on the database's own "
           "tables run (see marlek-cli sql --help)\n"
        << count;
    // The first insert works and the second fails, and the count of 0 afterwards shows that the
    // script is undone as a whole.
    QTest::newRow("failed script leaves nothing")
        << table
        << QStringList{"--plain", "--write", "x.db", "insert into t values (1); insert into nope values (2)"}
        << 1 << QByteArray() << "marlek-cli sql: no such table: nope\n"
        << count;
    // SQLite refuses a begin inside an open transaction, so this fails if the command puts its own
    // transaction around a script that brings one.
    QTest::newRow("script with its own transaction")
        << table
        << QStringList{"--plain", "--write", "x.db",
                       "begin; insert into t values (1); commit; select count(*) from t"}
        << 0 << QByteArray("1\n") << QString() << QStringLiteral("1\n");
    // The trigger's body holds semicolons, one of them inside a text, so cutting the script at
    // each semicolon would break it.
    QTest::newRow("semicolons inside a trigger")
        << table
        << QStringList{"--plain", "--write", "x.db",
                       "create table u(b); create trigger r after insert on t begin insert into u values "
                       "(';'); "
                       "end; insert into t values (1); select * from u"}
        << 0 << QByteArray(";\n") << QString() << QStringLiteral("1\n");
    QTest::newRow("syntax error") << table << QStringList{"--plain", "x.db", "selec 1"} << 1 << QByteArray()
                                  << "marlek-cli sql: near \"selec\": syntax error\n"
                                  << count;
    QTest::newRow("wrong argument count")
        << table << QStringList{"--plain", "x.db", "select leftstr('a')"} << 1 << QByteArray()
        << "marlek-cli sql: wrong number of arguments to function leftstr()\n"
        << count;
    // The number of arguments is right here, so the error comes from the function itself while the
    // statement runs.
    QTest::newRow("function error") << table << QStringList{"--plain", "x.db", "select padl('a', -1)"} << 1
                                    << QByteArray() << "marlek-cli sql: domain error\n"
                                    << count;
    // With no setup and exit 1, run() demands that x.db doesn't exist afterwards.
    QTest::newRow("missing file is not created")
        << QString() << QStringList{"--plain", "x.db", "select 1"} << 1 << QByteArray()
        << "marlek-cli sql: can't open x.db: no such file\n"
        << QString();
    QTest::newRow("--write creates the file") << QString() << QStringList{"--write", "--plain", "x.db", table}
                                              << 0 << QByteArray() << QString() << count;
    QTest::newRow("no statements") << QString() << QStringList{"--plain", "x.db"} << 2 << QByteArray()
                                   << "expected DBFILE and STATEMENTS" << QString();
    QTest::newRow("unknown option") << QString() << QStringList{"--plain", "--wirte", "x.db", "select 1"} << 2
                                    << QByteArray() << "unknown option --wirte" << QString();
    // The file k doesn't exist, yet the complaint is about the two options: they are checked
    // before the key is read.
    QTest::newRow("both key options")
        << QString() << QStringList{"--plain", "--key-file", "k", "x.db", "select 1"} << 2 << QByteArray()
        << "exclude each other" << QString();
}

void tst_CmdSql::run()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    QFETCH(QString, afterwards);
    QTemporaryDir dir;
    // The setup text goes through the command as well, with --write, as the file doesn't exist
    // yet.
    if (!setup.isEmpty())
        QCOMPARE(sql(dir, {"--plain", "--write", "x.db", setup}).exit, 0);

    const Outcome outcome = sql(dir, args);
    QCOMPARE(outcome.exit, exit);
    QCOMPARE(outcome.out, out);
    if (err.isEmpty())
        QCOMPARE(outcome.err, QByteArray());
    else if (exit == 2)
        QVERIFY2(outcome.err.contains(err.toUtf8()) && outcome.err.contains("usage: marlek-cli sql"),
                 outcome.err.constData());
    else
        QCOMPARE(message(outcome.err), err);

    // The file must exist if the setup made it or the run succeeded, and must be absent otherwise.
    // For the first case, with no setup and exit 0, it has to be there; for a usage error it must
    // not.
    if (afterwards.isEmpty())
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("x.db"))), !setup.isEmpty() || exit == 0);
    else
        QCOMPARE(sql(dir, {"--plain", "x.db", "select count(*) from t"}).out, afterwards.toUtf8());
}

// A keyed file either opens with its key only, or the command fails; the key is never shown.
void tst_CmdSql::keyFileNeverLeaks()
{
    QTemporaryDir dir;
    QFile keyFile(dir.filePath(QStringLiteral("key.txt")));
    QVERIFY(keyFile.open(QIODevice::WriteOnly));
    // The key has letters beyond ASCII and a Windows line end, and two plain pieces, 4711 and
    // secret, that are easy to search for in the output.
    keyFile.write("Ключ-4711-secret\r\n");
    keyFile.close();
    const QStringList keyed = {"--key-file", keyFile.fileName(), "--write", "--log", "debug.log", "k.db"};

    const Outcome created =
        sql(dir, keyed + QStringList{"create table t(a); insert into t values (42); select a from t"});
    QFile log(dir.filePath(QStringLiteral("debug.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Searched before the exit code is looked at, so the key must stay hidden whether the file
    // could be made or not.
    for (const QByteArray &text : {created.out, created.err, logged})
        QVERIFY2(!text.contains("secret") && !text.contains("4711"), text.constData());
    // Where no keyed file can be made the command has to say so, and the test ends there with
    // nothing to read back. Its stderr is compared without message(), as --log sends the warnings
    // to the file.
    if (created.exit != 0) {
        QCOMPARE(created.exit, 1);
        QCOMPARE(created.err, QByteArray("marlek-cli sql: can't open k.db\n"));
        return;
    }
    QCOMPARE(created.out, QByteArray("42\n"));
    QCOMPARE(sql(dir, {"--key-file", keyFile.fileName(), "k.db", "select a from t"}).out, QByteArray("42\n"));
    // The same file opened without its key must fail; if the key had been ignored, this would read
    // the row.
    QCOMPARE(sql(dir, {"--plain", "k.db", "select a from t"}).exit, 1);
}

// The files as a program killed in the middle of a write leaves them (copied while the write is
// open): the read-only command says what is wrong and what to do instead of "attempt to write a
// readonly database"; one run with --write rolls the write back, and reading works again.
void tst_CmdSql::hotJournalNeedsOneWritableOpen()
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("live.db"));
    const QString killed = dir.filePath(QStringLiteral("x.db"));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(live.toUtf8().constData(), &db), SQLITE_OK);
    // A cache of one page forces SQLite to write changed pages to the file before the commit. The
    // insert makes 3 * 3 * 3 * 3 = 81 rows of 900 bytes, far more than fits, so the file is
    // changed and its journal is needed to undo that.
    QCOMPARE(
        sqlite3_exec(db,
                     "create table t(a); insert into t values (1), (2), (3); pragma cache_size = 1; begin; "
                     "insert into t select randomblob(900) from t, t, t, t",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Both files are copied before the connection is closed, since closing rolls the write back
    // and removes the journal. The copies have no program holding them, just as after a crash.
    QVERIFY(QFile::copy(live, killed));
    QVERIFY(QFile::copy(live + QStringLiteral("-journal"), killed + QStringLiteral("-journal")));
    sqlite3_close(db);

    const Outcome refused = sql(dir, {"--plain", "x.db", "select count(*) from t"});
    QCOMPARE(refused.exit, 1);
    QCOMPARE(
        message(refused.err),
        QStringLiteral("marlek-cli sql: %1 holds a write that a program left unfinished when it stopped "
                       "(%1-journal); a read-only open cannot undo it: run the command once with --write, "
                       "which rolls it back, then read again\n")
            .arg(QFileInfo(killed).absoluteFilePath()));
    // The three committed rows are back and the 81 are gone.
    QCOMPARE(sql(dir, {"--plain", "--write", "x.db", "select count(*) from t"}).out, QByteArray("3\n"));
    // While the journal stays, a read-only open would be refused again, so it has to be gone
    // before the next read.
    QVERIFY(!QFile::exists(killed + QStringLiteral("-journal")));
    QCOMPARE(sql(dir, {"--plain", "x.db", "select count(*) from t"}).out, QByteArray("3\n"));
}

// The command writes no log file of its own accord; warnings reach stderr, and --log, before the
// command or among its arguments, in either form, appends them to a file.
void tst_CmdSql::logOnlyWhenAsked()
{
    QTemporaryDir dir;
    const Outcome plain = sql(dir, {"--plain", "none.db", "select 1"});
    QCOMPARE(plain.exit, 1);
    QVERIFY2(plain.err.startsWith("marlek-cli: warning: CSqliteDB(") &&
                 plain.err.endsWith("\nmarlek-cli sql: can't open none.db: no such file\n"),
             plain.err.constData());
    // Neither a log nor an empty none.db may appear in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());

    // Started by hand, since sql() puts the word sql first and here --log has to stand before it.
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    const QString binary = qEnvironmentVariable("MARLEK_BIN_DIR") + QStringLiteral("/marlek-cli");
    cli.start(binary, {"--log", "first.log", "sql", "--plain", "none.db", "select 1"});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(sql(dir, {"--log=second.log", "--plain", "none.db", "select 1"}).exit, 1);
    for (const QString &name : {QStringLiteral("first.log"), QStringLiteral("second.log")}) {
        QFile log(dir.filePath(name));
        QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray logged = log.readAll();
        QVERIFY2(logged.contains(" [Warning]\t - CSqliteDB(") && logged.contains("Open(): Stage 1 error"),
                 logged.constData());
    }

    // The message stands alone, with no warning about none.db, so the command gives up before it
    // tries the database.
    const Outcome unopened = sql(dir, {"--log", "no/such/folder.log", "--plain", "none.db", "select 1"});
    QCOMPARE(unopened.exit, 1);
    QCOMPARE(unopened.err,
             QByteArray("marlek-cli: can't open the log file no/such/folder.log: No such file or "
                        "directory\n"));
}

void tst_CmdSql::readOnlyRunIsBounded_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("bound");
    // The limit of 600 seconds keeps time out of the first two cases, so the size of a value and
    // the number of rows have to stop them.
    QTest::newRow("one huge value") << "select length(randomblob(1000000000))" << 600
                                    << "string or blob too big (a value may take 4 MB";
    QTest::newRow("millions of rows") << "with recursive c(x) as (select 1 union all select x + 1 from c "
                                         "where x < 3000000) select x from c"
                                      << 600 << "its answer has more than 250000 rows";
    // Four copies of a table of 1000 rows make a million million combinations but a single row of
    // answer, so just the time limit can end it.
    QTest::newRow("a join without end") << "select count(*) from t a, t b, t c, t d" << 1
                                        << "it ran longer than 1 s (the stmtTimeLimit setting)";
}

// Each statement took gigabytes, or ran for ever, before the read-only run was bounded.
void tst_CmdSql::readOnlyRunIsBounded()
{
    QFETCH(QString, stmt);
    QFETCH(int, seconds);
    QFETCH(QString, bound);
    // The temporary QSettings writes its value out when it is destroyed at the end of this
    // statement, so the child started next can read it. Each case sets its own limit and doesn't
    // depend on the one before.
    QSettings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application))
        .setValue(QStringLiteral("stmtTimeLimit"), seconds);
    QTemporaryDir dir;
    QCOMPARE(sql(dir, {"--plain", "--write", "x.db",
                       "create table t(a); with recursive c(x) as (select 1 union all select x + 1 from c "
                       "where x < 1000) insert into t select x from c"})
                 .exit,
             0);
    const Outcome outcome = sql(dir, {"--plain", "x.db", stmt});
    QCOMPARE(outcome.exit, 1);
    QVERIFY2(outcome.err.contains(QByteArray("the question was too large: ") + bound.toUtf8()),
             outcome.err.constData());
    // Gives the largest peak of a single finished child, not their sum, and includes the children
    // of earlier tests. Linux counts it in kilobytes, so 512 * 1024 is 512 MB.
    rusage children{};
    QCOMPARE(getrusage(RUSAGE_CHILDREN, &children), 0);
    QVERIFY2(children.ru_maxrss < 512 * 1024, qPrintable(QString::number(children.ru_maxrss / 1024) + " MB"));
}

QTEST_GUILESS_MAIN(tst_CmdSql)
#include "tst_cmdsql.moc"
