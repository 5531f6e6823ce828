/*
 * Tests a reader and a writer of password-protected zip packages against each other and against
 * the Info-ZIP command line tools. Qt Test runs initTestCase first; it packs one small file tree
 * in several ways into a temporary folder, and the later slots open those packages and compare
 * what they read with m_files. A slot ending in _data supplies the rows for the slot of the same
 * name. Slots may add files beside the shared packages, but have to leave ours.pkg, info.zip,
 * infostored.zip and plain.zip as they are. The later slots cover entries that are too large,
 * names that lead out of the target folder, the pack command's exit codes, and what stays on disk
 * when writing fails.
 */
#include "base/product.h"
#include "testpackages.h"
#include "tests/support/filesizelimit.h"
#include "web/ccontentpackages.h"
#include "web/yvzip.h"
#include "web/yvzipwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestPackages;

// A failed QVERIFY or QCOMPARE returns from the function it stands in, so the later steps of a
// slot can rely on the earlier checks having passed.
class tst_YVZip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void decodePassword_data();
    void decodePassword();
    void packageList();
    void readsPackages_data();
    void readsPackages();
    void infoZipReadsOurs();
    void closedObject();
    void lookup_data();
    void lookup();
    void longNames();
    void passwords_data();
    void passwords();
    void appendsAndReopens();
    void extractFile();
    void extractRefusesEscapes_data();
    void extractRefusesEscapes();
    void boundedEntries_data();
    void boundedEntries();
    void packCommand_data();
    void packCommand();
    void repackReplacesWhole();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Removed with its contents when the test object goes. Slots share this one folder, so a new
    // slot needs file names that don't clash with those of the others.
    QTemporaryDir m_dir;
    // Entry name, relative to the source folder and with forward slashes, to the expected content.
    // The same map writes the source tree and checks what comes back.
    QMap<QString, QByteArray> m_files;
    // The password in plain form, as YVZip::open and the zip tools take it. The pack helper gets
    // it through encodePassword instead.
    const QString m_password = QStringLiteral("s3cret-Pass");
};

// Builds the shared packages: ours.pkg by the program's own packer, info.zip and infostored.zip by
// Info-ZIP from the same tree, and plain.zip without a password from a different page.
void tst_YVZip::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QByteArray big;
    // A linear congruential generator with a fixed seed gives the same bytes on every run. The top
    // byte is taken because the low bits of such a generator repeat after a short period.
    quint32 seed = 7;
    for (int i = 0; i < 20000; ++i) { // incompressible, several read chunks
        seed = seed * 1103515245u + 12345u;
        big.append(static_cast<char>(seed >> 24));
    }
    // The four entries stand for different cases: a file at the top, a well compressible one in a
    // folder, a large one that hardly shrinks, and one of zero length.
    m_files = {{QStringLiteral("p1.html"), "<html><body>page one</body></html>"},
               {QStringLiteral("js/app.js"), QByteArray("var x = 1;\n").repeated(500)},
               {QStringLiteral("img/big.bin"), big},
               {QStringLiteral("empty.txt"), QByteArray()}};
    QVERIFY(writeTree(path(QStringLiteral("src")), m_files));
    QVERIFY(pack(path(QStringLiteral("ours.pkg")), path(QStringLiteral("src")),
                 CContentPackages::encodePassword(m_password)));
    const QString zipTool = QStringLiteral("zip");
    QStringList args{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-e"), QStringLiteral("-P"),
                     m_password};
    // The tool runs inside src and packs ".", which keeps entry names relative, such as js/app.js.
    // Appending to a copy of args leaves the list fit for the second command.
    QCOMPARE(run(zipTool, QStringList(args) << path(QStringLiteral("info.zip")) << QStringLiteral("."),
                 path(QStringLiteral("src"))),
             0);
    // With -0 the entries are encrypted but not compressed, so the reader has to handle the stored
    // method too.
    QCOMPARE(run(zipTool,
                 QStringList(args) << QStringLiteral("-0") << path(QStringLiteral("infostored.zip"))
                                   << QStringLiteral("."),
                 path(QStringLiteral("src"))),
             0);
    // Its entry is named p2.html, not p1.html, so that a lookup shows which package is open.
    QVERIFY(writePlainZip(path(QStringLiteral("plain.zip")), {{"p2.html", "plain page"}}));
}

void tst_YVZip::decodePassword_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("password");
    // The password is a zero-terminated string once decoded: abc, a zero, then def must come back
    // as abc.
    const QString zeroInside =
        CContentPackages::encodePassword(QStringLiteral("abc") + QChar(0) + QStringLiteral("def"));
    QTest::newRow("round trip") << CContentPackages::encodePassword(QStringLiteral("Top-Secret_42"))
                                << "Top-Secret_42";
    QTest::newRow("zero byte ends it") << zeroInside << "abc";
    QTest::newRow("empty") << QString() << QString();
    // None of these characters belongs to the base64 alphabet, so nothing is left to decode and
    // the password is empty.
    QTest::newRow("not base64 at all") << "!!!!" << QString();
}

void tst_YVZip::decodePassword()
{
    QFETCH(QString, encoded);
    QFETCH(QString, password);
    QCOMPARE(CContentPackages::decodePassword(encoded), password);
}

// Checks the built-in password texts, and that values in the settings take their place in the
// package list.
void tst_YVZip::packageList()
{
    const QString common = CContentPackages::builtInEncodedPassword(QStringLiteral("common.pkg"));
    const QString web = CContentPackages::builtInEncodedPassword(QStringLiteral("web.pkg"));
    QCOMPARE(common.size(), 20);
    QCOMPARE(web.size(), 32);
    // Base64 turns 4 characters into 3 bytes, so 20 characters give 15 and 32 give 24. The full
    // lengths also show that no zero byte cuts these passwords short.
    QCOMPARE(CContentPackages::decodePassword(common).size(), 15);
    QCOMPARE(CContentPackages::decodePassword(web).size(), 24);
    // A name without a built-in text gives an empty string rather than a default; packCommand_data
    // relies on this for x.pkg.
    QVERIFY(CContentPackages::builtInEncodedPassword(QStringLiteral("other.pkg")).isEmpty());

    // The folder is expected back as given, with its ".." unresolved. The comparison also fixes
    // the order: common.pkg before web.pkg.
    const QString datadir = QStringLiteral("/opt/marlek/bin/../data");
    YVArcList expected{{datadir + QStringLiteral("/common.pkg"), common},
                       {datadir + QStringLiteral("/web.pkg"), web}};
    QCOMPARE(CContentPackages::list(datadir), expected);

    QSettings settings(QString::fromLatin1(Product::Organization), QString::fromLatin1(Product::Application));
    // The texts set here have to appear in the list unchanged, still encoded.
    settings.setValue(QStringLiteral("commonPkgKey"), QStringLiteral("Y29tbW9u"));
    settings.setValue(QStringLiteral("webPkgKey"), QStringLiteral("d2Vi"));
    settings.sync();
    expected = {{datadir + QStringLiteral("/common.pkg"), QStringLiteral("Y29tbW9u")},
                {datadir + QStringLiteral("/web.pkg"), QStringLiteral("d2Vi")}};
    QCOMPARE(CContentPackages::list(datadir), expected);
    // Values left behind would make the first comparison of the list, which expects the built-in
    // texts, fail on the next run.
    settings.clear();
}

void tst_YVZip::readsPackages_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("ours") << "ours.pkg";
    QTest::newRow("Info-ZIP deflated") << "info.zip";
    QTest::newRow("Info-ZIP stored") << "infostored.zip";
}

void tst_YVZip::readsPackages()
{
    QFETCH(QString, package);
    YVZip zip;
    QVERIFY(zip.open(path(package), m_password));
    // The empty file is in the map as well, so reading an entry of zero length has to succeed and
    // give no bytes.
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        QByteArray data;
        QVERIFY2(zip.readFile(it.key(), data), qPrintable(it.key()));
        QCOMPARE(data, it.value());
    }
}

// The opposite direction to readsPackages: the Info-ZIP tools have to accept what the program's
// own packer wrote.
void tst_YVZip::infoZipReadsOurs()
{
    const QString pkg = path(QStringLiteral("ours.pkg"));
    QByteArray output;
    QCOMPARE(run(QStringLiteral("zipinfo"), {QStringLiteral("-v"), pkg}, QString(), &output), 0);
    // zipinfo -v prints these lines once per entry, so the counts have to equal the number of
    // files; even the empty one is encrypted and deflated. The run of spaces is part of the match.
    QCOMPARE(output.count("file security status:                           encrypted"), m_files.size());
    QCOMPARE(output.count("compression method:                             deflated"), m_files.size());

    const QString out = path(QStringLiteral("unzipped"));
    QCOMPARE(run(QStringLiteral("unzip"),
                 {QStringLiteral("-q"), QStringLiteral("-P"), m_password, pkg, QStringLiteral("-d"), out}),
             0);
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        QFile file(out + QLatin1Char('/') + it.key());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
        QCOMPARE(file.readAll(), it.value());
    }

    const QString wrongOut = path(QStringLiteral("wrong"));
    // With a wrong password unzip has to fail and leave no page behind, which shows that the
    // entries really depend on the password.
    QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("wrong"),
                                          pkg, QStringLiteral("-d"), wrongOut}) != 0);
    QVERIFY(!QFile::exists(wrongOut + QStringLiteral("/p1.html")));
}

// An object without an open package answers every request with false, whether it was never opened,
// failed to open or was closed.
void tst_YVZip::closedObject()
{
    YVZip zip;
    QByteArray data;
    QVERIFY(!zip.hasFile(QStringLiteral("p1.html")));
    QVERIFY(!zip.readFile(QStringLiteral("p1.html"), data));
    QVERIFY(!zip.extractFile(QStringLiteral("p1.html"), path(QStringLiteral("closed"))));

    QVERIFY(zip.open(path(QStringLiteral("ours.pkg")), m_password));
    // A failed open also drops the package that was open before: p1.html, which ours.pkg holds, is
    // no longer found afterwards.
    QVERIFY(!zip.open(path(QStringLiteral("missing.pkg")), m_password));
    QVERIFY(!zip.hasFile(QStringLiteral("p1.html")));
    QVERIFY(zip.open(path(QStringLiteral("ours.pkg")), m_password));
    QVERIFY(zip.close());
    QVERIFY(!zip.readFile(QStringLiteral("p1.html"), data));
    QVERIFY(data.isEmpty());
}

// Names match exactly or not at all: no folding of case, no stripping of a leading slash and no
// turning of backslashes into slashes.
void tst_YVZip::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << "p1.html" << true;
    QTest::newRow("in a folder") << "js/app.js" << true;
    QTest::newRow("other case") << "P1.html" << false;
    QTest::newRow("leading slash") << "/p1.html" << false;
    QTest::newRow("backslash") << "js\\app.js" << false;
    // If the name were cut at its zero byte it would become p1.html and be found.
    QTest::newRow("zero byte") << QStringLiteral("p1.html") + QChar(0) + QStringLiteral("x") << false;
    QTest::newRow("prefix") << "p1" << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_YVZip::lookup()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    YVZip zip;
    QVERIFY(zip.open(path(QStringLiteral("ours.pkg")), m_password));
    QCOMPARE(zip.hasFile(name), found);
    QByteArray data;
    // hasFile and readFile have to agree for every row, so a name that isn't found can't be read
    // either.
    QCOMPARE(zip.readFile(name, data), found);
}

// The reader finds names of up to 255 bytes. The limit is on the whole name with its folders, not
// on a single part of it.
void tst_YVZip::longNames()
{
    const QByteArray dir = QByteArray(100, 'd') + '/';
    // dir has 101 bytes, so two of them make 202 and 53 more reach 255. The other names come to
    // 256 and, with 202 + 98, to 300.
    const QByteArray n255 = dir + dir + QByteArray(255 - 2 * dir.size(), 'f');
    // Begins with the whole of n255, so a lookup that cut names at 255 bytes would wrongly report
    // it as found.
    const QByteArray n256 = n255 + 'x';
    const QByteArray n300 = dir + dir + QByteArray(98, 'g');
    QCOMPARE(n255.size(), 255);
    QVERIFY(writePlainZip(path(QStringLiteral("long.zip")), {{n255, "a"}, {n256, "b"}, {n300, "c"}}));
    YVZip zip;
    QVERIFY(zip.open(path(QStringLiteral("long.zip")), QString()));
    QVERIFY(zip.hasFile(QString::fromLatin1(n255)));
    QVERIFY(!zip.hasFile(QString::fromLatin1(n256)));
    QVERIFY(!zip.hasFile(QString::fromLatin1(n300)));
}

void tst_YVZip::passwords_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("readable");
    QTest::newRow("plain, no password") << "plain.zip"
                                        << "p2.html" << QString() << true;
    // A password given for an unencrypted entry makes the read fail; it isn't ignored.
    QTest::newRow("plain, a password") << "plain.zip"
                                       << "p2.html" << m_password << false;
    QTest::newRow("deflated, wrong password") << "ours.pkg"
                                              << "js/app.js"
                                              << "wrong" << false;
    // Stored data has no deflate stream that could break on wrongly decrypted bytes, so this row
    // needs a check other than a failed inflate.
    QTest::newRow("stored, wrong password") << "infostored.zip"
                                            << "p1.html"
                                            << "wrong" << false;
    QTest::newRow("encrypted, no password") << "ours.pkg"
                                            << "p1.html" << QString() << false;
    QTest::newRow("empty entry") << "ours.pkg"
                                 << "empty.txt" << m_password << true;
}

void tst_YVZip::passwords()
{
    QFETCH(QString, package);
    QFETCH(QString, entry);
    QFETCH(QString, password);
    QFETCH(bool, readable);
    YVZip zip;
    // Opening and looking up succeed for every row, even with a wrong password, because names in
    // the directory aren't encrypted. A password mistake shows first in readFile.
    QVERIFY(zip.open(path(package), password));
    QVERIFY(zip.hasFile(entry));
    QByteArray data;
    QCOMPARE(zip.readFile(entry, data), readable);
}

void tst_YVZip::appendsAndReopens()
{
    YVZip zip;
    QVERIFY(zip.open(path(QStringLiteral("ours.pkg")), m_password));
    // readFile appends to the array and keeps what is there, so a caller that reuses one has to
    // clear it, as is done below before the second read.
    QByteArray data("before:");
    QVERIFY(zip.readFile(QStringLiteral("p1.html"), data));
    QCOMPARE(data, QByteArray("before:") + m_files.value(QStringLiteral("p1.html")));

    // Opening while another package is open replaces it, with no close in between; p1.html of the
    // former package must be gone.
    QVERIFY(zip.open(path(QStringLiteral("plain.zip")), QString()));
    QVERIFY(!zip.hasFile(QStringLiteral("p1.html")));
    data.clear();
    QVERIFY(zip.readFile(QStringLiteral("p2.html"), data));
    QCOMPARE(data, QByteArray("plain page"));
}

void tst_YVZip::extractFile()
{
    YVZip zip;
    QVERIFY(zip.open(path(QStringLiteral("ours.pkg")), m_password));
    const QString target = path(QStringLiteral("extract/deeper"));
    // The entry's path is kept below the target, and its subfolder has to exist beforehand: the
    // call fails now and succeeds once mkpath has made img.
    QVERIFY(zip.extractFile(QStringLiteral("img/big.bin"), target) == false); // "img" is not made
    QVERIFY(QDir().mkpath(target + QStringLiteral("/img")));
    QVERIFY(zip.extractFile(QStringLiteral("img/big.bin"), target));

    QFile existing(target + QStringLiteral("/p1.html"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // 5000 bytes lie where a page of 34 is to go. Without truncation the tail of the old file
    // would remain and the comparison below would fail.
    existing.write(QByteArray(5000, 'z'));
    existing.close();
    QVERIFY(zip.extractFile(QStringLiteral("p1.html"), target));
    for (const QString &name : {QStringLiteral("img/big.bin"), QStringLiteral("p1.html")}) {
        QFile file(target + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_files.value(name));
    }
    QVERIFY(!zip.extractFile(QStringLiteral("missing.html"), target));
    // A name that isn't in the package must not leave an empty file behind.
    QVERIFY(!QFile::exists(target + QStringLiteral("/missing.html")));
}

// Sets the uncompressed size of the only entry of a zip without zip64 fields, in its local header
// and in the central directory: the entry then claims to be far smaller than it inflates to.
static bool claimSize(const QString &zipPath, quint32 size)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // The last match is taken because the central directory follows the entry data, where the same
    // four bytes could occur by chance.
    const int central = bytes.lastIndexOf(QByteArray("PK\x01\x02"));
    if (!bytes.startsWith("PK\x03\x04") || central < 0)
        return false;
    const QByteArray little(reinterpret_cast<const char *>(&size), 4); // the test hosts are little-endian
    // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central
    // directory record. Four bytes replace four, so no offset in the zip changes; a claim of 100
    // is written as 64 00 00 00 in hex.
    bytes.replace(22, 4, little);
    bytes.replace(central + 24, 4, little);
    // readAll leaves the position at the end, so without the seek the changed bytes would be
    // appended to the old ones.
    return file.seek(0) && file.write(bytes) == bytes.size();
}

void tst_YVZip::boundedEntries_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<quint32>("claimed"); // 0: the true size
    QTest::addColumn<bool>("readable");
    // The limit is inclusive: an entry of exactly MaxEntrySize bytes can be read, one byte more
    // can't.
    QTest::newRow("at the limit") << YVZip::MaxEntrySize << 0u << true;
    QTest::newRow("one byte over") << YVZip::MaxEntrySize + 1 << 0u << false;
    // The header claims 100 bytes, so a check of the claimed size alone would let it pass. The
    // refusal has to come from counting what is really inflated.
    QTest::newRow("claims less than it inflates to") << YVZip::MaxEntrySize + 4096 << 100u << false;
}

// A small entry that inflates to more than the limit is refused, by its header or while it
// inflates, and never grows the result beyond the limit.
void tst_YVZip::boundedEntries()
{
    QFETCH(qint64, size);
    QFETCH(quint32, claimed);
    QFETCH(bool, readable);
    // The size in the name gives each row its own file.
    const QString file = path(QStringLiteral("bomb-") + QString::number(size) + QStringLiteral(".zip"));
    // Zero bytes deflate to a tiny fraction of their size, which keeps the zip under 1 MiB, as the
    // next check confirms.
    QVERIFY(writePlainZip(file, {{"big.bin", QByteArray(int(size), '\0')}}));
    QVERIFY(QFileInfo(file).size() < 1024 * 1024);
    if (claimed)
        QVERIFY(claimSize(file, claimed));
    YVZip zip;
    QVERIFY(zip.open(file, QString()));
    QByteArray data;
    QCOMPARE(zip.readFile(QStringLiteral("big.bin"), data), readable);
    // A refused entry may leave part of its data in the array, but not more than the limit.
    QVERIFY(data.size() <= YVZip::MaxEntrySize);
    const QString target = path(QStringLiteral("bomb-extract"));
    // Nothing here makes the target folder, so extractFile has to create it itself, unlike the
    // subfolder of an entry in the extractFile test.
    QCOMPARE(zip.extractFile(QStringLiteral("big.bin"), target), readable);
    QVERIFY(QFileInfo(target + QStringLiteral("/big.bin")).size() <= YVZip::MaxEntrySize);
}

void tst_YVZip::extractRefusesEscapes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("parent") << QByteArray("../evil.txt");
    QTest::newRow("parent inside") << QByteArray("a/../../evil.txt");
    QTest::newRow("backslash parent") << QByteArray("..\\evil.txt");
    QTest::newRow("absolute") << QByteArray("/tmp/evil.txt");
    QTest::newRow("drive letter") << QByteArray("C:evil.txt");
}

void tst_YVZip::extractRefusesEscapes()
{
    QFETCH(QByteArray, name);
    const QString zipPath = path(QStringLiteral("escape.zip"));
    // The rows share one file name, so the zip of the row before is removed first.
    QFile::remove(zipPath);
    QVERIFY(writePlainZip(zipPath, {{name, "evil"}}));
    YVZip zip;
    QVERIFY(zip.open(zipPath, QString()));
    // Such an entry can be looked up; it is extraction that has to refuse it.
    QVERIFY(zip.hasFile(QString::fromLatin1(name)));
    const QString target = path(QStringLiteral("jail/inner"));
    QVERIFY(!zip.extractFile(QString::fromLatin1(name), target));
    // From jail/inner one step up is jail, so ../evil.txt would land here.
    QVERIFY(!QFile::exists(path(QStringLiteral("jail/evil.txt"))));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/evil.txt")));
}

// Exit code 2 stands for arguments that can't be used, 1 for packing that failed and 0 for
// success.
void tst_YVZip::packCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    const QString src = path(QStringLiteral("src"));
    // The text isn't empty but its password is: the leading zero byte ends it before the x.
    const QString zero = CContentPackages::encodePassword(QString(QChar(0)) + QStringLiteral("x"));
    QTest::newRow("no arguments") << QStringList() << 2;
    QTest::newRow("other name needs a text") << QStringList{path(QStringLiteral("x.pkg")), src} << 2;
    QTest::newRow("empty password") << QStringList{path(QStringLiteral("x.pkg")), src,
                                                   QStringLiteral("--encoded"), zero}
                                    << 2;
    QTest::newRow("missing folder") << QStringList{path(QStringLiteral("web.pkg")),
                                                   path(QStringLiteral("nothing"))}
                                    << 1;
    // web.pkg has a built-in password text even in a folder that doesn't exist, so the command
    // gets past its arguments and fails on writing, with 1 and not 2.
    QTest::newRow("unwritable target") << QStringList{path(QStringLiteral("no/such/web.pkg")), src} << 1;
    QTest::newRow("build text by name") << QStringList{path(QStringLiteral("common.pkg")), src} << 0;
}

void tst_YVZip::packCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QCOMPARE(run(cli(), QStringList{QStringLiteral("pack")} + args, m_dir.path()), exitCode);
    if (exitCode != 0)
        return;
    YVZip zip;
    // No text was given on the command line, so the package must open with the built-in password
    // for its file name.
    const QString password = CContentPackages::decodePassword(
        CContentPackages::builtInEncodedPassword(QStringLiteral("common.pkg")));
    QVERIFY(zip.open(args.at(0), password));
    QByteArray data;
    QVERIFY(zip.readFile(QStringLiteral("js/app.js"), data));
    QCOMPARE(data, m_files.value(QStringLiteral("js/app.js")));

    // An empty folder gives a valid package without entries (one that minizip declines to open).
    QVERIFY(QDir().mkpath(path(QStringLiteral("emptysrc"))));
    QVERIFY(pack(path(QStringLiteral("web.pkg")), path(QStringLiteral("emptysrc"))));
    QByteArray output;
    // The exit code is left unchecked here; the entry count in the output decides.
    run(QStringLiteral("zipinfo"), {path(QStringLiteral("web.pkg"))}, QString(), &output);
    QVERIFY2(output.contains("number of entries: 0"), output.constData());
}

// A package is replaced whole or not at all: a new one takes the place of the old, a failed one
// leaves the old as it was, and neither leaves a half-written file beside it.
void tst_YVZip::repackReplacesWhole()
{
    const QString folder = path(QStringLiteral("repack"));
    const QString target = folder + QStringLiteral("/web.pkg");
    const QString src = path(QStringLiteral("repacksrc"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeTree(src, {{QStringLiteral("p1.html"), "first"}}));
    QString error;
    // write returns the number of entries written, here 1 and then 2, or -1 with the reason in
    // error.
    QCOMPARE(YVZipWriter::write(target, QDir(src), "pw", &error), 1);
    QVERIFY(writeTree(src, {{QStringLiteral("p1.html"), "second"}, {QStringLiteral("p2.html"), "new"}}));
    QCOMPARE(YVZipWriter::write(target, QDir(src), "pw", &error), 2);
    YVZip zip;
    QByteArray data;
    QVERIFY(zip.open(target, QStringLiteral("pw")) && zip.readFile(QStringLiteral("p1.html"), data));
    QCOMPARE(data, QByteArray("second"));
    zip.close();
    // Hidden files are listed too, so a temporary file left beside the package would show up.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("web.pkg")});

    QFile package(target);
    QVERIFY(package.open(QIODevice::ReadOnly));
    // The bytes to compare with after the failed writes. The file is closed and later opened again
    // by name, so that it reads whatever lies at the target by then.
    const QByteArray before = package.readAll();
    package.close();
    // 200 + 1 + 60 makes 261 bytes, over the 255 the reader can find, while each part is short
    // enough to exist on disk.
    const QString longName =
        QString(200, QLatin1Char('d')) + QLatin1Char('/') + QString(60, QLatin1Char('f'));
    QVERIFY(writeTree(src, {{longName, "unreachable"}}));
    QCOMPARE(YVZipWriter::write(target, QDir(src), "pw", &error), -1);
    QVERIFY2(error.startsWith(QStringLiteral("entry name too long: ")), qPrintable(error));
    // The source is the shared src folder, whose names are short, so the missing target folder is
    // what makes this fail.
    QCOMPARE(YVZipWriter::write(folder + QStringLiteral("/none/web.pkg"), QDir(path(QStringLiteral("src"))),
                                "pw", &error),
             -1);
    QVERIFY2(error.startsWith(QStringLiteral("can't write ")) &&
                 error.contains(QStringLiteral("/none/web.pkg")),
             qPrintable(error));
    // A full disk: the old package stays, and the message names it and tells why.
    QVERIFY(QDir(src + QLatin1Char('/') + longName.section(QLatin1Char('/'), 0, 0)).removeRecursively());
    // Random bytes hardly deflate, so 8000 of them can't fit below the limit of 1024 bytes set
    // next. The fixed seed 7 gives the same noise on each run; 8000 / 4 is the number of 32-bit
    // values to fill.
    QByteArray noise(8000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QVERIFY(writeTree(src, {{QStringLiteral("p1.html"), noise}}));
    {
        FileSizeLimit full(1024);
        QCOMPARE(YVZipWriter::write(target, QDir(src), "pw", &error), -1);
    }
    QVERIFY2(error.contains(target) && error.contains(QStringLiteral("File too large")), qPrintable(error));
    QVERIFY(package.open(QIODevice::ReadOnly));
    QCOMPARE(package.readAll(), before);
    // Folders count here as well, so the failed write to none/web.pkg must not have created its
    // folder either.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("web.pkg")});
}

// Runs the slots with a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(tst_YVZip)
#include "tst_yvzip.moc"
