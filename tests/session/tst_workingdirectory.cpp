/*
 * Checks how CYvCache creates, opens, closes and removes a session directory, and what it reads
 * from and writes to the encrypted control file sc.dat. Qt Test runs init() before each test and
 * each data row, so a test starts on a fresh temporary directory; newSession() then creates a
 * session in it and the test drives the cache through open, change and close. Results are judged
 * by return values, by the files on disk and by message counts in TestLog. A full open reads the
 * control file and a close writes it, so most checks of saved state close the session and open it
 * again. Control files that the cache would not write itself are built as plain bytes, passed
 * through encrypted() and put in place with writeFile() between creation and opening.
 */
#include "db/csqlitedb.h"
#include "session/cyvcache.h"
#include "tests/support/testlog.h"
#include "web/yvaescryptediodevice.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Any key: the database opens plain or keyed alike here, and the control file is keyed with it.
const QString kKey = QStringLiteral("0123456789abcdefghijklmnopqrstuv");

// Builds one filter in the shape SetConstraint() takes and the control file stores. Table and Stmt
// together are the key by which GetConstraint() finds it again, and Data is what that call
// returns: constraint("t", "a", {"1"}) is read back as the list {"1"} under ("t", "a").
QVariantMap constraint(const QString &table, const QString &stmt, const QVariantList &data)
{
    return QVariantMap{
        {QStringLiteral("Table"), table}, {QStringLiteral("Stmt"), stmt}, {QStringLiteral("Data"), data}};
}

// Produces the bytes of a control file from its plain content, so that a test can choose both the
// content and the key.
QByteArray encrypted(const QString &key, const QByteArray &plain)
{
    // The inner scope destroys the device before the sink is read, so whatever the device still
    // writes on its way out is part of the result. Reading the sink inside the scope could miss
    // the last block.
    QBuffer sink;
    {
        yvAESCryptedIODevice device(key.toUtf8(), QByteArray(), &sink);
        device.open(QIODevice::WriteOnly);
        device.write(plain);
    }
    return sink.data();
}

// QVERIFY returns from the function it stands in, so this helper has to be void. A failed open
// marks the test as failed, but the caller carries on with its next line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The filter has no QDir::Hidden, so names starting with a dot are not listed on Unix: an empty
// result does not prove an empty directory. Sorting by name lets the tests compare against fixed
// lists.
QStringList entries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

// Qt Test calls the private slots as tests in the order declared here. A slot ending in _data is
// not a test itself: it supplies the rows for the slot of the same name without the suffix, which
// then runs once per row.
class tst_WorkingDirectory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void newSessionLifecycle();
    void openingAnotherClosesTheFirst();
    void closeIsIdempotent();
    void closeReportsFilesItCannotWrite();
    void failedOpenLeavesCacheClosed();
    void createRefusals();
    void removeCases();
    void controlFileEmptyStackIsSixteenPlainBytes();
    void controlFileRoundTrip();
    void controlFileRejections_data();
    void controlFileRejections();
    void savedViewsAndOptionsSurviveReopen();
    void damagedViewsKeepTheFilters();
    void unsoundSavedViewsAreLeftOut_data();
    void unsoundSavedViewsAreLeftOut();
    void viewNamesWithHiddenCharacters_data();
    void viewNamesWithHiddenCharacters();
    void probeOpensNoSolverNorControlFile();
    void fullOpenRollsBackAnInterruptedWrite();
    void otherKeyFailsTheFullOpen();
    void unreadableControlFileIsKept();

private:
    // Kept out of the slots section, otherwise Qt Test would take it for a test candidate. It
    // returns the path of a session that has been created but not opened, or an empty string when
    // creation is refused.
    QString newSession(CYvCache &cache, const QString &name = QStringLiteral("00001"));
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_WorkingDirectory::init()
{
    // The test object lives through the whole run, so the directory is replaced here. Assigning
    // the new one destroys the old QTemporaryDir, which deletes its files from disk; paths must
    // not be carried from one test to the next.
    dir = std::make_unique<QTemporaryDir>();
}

QString tst_WorkingDirectory::newSession(CYvCache &cache, const QString &name)
{
    const QString wd = dir->filePath(name);
    if (!cache.CreateWorkingDirectory(wd, kKey, QStringLiteral("Session ") + name))
        return QString();
    return wd;
}

void tst_WorkingDirectory::newSessionLifecycle()
{
    TestLog log;
    CYvCache cache;
    const QString wd = newSession(cache);
    QVERIFY(!wd.isEmpty());
    QCOMPARE(entries(wd),
             (QStringList{QStringLiteral("cache.dat"), QStringLiteral("info.dat"), QStringLiteral("wk.ls")}));
    QVERIFY(entries(wd + QStringLiteral("/wk.ls")).isEmpty());
    // Creating a session does not open it: the directory is usable, yet the cache still has no
    // working directory and no local storage path.
    QVERIFY(cache.CanUseWorkingDirectory(wd));
    QVERIFY(!cache.HasWorkingDirectory());
    QVERIFY(cache.LocalStoragePath().isEmpty());

    // A new session has no sc.dat yet. The open warns about that once and still succeeds, and the
    // close below creates the file, which is why the three entries listed above become four.
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    QCOMPARE(log.count(QStringLiteral("::OpenWorkingDirectory( \"") + wd +
                           QStringLiteral("\" ): can't read scfile"),
                       QStringLiteral("Warning")),
             1);
    QVERIFY(cache.HasWorkingDirectory());
    QCOMPARE(cache.LocalStoragePath(), wd + QStringLiteral("/wk.ls"));
    QCOMPARE(cache.info.value(CYvCache::InfoName).toString(), QStringLiteral("Session 00001"));
    cache.CloseWorkingDirectory();
    QVERIFY(QFile::exists(wd + QStringLiteral("/sc.dat")));
    QVERIFY(!cache.HasWorkingDirectory());
    QCOMPARE(cache.info, cache.DefaultInfo());
}

void tst_WorkingDirectory::openingAnotherClosesTheFirst()
{
    CYvCache cache;
    const QString first = newSession(cache, QStringLiteral("00001"));
    const QString second = newSession(cache, QStringLiteral("00002"));
    QVERIFY(cache.OpenWorkingDirectory(first, kKey, false, false));
    // Two kinds of state are changed in the first session: a filter, which goes to the control
    // file, and the last page, which goes into info. Both must be saved by the switch to the
    // second session, as no close is called in between.
    cache.SetConstraint(constraint(QStringLiteral("t"), QStringLiteral("a"), {QStringLiteral("1")}));
    cache.ChangePage(4);
    QVERIFY(cache.OpenWorkingDirectory(second, kKey, false, false));
    QVERIFY(QFile::exists(first + QStringLiteral("/sc.dat")));
    QVERIFY(!cache.CanUndoConstraint()); // the second session starts without the first one's stack
    QCOMPARE(cache.info.value(CYvCache::InfoLastPage).toString(), QStringLiteral("1"));
    cache.CloseWorkingDirectory();

    QVERIFY(cache.OpenWorkingDirectory(first, kKey, false, false));
    QCOMPARE(cache.GetConstraint(QStringLiteral("t"), QStringLiteral("a")),
             QVariantList{QStringLiteral("1")});
    QCOMPARE(cache.info.value(CYvCache::InfoLastPage).toInt(), 4);
}

void tst_WorkingDirectory::closeIsIdempotent()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    TestLog log;
    // Closing a cache that was never opened must do nothing at all, not even log.
    cache.CloseWorkingDirectory();
    QVERIFY(log.lines().isEmpty());
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // Drops the messages of the open, so that the counts of 1 below belong to the two closes
    // together: the first writes both files and the second finds nothing open.
    log.clear();
    cache.CloseWorkingDirectory();
    cache.CloseWorkingDirectory();
    QCOMPARE(log.count(QStringLiteral("CYvCache::writeStmtCtrlFile()")), 1);
    QCOMPARE(log.count(QStringLiteral("CYvCache::writeInfoFile()")), 1);
    QCOMPARE(log.count(QStringLiteral("::CloseWorkingDirectory(): done")), 1);
}

// The files are replaced through a rename beside them, so a vanished directory must still show
// as two failed writes, not as a successful close.
void tst_WorkingDirectory::closeReportsFilesItCannotWrite()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // The directory goes while the session is open, so both writes at the close have nowhere to
    // go. Each failure is logged twice, by the writer and by CloseWorkingDirectory() with the
    // path. The info writer logs its own at Debug, so the severity is part of what is counted.
    QVERIFY(QDir(wd).removeRecursively());
    TestLog log;
    cache.CloseWorkingDirectory();
    const QString prefix = QStringLiteral("::CloseWorkingDirectory( \"") + wd + QStringLiteral("\" ): ");
    QCOMPARE(log.count(QStringLiteral("CYvCache::writeStmtCtrlFile(): can't open scfile"),
                       QStringLiteral("Warning")),
             1);
    QCOMPARE(log.count(prefix + QStringLiteral("can't write scfile"), QStringLiteral("Warning")), 1);
    QCOMPARE(log.count(QStringLiteral("CYvCache::writeInfoFile(): can't write info file"),
                       QStringLiteral("Debug")),
             1);
    QCOMPARE(log.count(prefix + QStringLiteral("can't write info file"), QStringLiteral("Warning")), 1);
    // A failed write does not keep the session open, and the close must not bring the directory
    // back by writing into it.
    QVERIFY(!cache.HasWorkingDirectory());
    QVERIFY(!QFile::exists(wd));
}

void tst_WorkingDirectory::failedOpenLeavesCacheClosed()
{
    TestLog log;
    CYvCache cache;
    const QString empty = dir->filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // The third argument opens a probe, which still needs the info file, so a bare directory is
    // refused. Afterwards the cache must look as if no open had been tried, with info back at its
    // defaults.
    QVERIFY(!cache.OpenWorkingDirectory(empty, kKey, true, false));
    QVERIFY(!cache.HasWorkingDirectory());
    QCOMPARE(cache.info, cache.DefaultInfo());
    QCOMPARE(log.count(QStringLiteral("): can't read info file"), QStringLiteral("Warning")), 1);
    QVERIFY(entries(empty).isEmpty()); // nothing was written back
}

void tst_WorkingDirectory::createRefusals()
{
    TestLog log;
    CYvCache cache;
    const QString wd = newSession(cache);
    QVERIFY(!cache.CreateWorkingDirectory(wd, kKey, QStringLiteral("again")));
    QCOMPARE(log.count(QStringLiteral("): can't overwrite existing wd"), QStringLiteral("Warning")), 1);

    // The same path is refused for another reason once it is open: the cache checks for its own
    // directory and logs a different message, so the two refusals can be told apart.
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, true, false));
    QVERIFY(!cache.CreateWorkingDirectory(wd, kKey, QStringLiteral("again")));
    QCOMPARE(log.count(QStringLiteral("): can't self-reconstruct"), QStringLiteral("Warning")), 1);
    cache.CloseWorkingDirectory();

    // A directory with a database but no info file is not a session yet: creation proceeds.
    const QString partial = dir->filePath(QStringLiteral("partial"));
    QDir().mkpath(partial + QStringLiteral("/wk.ls"));
    writeFile(partial + QStringLiteral("/cache.dat"), QByteArray());
    QVERIFY(cache.CreateWorkingDirectory(partial, kKey, QStringLiteral("p")));
    QVERIFY(cache.CanUseWorkingDirectory(partial));

    // A path below a plain file cannot become a directory.
    writeFile(dir->filePath(QStringLiteral("file")), "x");
    QVERIFY(
        !cache.CreateWorkingDirectory(dir->filePath(QStringLiteral("file/sub")), kKey, QStringLiteral("f")));
    QCOMPARE(log.count(QStringLiteral("): can't create wd"), QStringLiteral("Warning")), 1);
}

void tst_WorkingDirectory::removeCases()
{
    TestLog log;
    CYvCache cache;
    const QString wd = newSession(cache, QStringLiteral("open"));
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // Files of the kind a browser engine leaves in local storage, one of them hidden. Removal has
    // to clear wk.ls of both, since a directory can be removed only when it is empty.
    writeFile(wd + QStringLiteral("/wk.ls/file__0.localstorage"), "x");
    writeFile(wd + QStringLiteral("/wk.ls/.file__0.localstorage-lock"), "x");
    QVERIFY(!cache.RemoveWorkingDirectory(wd));
    QCOMPARE(log.count(QStringLiteral("): can't self-deconstruct"), QStringLiteral("Warning")), 1);
    cache.CloseWorkingDirectory();
    QVERIFY(cache.RemoveWorkingDirectory(wd)); // with sc.dat and local-storage files, hidden ones too
    QVERIFY(!QFile::exists(wd));

    // Without cache.dat the directory is not taken for a session, and the refusal comes before
    // anything is deleted: info.dat and wk.ls are still there.
    const QString noCache = newSession(cache, QStringLiteral("nocache"));
    QFile::remove(noCache + QStringLiteral("/cache.dat"));
    QVERIFY(!cache.RemoveWorkingDirectory(noCache));
    QCOMPARE(log.count(QStringLiteral("::RemoveWorkingDirectory(): not a wd"), QStringLiteral("Debug")), 1);
    QCOMPARE(entries(noCache), (QStringList{QStringLiteral("info.dat"), QStringLiteral("wk.ls")}));

    // A false result does not mean that nothing happened. Here the missing wk.ls is reported as a
    // failed step, yet the remaining steps run and the whole directory is gone.
    const QString noStorage = newSession(cache, QStringLiteral("nostorage"));
    QDir().rmdir(noStorage + QStringLiteral("/wk.ls"));
    QVERIFY(!cache.RemoveWorkingDirectory(noStorage));
    QCOMPARE(log.count(QStringLiteral("::RemoveWorkingDirectory(): can't remove ls dir")), 1);
    QVERIFY(!QFile::exists(noStorage));

    // A file the cache does not know is never deleted. The session's own files go first, then
    // removing the directory fails because notes.txt is still in it, so the call returns false
    // with the session already destroyed.
    const QString extra = newSession(cache, QStringLiteral("extra"));
    writeFile(extra + QStringLiteral("/notes.txt"), "mine");
    QVERIFY(!cache.RemoveWorkingDirectory(extra));
    QCOMPARE(log.count(QStringLiteral("::RemoveWorkingDirectory(): can't remove wd dir")), 1);
    QCOMPARE(entries(extra), QStringList{QStringLiteral("notes.txt")});
}

void tst_WorkingDirectory::controlFileEmptyStackIsSixteenPlainBytes()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    cache.CloseWorkingDirectory();

    // Decrypted by an independent implementation: AES-128-CBC, the key's UTF-8 bytes cut to 16,
    // an all-zero IV.
    QProcess tool;
    tool.start(QStringLiteral("openssl"),
               {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"),
                QStringLiteral("-K"), QString::fromLatin1(kKey.toUtf8().left(16).toHex()),
                QStringLiteral("-iv"), QString(32, QLatin1Char('0')), QStringLiteral("-in"),
                wd + QStringLiteral("/sc.dat")});
    QVERIFY(tool.waitForFinished());
    // By default openssl also checks and strips the padding, so exit code 0 shows that the file
    // ends in a proper padding block as well as having the right key and mode.
    QCOMPARE(tool.exitCode(), 0);
    // Four big-endian 32-bit words: the magic, version 1, a history count of 0 and a current
    // filter count of 0. With no saved views nothing follows them, which makes 4 x 4 = 16 bytes.
    QCOMPARE(tool.readAllStandardOutput().toHex(), QByteArray("5343464c000000010000000000000000"));
}

void tst_WorkingDirectory::controlFileRoundTrip()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // Text outside Latin-1 next to a double: the comparison after the reopen shows that values of
    // both types pass through the stream unchanged.
    QVariantMap store = constraint(QStringLiteral("str"), QStringLiteral("str_s_name"),
                                   {QString::fromUtf8("Магазин «Север»"), 12.5});
    store.insert(QStringLiteral("Caption"), QString::fromUtf8("Точки"));
    cache.SetConstraint(store);
    cache.SetConstraint(constraint(QStringLiteral("doc"), QStringLiteral("doc_id_strid"), {1.0}));
    cache.CloseWorkingDirectory();

    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    QCOMPARE(cache.GetConstraint(QStringLiteral("str"), QStringLiteral("str_s_name")),
             (QVariantList{QString::fromUtf8("Магазин «Север»"), 12.5}));
    QVERIFY(cache.CanUndoConstraint());
    // Two SetConstraint() calls made two undo steps, and the history came back from the file with
    // them. The first undo takes away the later filter on doc, the second the one on str, and then
    // nothing is left to undo.
    cache.UndoLastConstraint();
    QVERIFY(cache.GetConstraint(QStringLiteral("doc"), QStringLiteral("doc_id_strid")).isEmpty());
    QVERIFY(cache.CanUndoConstraint());
    cache.UndoLastConstraint();
    QVERIFY(!cache.CanUndoConstraint());
    QVERIFY(cache.GetConstraint(QStringLiteral("str"), QStringLiteral("str_s_name")).isEmpty());
    cache.CloseWorkingDirectory();

    // The extra key travelled along: check the plain stream itself.
    QBuffer plain;
    QFile file(wd + QStringLiteral("/sc.dat"));
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // The stack was saved empty after the two undos, so this one call leaves exactly one history
    // entry, the empty stack before it, and one current filter. The sizes checked below rest on
    // that.
    cache.SetConstraint(store);
    cache.CloseWorkingDirectory();
    yvAESCryptedIODevice device(kKey.toUtf8(), QByteArray(), &file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QDataStream in(&device);
    // The header is read before the stream version is set, which is harmless because 32-bit
    // integers have the same layout in all versions. The maps and variants after it do not, so
    // version 12 has to be set before they are read, and any code writing this file must use the
    // same.
    qint32 magic, version;
    in >> magic >> version;
    in.setVersion(12);
    QVector<QVector<QVariantMap>> history;
    QVector<QVariantMap> current;
    in >> history >> current;
    QCOMPARE(history.size(), 1);
    QCOMPARE(current.value(0).value(QStringLiteral("Caption")).toString(), QString::fromUtf8("Точки"));
}

void tst_WorkingDirectory::controlFileRejections_data()
{
    // Each row is encrypted with its own key while the session is opened with kKey. The warning is
    // matched as the start of the reader's message, so an empty one accepts any single warning
    // from the reader.
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("warning");

    QTest::newRow("wrong magic") << QByteArray::fromHex("5343464d000000010000000000000000") << kKey
                                 << "wrong magic";
    QTest::newRow("wrong version") << QByteArray::fromHex("5343464c000000020000000000000000") << kKey
                                   << "wrong version";
    // The history count says 1, but the data ends there, with neither that entry nor the current
    // count.
    QTest::newRow("truncated after the version")
        << QByteArray::fromHex("5343464c0000000100000001") << kKey << "damaged scfile";
    // The history count is ffffffff, that is 4294967295 entries, with four bytes behind it. The
    // reader must report damage instead of believing the number.
    QTest::newRow("count beyond the data")
        << QByteArray::fromHex("5343464c00000001ffffffff00000000") << kKey << "damaged scfile";
    // The first 16 bytes alone are a valid empty stack, as in the test above. What makes the file
    // unacceptable is the 65 MiB of zeros, 68157440 bytes, added after them.
    QTest::newRow("larger than any file the program writes")
        << QByteArray::fromHex("5343464c000000010000000000000000") + QByteArray(65 * 1024 * 1024, '\0')
        << kKey << "damaged scfile";
    QTest::newRow("another key") << QByteArray::fromHex("5343464c000000010000000000000000")
                                 << QStringLiteral("other") << ""; // wrong magic or damaged, by chance
}

void tst_WorkingDirectory::controlFileRejections()
{
    QFETCH(QByteArray, plain);
    QFETCH(QString, key);
    QFETCH(QString, warning);
    CYvCache cache;
    const QString wd = newSession(cache);
    writeFile(wd + QStringLiteral("/sc.dat"), encrypted(key, plain));
    TestLog log;
    // A bad control file does not stop the session from opening. It starts with an empty stack,
    // and that stack must be usable: the filter set at the end becomes an undoable step.
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    QCOMPARE(log.count(QStringLiteral("CYvCache::readStmtCtrlFile(): ") + warning, QStringLiteral("Warning")),
             1);
    QCOMPARE(log.count(QStringLiteral("): can't read scfile"), QStringLiteral("Warning")), 1);
    QVERIFY(!cache.CanUndoConstraint());
    cache.SetConstraint(constraint(QStringLiteral("t"), QStringLiteral("a"), {QStringLiteral("1")}));
    QVERIFY(cache.CanUndoConstraint());
}

void tst_WorkingDirectory::savedViewsAndOptionsSurviveReopen()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    cache.SetConstraint(
        constraint(QStringLiteral("store"), QStringLiteral("doc_id_strid"), {QStringLiteral("2")}));
    cache.SetPageOptions(QStringLiteral("{\"sort.p3.table-tills\":{\"col\":2,\"desc\":true}}"));
    // The name is stored without the spaces around it, so it is later recalled in trimmed form. A
    // name of blanks is refused, and so is page 0, which RecallView() returns for an unknown view.
    QVERIFY(cache.SaveView(QString::fromUtf8(" Север, вечер "), 3));
    QVERIFY(!cache.SaveView(QStringLiteral("   "), 3));
    QVERIFY(!cache.SaveView(QStringLiteral("no page"), 0));
    cache.SetPageOptions(QStringLiteral("[not an object]"));
    // Filters and options are both cleared before the close. What RecallView() brings back after
    // the reopen can therefore come only from the saved view, not from the state the session was
    // left in.
    cache.ResetConstraint();
    cache.SetPageOptions(QStringLiteral("{}"));
    cache.CloseWorkingDirectory();

    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    QCOMPARE(cache.SavedViews(),
             (QVariantList{QVariantMap{{QStringLiteral("Name"), QString::fromUtf8("Север, вечер")},
                                       {QStringLiteral("Page"), 3}}}));
    QCOMPARE(cache.PageOptions(), QStringLiteral("{}"));
    QCOMPARE(cache.RecallView(QStringLiteral("unknown")), 0);
    // Recalling puts the view's filters and options in force as one undoable step.
    QCOMPARE(cache.RecallView(QString::fromUtf8("Север, вечер")), 3);
    QCOMPARE(cache.GetConstraint(QStringLiteral("store"), QStringLiteral("doc_id_strid")),
             QVariantList{QStringLiteral("2")});
    QVERIFY(cache.PageOptions().contains(QStringLiteral("table-tills")));
    QVERIFY(cache.CanUndoConstraint());
    cache.UndoLastConstraint();
    QVERIFY(cache.GetConstraint(QStringLiteral("store"), QStringLiteral("doc_id_strid")).isEmpty());
    QVERIFY(cache.RemoveView(QString::fromUtf8("Север, вечер")));
    QVERIFY(!cache.RemoveView(QString::fromUtf8("Север, вечер")));
}

// Views follow the stack in the control file; damage there costs the views, never the filters.
void tst_WorkingDirectory::damagedViewsKeepTheFilters()
{
    // The header announces an empty history and one current filter. That filter is appended next,
    // followed by a string of views in which a number stands where an array belongs.
    QByteArray plain = QByteArray::fromHex("5343464c000000010000000000000001");
    {
        // Append starts writing behind the 16 header bytes; plain WriteOnly would start at byte 0
        // and overwrite them. The version has to match the one used by the cache's reader.
        QDataStream out(&plain, QIODevice::Append);
        out.setVersion(12);
        out << constraint(QStringLiteral("t"), QStringLiteral("a"), {QStringLiteral("1")})
            << QStringLiteral("{\"views\": 7}");
    }
    CYvCache cache;
    const QString wd = newSession(cache);
    writeFile(wd + QStringLiteral("/sc.dat"), encrypted(kKey, plain));
    TestLog log;
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    QCOMPARE(log.count(QStringLiteral("damaged views, the filters are kept"), QStringLiteral("Warning")), 1);
    QCOMPARE(cache.GetConstraint(QStringLiteral("t"), QStringLiteral("a")),
             QVariantList{QStringLiteral("1")});
    QVERIFY(cache.SavedViews().isEmpty());
}

namespace
{
// One saved view as the control file's JSON holds it, with a single filter on the table store. The
// view's own keys are lower case, while the filter keeps the spelling that constraint() uses. The
// default page 2 is what the test expects when it recalls the view named Sound.
QJsonObject viewJson(const QString &name, const QString &stmt, int page = 2)
{
    const QJsonObject filter{{QStringLiteral("Table"), QStringLiteral("store")},
                             {QStringLiteral("Stmt"), stmt},
                             {QStringLiteral("Data"), QJsonArray{QStringLiteral("1")}}};
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("page"), page},
                       {QStringLiteral("constraints"), QJsonArray{filter}},
                       {QStringLiteral("options"), QString()}};
}
} // namespace

void tst_WorkingDirectory::unsoundSavedViewsAreLeftOut_data()
{
    // crafted holds views added after a sound one, and currentStmt is the column of the filter in
    // force. The last two columns say how many views and how many filters the open must leave out.
    QTest::addColumn<QJsonArray>("crafted");
    QTest::addColumn<QString>("currentStmt");
    QTest::addColumn<int>("viewsLeftOut");
    QTest::addColumn<int>("filtersLeftOut");
    const QString store = QStringLiteral("doc_id_strid");
    QTest::newRow("a column that builds a huge value")
        << QJsonArray{viewJson(QStringLiteral("Crafted"), QStringLiteral("length(randomblob(900000000))"))}
        << store << 1 << 0;
    QTest::newRow("a sub-select for a column")
        << QJsonArray{viewJson(QStringLiteral("Crafted"),
                               QStringLiteral("(select count(*) from Items a, Items b)"))}
        << store << 1 << 0;
    QTest::newRow("a name with a line break")
        << QJsonArray{viewJson(QStringLiteral("Crafted\nview"), store)} << store << 1 << 0;
    QTest::newRow("no page") << QJsonArray{viewJson(QStringLiteral("Crafted"), store, 0)} << store << 1 << 0;
    QJsonArray many;
    // The sound view comes first, so the file holds 1 + MaxViews + 5 views. That is 6 over the
    // limit whatever MaxViews is, and the ones beyond the limit are dropped from the end.
    for (int i = 0; i < CSessionViews::MaxViews + 5; ++i)
        many << viewJson(QStringLiteral("View %1").arg(i), store);
    QTest::newRow("too many views") << many << store << 6 << 0;
    QJsonObject large = viewJson(QStringLiteral("Crafted"), store);
    large.insert(QStringLiteral("options"), QString(CSessionViews::MaxOptions + 1, QLatin1Char('x')));
    QTest::newRow("too large a view") << QJsonArray{large} << store << 1 << 0;
    QJsonObject filters = viewJson(QStringLiteral("Crafted"), store);
    QJsonArray list;
    // The loop includes its upper bound, so the view carries MaxConstraints + 1 copies of the same
    // filter, one too many. The whole view is left out; it is not cut down to the limit.
    for (int i = 0; i <= CSessionViews::MaxConstraints; ++i)
        list << filters.value(QStringLiteral("constraints")).toArray().first();
    filters.insert(QStringLiteral("constraints"), list);
    QTest::newRow("too many filters") << QJsonArray{filters} << store << 1 << 0;
    QTest::newRow("a filter in force on a huge value")
        << QJsonArray{} << QStringLiteral("length(randomblob(900000000))") << 0 << 1;
}

// A control file written by hand (or damaged) is read as a page's requests are checked: what a
// page could not have saved is left out with a warning, the rest is kept, and nothing of it runs.
void tst_WorkingDirectory::unsoundSavedViewsAreLeftOut()
{
    QFETCH(QJsonArray, crafted);
    QFETCH(QString, currentStmt);
    QFETCH(int, viewsLeftOut);
    QFETCH(int, filtersLeftOut);
    QJsonArray views{viewJson(QStringLiteral("Sound"), QStringLiteral("doc_id_strid"))};
    for (const QJsonValue &view : crafted)
        views << view;
    QByteArray plain = QByteArray::fromHex("5343464c000000010000000000000001");
    {
        QDataStream out(&plain, QIODevice::Append);
        out.setVersion(12);
        out << constraint(QStringLiteral("store"), currentStmt, {QStringLiteral("1")})
            << QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("views"), views}}).toJson());
    }
    CYvCache cache;
    const QString wd = newSession(cache);
    writeFile(wd + QStringLiteral("/sc.dat"), encrypted(kKey, plain));
    TestLog log;
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // A count of zero must produce no message at all, so in rows that leave nothing out of a kind
    // even "left out 0" would fail the test.
    QCOMPARE(
        log.count(QStringLiteral("left out %1 saved views").arg(viewsLeftOut), QStringLiteral("Warning")),
        viewsLeftOut ? 1 : 0);
    QCOMPARE(log.count(QStringLiteral("left out %1 filters").arg(filtersLeftOut), QStringLiteral("Warning")),
             filtersLeftOut ? 1 : 0);
    // For the row with too many views this gives 1 + (MaxViews + 5) - 6 = MaxViews.
    QCOMPARE(cache.SavedViews().size(), 1 + crafted.size() - viewsLeftOut);
    QCOMPARE(cache.RecallView(QStringLiteral("Crafted")), 0);
    // The sound view survives in each row and still works. In the row where the current filter was
    // left out, the value checked next can come only from this recall.
    QCOMPARE(cache.RecallView(QStringLiteral("Sound")), 2);
    QCOMPARE(cache.GetConstraint(QStringLiteral("store"), QStringLiteral("doc_id_strid")),
             QVariantList{QStringLiteral("1")});
}

void tst_WorkingDirectory::viewNamesWithHiddenCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Cyrillic") << QString::fromUtf8("Север, вечер") << true;
    // This character is U+1F3EA, which QString holds as the pair D83C DFEA. A check that looks at
    // single 16-bit units would wrongly refuse it. The row "half a pair" below uses D83C without
    // its partner, which must be refused.
    QTest::newRow("a picture beyond the first plane") << QString::fromUtf8("\xF0\x9F\x8F\xAA Store") << true;
    QTest::newRow("line break") << QStringLiteral("North\nEvening") << false;
    QTest::newRow("tab") << QStringLiteral("North\tEvening") << false;
    QTest::newRow("NUL") << (QStringLiteral("North") + QChar(0) + QStringLiteral("Evening")) << false;
    // After U+202E the text is drawn from right to left, so "gninevE" would appear as "Evening"
    // and the name would look like a different one.
    QTest::newRow("right-to-left override")
        << (QStringLiteral("North") + QChar(0x202E) + QStringLiteral("gninevE")) << false;
    QTest::newRow("zero-width space") << (QStringLiteral("North") + QChar(0x200B)) << false;
    QTest::newRow("byte-order mark") << (QChar(0xFEFF) + QStringLiteral("North")) << false;
    QTest::newRow("line separator") << (QStringLiteral("North") + QChar(0x2028) + QStringLiteral("x"))
                                    << false;
    QTest::newRow("half a pair") << (QStringLiteral("North") + QChar(0xD83C) + QStringLiteral("x")) << false;
    QTest::newRow("too long") << QString(CSessionViews::MaxName + 1, QLatin1Char('n')) << false;
}

// Names are shown in menus and printed on sheets: none may hide or reorder what it shows, in a
// page's request or in the control file.
void tst_WorkingDirectory::viewNamesWithHiddenCharacters()
{
    QFETCH(QString, name);
    QFETCH(bool, saved);
    CYvCache cache;
    const QString wd = newSession(cache);
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // The expectation has to be set before the call. Qt Test fails the test if the message never
    // arrives, so a refused name must also give a warning.
    if (!saved)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("CYvCache::SaveView\\(\\): ")));
    QCOMPARE(cache.SaveView(name, 3), saved);
    QCOMPARE(cache.SavedViews().size(), saved ? 1 : 0);
    // The static check must agree with SaveView(), so that a name accepted from a page is not
    // judged differently elsewhere.
    QCOMPARE(CSessionViews::IsName(name), saved);
}

void tst_WorkingDirectory::probeOpensNoSolverNorControlFile()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    TestLog log;
    // With the third argument true the calls below are still allowed but have no solver behind
    // them: cancelling is logged without a reset, and a statement gives an empty list instead of a
    // result.
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, true, false));
    cache.CancelAllStmts();
    QVERIFY(cache.RunSqlStmtSync(QStringLiteral("select 1")).isEmpty());
    cache.CloseWorkingDirectory();
    QCOMPARE(log.count(QStringLiteral("runSwarm")), 0);
    QCOMPARE(log.count(QStringLiteral("ResetSwarm")), 0);
    QCOMPARE(log.count(QStringLiteral("readStmtCtrlFile")), 0);
    QCOMPARE(log.count(QStringLiteral("CYvCache::CancelAllStmts()")), 1);
    QVERIFY(!QFile::exists(wd + QStringLiteral("/sc.dat")));
}

// A copy of the files taken in the middle of a write transaction is what a killed import leaves:
// the database with changed pages and a hot journal. The analysis view must see the old rows.
void tst_WorkingDirectory::fullOpenRollsBackAnInterruptedWrite()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    const QString crashed = dir->filePath(QStringLiteral("00002"));
    // The loop below copies plain files only, so the storage directory is made by hand.
    QVERIFY(QDir().mkpath(crashed + QStringLiteral("/wk.ls")));
    {
        CSqliteDB db;
        QVERIFY(db.Open(wd + QStringLiteral("/cache.dat"), kKey, false, false));
        QVERIFY(db.ExecStmt(QStringLiteral("create table t(v); insert into t values (1), (2), (3)")));
        // With room for one page in its cache, SQLite has to write changed pages to the file
        // before the commit, and the journal with the old pages before them. The insert adds 3 x 3
        // x 3 x 3 = 81 rows of 900 bytes, about 73 KB, far more than one page.
        QVERIFY(db.ExecStmt(QStringLiteral("pragma cache_size = 1; begin; "
                                           "insert into t select randomblob(900) from t, t, t, t;")));
        // Copied while the transaction is still open. After the rollback the original's journal
        // would no longer describe an interrupted write; the copy stays in that state.
        for (const QString &name : QDir(wd).entryList(QDir::Files))
            QVERIFY(QFile::copy(wd + QLatin1Char('/') + name, crashed + QLatin1Char('/') + name));
        QVERIFY(QFileInfo(crashed + QStringLiteral("/cache.dat-journal")).size() > 0);
        QVERIFY(db.ExecStmt(QStringLiteral("rollback")));
    }
    QVERIFY(cache.OpenWorkingDirectory(crashed, kKey, false, true));
    // Three rows are the committed ones. Had the open taken the changed pages as they stood, up to
    // 3 + 81 = 84 could be counted.
    QCOMPARE(cache.RunSqlStmtSync(QStringLiteral("select count(*) from t")),
             QVariantList{QStringLiteral("3")});
    cache.CloseWorkingDirectory();
    // SQLite may finish a rollback by deleting the journal or by emptying it, so either is
    // accepted.
    QVERIFY(!QFile::exists(crashed + QStringLiteral("/cache.dat-journal")) ||
            QFileInfo(crashed + QStringLiteral("/cache.dat-journal")).size() == 0);
}

// A session written under another key: the full open fails at once instead of showing a session
// whose every statement fails, and its saved filters are left alone.
void tst_WorkingDirectory::otherKeyFailsTheFullOpen()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    {
        // Gives the database a table and a row first, so that the open with the other key meets a
        // file with content.
        CSqliteDB db;
        QVERIFY(db.Open(wd + QStringLiteral("/cache.dat"), kKey, false, false));
        QVERIFY(db.ExecStmt(QStringLiteral("create table t(v); insert into t values (1)")));
    }
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    cache.SetConstraint(constraint(QStringLiteral("t"), QStringLiteral("v"), {QStringLiteral("1")}));
    cache.CloseWorkingDirectory();
    QFile control(wd + QStringLiteral("/sc.dat"));
    QVERIFY(control.open(QIODevice::ReadOnly));
    // The encrypted bytes are kept for comparison, so any rewrite of the file under the other key
    // would show, even one with the same filters.
    const QByteArray saved = control.readAll();
    control.close();

    TestLog log;
    QVERIFY(!cache.OpenWorkingDirectory(wd, QStringLiteral("another key"), false, false));
    QVERIFY(!cache.HasWorkingDirectory());
    QCOMPARE(cache.info, cache.DefaultInfo());
    QCOMPARE(log.count(QStringLiteral("): can't read cache"), QStringLiteral("Warning")), 1);
    QCOMPARE(log.count(QStringLiteral("runSwarm")), 0);
    // After the failed open there is no session, so this close must write nothing. Otherwise an
    // empty stack under the wrong key would replace the saved filters.
    cache.CloseWorkingDirectory();
    QVERIFY(control.open(QIODevice::ReadOnly));
    QCOMPARE(control.readAll(), saved);

    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    QCOMPARE(cache.GetConstraint(QStringLiteral("t"), QStringLiteral("v")),
             QVariantList{QStringLiteral("1")});
}

// Filters that could not be read at the open are not replaced by the empty stack at the close.
void tst_WorkingDirectory::unreadableControlFileIsKept()
{
    CYvCache cache;
    const QString wd = newSession(cache);
    // The header is valid, but the history entry it announces is absent, so the reader gives up
    // after the version and the count.
    const QByteArray damaged = encrypted(kKey, QByteArray::fromHex("5343464c0000000100000001"));
    writeFile(wd + QStringLiteral("/sc.dat"), damaged);
    TestLog log;
    QVERIFY(cache.OpenWorkingDirectory(wd, kKey, false, false));
    // A new filter gives the close something worth saving. The old bytes win all the same: the
    // file is compared whole, so the new filter is not stored and lasts only as long as this
    // session.
    cache.SetConstraint(constraint(QStringLiteral("t"), QStringLiteral("v"), {QStringLiteral("1")}));
    cache.CloseWorkingDirectory();
    QCOMPARE(log.count(QStringLiteral("): scfile kept as it was, it could not be read"),
                       QStringLiteral("Warning")),
             1);
    QFile control(wd + QStringLiteral("/sc.dat"));
    QVERIFY(control.open(QIODevice::ReadOnly));
    QCOMPARE(control.readAll(), damaged);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_WorkingDirectory)
#include "tst_workingdirectory.moc"
