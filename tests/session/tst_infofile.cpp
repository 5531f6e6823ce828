/*
 * Checks how CYvCache reads and writes info.dat, the small XML file of fields in a session folder.
 * The reading tests hand literal XML to readInfoFile() and compare the resulting map as one line
 * of text. The writing tests put an info.dat into a temporary folder, open it, change the cache's
 * info map, and look at the file once writeInfoFile() or CloseWorkingDirectory() has run. The last
 * ones change the file behind an open session, leave a lock file in the way, or make the write
 * fail.
 */
#include "session/cyvcache.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/testlog.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{
using Info = QMap<int, QVariant>;

// QMap iterates in ascending key order, so the text does not depend on the order of elements in
// the file. A field present but empty still shows, as "1=", which tells it from a field that was
// never set.
QString render(const Info &info)
{
    QStringList parts;
    for (auto it = info.constBegin(); it != info.constEnd(); ++it)
        parts << QString::number(it.key()) + QLatin1Char('=') + it.value().toString();
    return parts.join(QLatin1Char(' '));
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened yields the word "missing" rather than empty bytes, so an absent
    // file and an empty one fail a comparison differently.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The QFile closes on return, so the bytes are on disk before the caller opens the folder.
    // Existing content is truncated.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The exact prologue the writer must emit. The reader is given files with and without it.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE yvinfo>\n";
} // namespace

class tst_InfoFile : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void missingFileWarns();
    void newSessionFileExactly();
    void writeOrdersFieldsAndEscapes();
    void probeRewritesEvenUnchanged();
    void readOnlyProbeWritesNothing();
    void otherProgramsChangesSurvive();
    void emptyLockOfKilledProgramGivesWay();
    void fullDiskKeepsOldFile();
};

void tst_InfoFile::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("fields"); // starting from {lastpage: 1}

    // The rows that start straight from this root show that the declaration and the doctype are
    // optional when reading.
    const QByteArray root = "<yvinfo version=\"1.0\">";
    QTest::newRow("root without children") << kHeader + root + "</yvinfo>" << true << "2=1";
    // The empty description is stored as an empty text, hence "1=" in the result, and the file's 3
    // replaces the starting 1 under key 2.
    QTest::newRow("fields as texts")
        << root + "<name>A</name><lastpage>3</lastpage><importcounter>2</importcounter>"
                  "<dataf>x</dataf><description></description></yvinfo>"
        << true << "0=A 1= 2=3 3=2 4=x";
    // The version is judged before any field is taken: the name A does not reach the map.
    QTest::newRow("other version") << QByteArray("<yvinfo version=\"2.0\"><name>A</name></yvinfo>") << false
                                   << "2=1";
    QTest::newRow("no version") << QByteArray("<yvinfo><name>A</name></yvinfo>") << false << "2=1";
    QTest::newRow("other root") << QByteArray("<info version=\"1.0\"><name>A</name></info>") << false
                                << "2=1";
    QTest::newRow("empty file") << QByteArray() << false << "2=1";
    QTest::newRow("declaration only") << kHeader << false << "2=1";
    // The name nested in the unknown element must not be mistaken for the session's own name, so
    // the whole subtree has to be skipped.
    QTest::newRow("unknown element skipped with its children")
        << root + "<comment><name>no</name><x>y</x></comment><name>yes</name></yvinfo>" << true
        << "0=yes 2=1";
    QTest::newRow("a later duplicate wins")
        << root + "<lastpage>2</lastpage><lastpage>5</lastpage></yvinfo>" << true << "2=5";
    QTest::newRow("entities decoded")
        << root + "<name>R&amp;D &lt;1&gt;</name></yvinfo>" << true << "0=R&D <1> 2=1";
    // A failed read keeps what came before the error: the name stays, the description with the
    // child element is dropped, and dataf after it is not reached.
    QTest::newRow("markup inside a field") << root + "<name>A</name><description>x<b>y</b></description>"
                                                     "<dataf>z</dataf></yvinfo>"
                                           << false << "0=A 2=1";
    // The mismatched end tag spoils lastpage itself, so the map keeps its starting 1 and not the
    // 4.
    QTest::newRow("malformed after a field")
        << root + "<name>A</name><lastpage>4</lastpag></yvinfo>" << false << "0=A 2=1";
}

void tst_InfoFile::read()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info.dat"));
    writeFile(path, content);
    // The map starts with a value because readInfoFile() merges into it: fields the file lacks
    // must keep what the caller put there.
    Info info{{CYvCache::InfoLastPage, 1}};
    QTEST(CYvCache::readInfoFile(path, &info), "ok");
    QTEST(render(info), "fields");
}

void tst_InfoFile::missingFileWarns()
{
    // The log has to exist before the read, since it collects just the messages written during its
    // lifetime.
    TestLog log;
    Info info{{CYvCache::InfoLastPage, 1}};
    QTemporaryDir dir;
    QVERIFY(!CYvCache::readInfoFile(dir.filePath(QStringLiteral("none")), &info));
    QCOMPARE(log.count(QStringLiteral("CYvCache::readInfoFile(): info file doesn't exists"),
                       QStringLiteral("Warning")),
             1);
    QCOMPARE(render(info), QStringLiteral("2=1"));
}

void tst_InfoFile::newSessionFileExactly()
{
    QTemporaryDir dir;
    CYvCache cache;
    const QString wd = dir.filePath(QStringLiteral("00001"));
    QVERIFY(cache.CreateWorkingDirectory(wd, QString(), QStringLiteral("Sales & <more>")));
    // The whole file is compared, indentation and final newline included. No description element
    // appears because none was set, and the last page starts at 1.
    QCOMPARE(readFile(wd + QStringLiteral("/info.dat")),
             kHeader + "<yvinfo version=\"1.0\">\n    <name>Sales &amp; &lt;more&gt;</name>\n"
                       "    <lastpage>1</lastpage>\n</yvinfo>\n");
}

void tst_InfoFile::writeOrdersFieldsAndEscapes()
{
    QTemporaryDir dir;
    // The elements stand here in the order dataf, importcounter, name. The rewritten file has them
    // in key order, so the order is the writer's and not the file's.
    writeFile(
        dir.filePath(QStringLiteral("info.dat")),
        "<yvinfo version=\"1.0\"><dataf>d</dataf><importcounter>1</importcounter><name>N</name></yvinfo>");
    CYvCache cache;
    QVERIFY(cache.OpenWorkingDirectory(dir.path(), QString(), true, false));
    cache.info[CYvCache::InfoDescription] = QString::fromUtf8("Продажи \"A\" & B");
    // The counter read from the file is 1, so 2 is expected below.
    cache.info[CYvCache::InfoImportCounter] = cache.info.value(CYvCache::InfoImportCounter).toInt() + 1;
    cache.ChangePage(3);
    cache.CloseWorkingDirectory();
    QCOMPARE(QString::fromUtf8(readFile(dir.filePath(QStringLiteral("info.dat")))),
             QString::fromUtf8(kHeader + "<yvinfo version=\"1.0\">\n    <name>N</name>\n"
                                         "    <description>Продажи &quot;A&quot; &amp; B</description>\n"
                                         "    <lastpage>3</lastpage>\n    <importcounter>2</importcounter>\n"
                                         "    <dataf>d</dataf>\n</yvinfo>\n"));
    Info info;
    // Reading the file back shows that the escaped quotes and ampersand return as the text that
    // was set.
    QVERIFY(CYvCache::readInfoFile(dir.filePath(QStringLiteral("info.dat")), &info));
    QCOMPARE(info.value(CYvCache::InfoLastPage).toInt(), 3);
    QCOMPARE(info.value(CYvCache::InfoDescription).toString(), QString::fromUtf8("Продажи \"A\" & B"));
}

void tst_InfoFile::probeRewritesEvenUnchanged()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("info.dat")),
              "<yvinfo version=\"1.0\"><lastpage>7</lastpage></yvinfo>");
    CYvCache cache;
    QVERIFY(cache.OpenWorkingDirectory(dir.path(), QString(), true, false));
    cache.CloseWorkingDirectory();
    // Nothing was changed, yet the one-line input comes out with the prologue and indentation,
    // which shows that the file was really written again.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("info.dat"))),
             kHeader + "<yvinfo version=\"1.0\">\n    <lastpage>7</lastpage>\n</yvinfo>\n");
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("sc.dat"))));
}

void tst_InfoFile::readOnlyProbeWritesNothing()
{
    QTemporaryDir dir;
    const QByteArray original = "<yvinfo version=\"1.0\"><name>x</name></yvinfo>";
    writeFile(dir.filePath(QStringLiteral("info.dat")), original);
    CYvCache cache;
    QVERIFY(cache.OpenWorkingDirectory(dir.path(), QString(), true, true));
    cache.info[CYvCache::InfoName] = QStringLiteral("changed");
    // The changed name lives in memory only. Closing a session opened read-only must drop it and
    // leave the file's bytes alone.
    cache.CloseWorkingDirectory();
    QCOMPARE(readFile(dir.filePath(QStringLiteral("info.dat"))), original);
}

// An import by another program raises the counter while the window holds the session: the
// window's next write keeps the new counter, and the window can take it in.
void tst_InfoFile::otherProgramsChangesSurvive()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("info.dat")),
              "<yvinfo version=\"1.0\"><name>N</name><importcounter>1</importcounter></yvinfo>");
    CYvCache window;
    QVERIFY(window.OpenWorkingDirectory(dir.path(), QString(), true, false));
    // From here the file says 2 while the window still holds the 1 it read at the open.
    QVERIFY(CYvCache::RecordImport(dir.path(), QString()));
    window.info[CYvCache::InfoDescription] = QStringLiteral("edited");
    QVERIFY(window.writeInfoFile());
    Info info;
    QVERIFY(CYvCache::readInfoFile(dir.filePath(QStringLiteral("info.dat")), &info));
    // The window's description is merged with the file's counter of 2. The last page was in
    // neither file nor edit, and comes out as its default 1.
    QCOMPARE(render(info), QStringLiteral("0=N 1=edited 2=1 3=2"));
    QVERIFY(CYvCache::RecordImport(dir.path(), QString()));
    // The second import made the file's counter 3. RefreshInfo() brings it into the window's map,
    // which writing alone is not relied on to do.
    QVERIFY(window.RefreshInfo());
    QCOMPARE(window.info.value(CYvCache::InfoImportCounter).toInt(), 3);
    window.info[CYvCache::InfoName] = QStringLiteral("renamed");
    window.CloseWorkingDirectory();
    QVERIFY(CYvCache::readInfoFile(dir.filePath(QStringLiteral("info.dat")), &info));
    QCOMPARE(render(info), QStringLiteral("0=renamed 1=edited 2=1 3=3"));
    // Neither the imports nor the window's writes may leave the lock file behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("info.lock"))));
    QVERIFY(!CYvCache::RecordImport(dir.filePath(QStringLiteral("missing")), QString()));
}

// A program killed between creating the lock file and writing into it leaves it empty; the import
// that follows at once still records itself, and so does the window.
void tst_InfoFile::emptyLockOfKilledProgramGivesWay()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("info.dat")),
              "<yvinfo version=\"1.0\"><name>N</name><importcounter>1</importcounter></yvinfo>");
    writeFile(dir.filePath(QStringLiteral("info.lock")), QByteArray());
    QVERIFY(CYvCache::RecordImport(dir.path(), QString()));
    // The lock is planted again because the window's write has to get past an empty one too, not
    // just RecordImport().
    writeFile(dir.filePath(QStringLiteral("info.lock")), QByteArray());
    CYvCache window;
    QVERIFY(window.OpenWorkingDirectory(dir.path(), QString(), true, false));
    window.info[CYvCache::InfoDescription] = QStringLiteral("edited");
    QVERIFY(window.writeInfoFile());
    Info info;
    QVERIFY(CYvCache::readInfoFile(dir.filePath(QStringLiteral("info.dat")), &info));
    QCOMPARE(render(info), QStringLiteral("0=N 1=edited 2=1 3=2"));
}

// A write that cannot be completed (here: the file size limit, as a full disk) keeps the old file,
// leaves nothing beside it and says why.
void tst_InfoFile::fullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QByteArray original = "<yvinfo version=\"1.0\"><name>N</name></yvinfo>";
    const QString path = dir.filePath(QStringLiteral("info.dat"));
    writeFile(path, original);
    CYvCache cache;
    QVERIFY(cache.OpenWorkingDirectory(dir.path(), QString(), true, false));
    // Each x takes one byte in the file, so 8000 of them cannot fit under the limit of 4096 set
    // below.
    cache.info[CYvCache::InfoDescription] = QString(8000, QLatin1Char('x'));
    TestLog log;
    bool written = true;
    {
        // The limit is scoped to the write alone, so that the checks after the block run without
        // it.
        FileSizeLimit full(4096);
        written = cache.writeInfoFile();
    }
    QVERIFY(!written);
    QCOMPARE(readFile(path), original);
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would be
    // caught along with a lock file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("info.dat")});
    QVERIFY2(
        log.has(QStringLiteral("[Warning] CYvCache::saveInfo()"), path + QStringLiteral(": File too large")),
        qPrintable(log.lines().join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_InfoFile)
#include "tst_infofile.moc"
