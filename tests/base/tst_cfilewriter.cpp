// The writer every output file goes through: a file is replaced whole or not at all.
#include "base/cfilewriter.h"
#include "tests/support/filesizelimit.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test works in a QTemporaryDir of its own, so entries() can demand the exact content of the
// folder: a temporary file left behind shows up as an extra name.
class tst_CFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void fullDiskKeepsTheOldFile_data();
    void fullDiskKeepsTheOldFile();
    void replacesWholeAndKeepsPermissions();
    void symlinkIsReplacedNotFollowed();
    void uncommittedIsDiscarded();
    void missingFolderIsNamed();
};

namespace
{
const QByteArray kOld = "store;receipts\n101;7\n";
const qint64 kLimit = 4096;

// A failed QVERIFY here leaves only this helper, not the test that called it; the test goes on
// with the failure recorded.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened apart from an empty one when contents are
    // compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList entries(const QTemporaryDir &dir)
{
    // Hidden and System are asked for so that names with a leading dot and broken links are listed
    // too.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}
} // namespace

// Through write() or through device() (a stream that never looks at its counts), in one piece or
// in many: what does not fit fails the commit, names the file and leaves nothing new behind.
void tst_CFileWriter::fullDiskKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("viaDevice");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("write, one piece") << false << 1 << true;
    QTest::newRow("write, many pieces") << false << 64 << true;
    QTest::newRow("device, many pieces") << true << 64 << true;
    QTest::newRow("new file") << false << 1 << false;
}

void tst_CFileWriter::fullDiskKeepsTheOldFile()
{
    QFETCH(bool, viaDevice);
    QFETCH(int, pieces);
    QFETCH(bool, oldFile);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("p1-sales.csv"));
    if (oldFile)
        writeFile(target, kOld);
    // Together the pieces come to more than twice the limit: one piece is 8192 / 1 + 1 = 8193
    // bytes, while 64 pieces are 8192 / 64 + 1 = 129 bytes each, 8256 in all. A single small piece
    // fits under 4096, so there the failure comes part way through.
    const QByteArray piece(int(2 * kLimit / pieces) + 1, 'x');

    CFileWriter writer(target);
    QVERIFY(writer.open());
    // Stays false once a write has failed. The loop calls write() before it looks at this flag, so
    // the pieces after a failure are still tried.
    bool written = true;
    {
        FileSizeLimit full(kLimit);
        QDataStream stream(writer.device());
        for (int i = 0; i < pieces; ++i) {
            if (viaDevice)
                stream.writeRawData(piece.constData(), piece.size());
            else
                written = writer.write(piece) && written;
        }
        // The error must be known before commit(), also on the device road, where nobody looked at
        // the result of a write. commit() is called while the limit still holds.
        QVERIFY(writer.errorString().contains(target));
        QVERIFY(!writer.commit());
    }
    // A failed write() tells at once, and the commit after it tells the same.
    QVERIFY(viaDevice || !written);
    QVERIFY2(writer.errorString().contains(target) &&
                 writer.errorString().contains(QLatin1String("File too large")),
             qPrintable(writer.errorString()));
    QCOMPARE(entries(dir), oldFile ? QStringList{QStringLiteral("p1-sales.csv")} : QStringList());
    if (oldFile)
        QCOMPARE(readFile(target), kOld);
}

void tst_CFileWriter::replacesWholeAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("info.dat"));
    writeFile(target, kOld);
    // Mode 0640 differs from the 0600 that a temporary file usually gets, so permissions carried
    // over can be told from fresh ones.
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, readable));

    CFileWriter writer(target);
    QVERIFY(writer.open());
    // Beside the target means on the same file system, where a rename can replace the old file in
    // one step.
    QCOMPARE(QFileInfo(writer.temporaryPath()).absolutePath(), QFileInfo(target).absolutePath());
    QCOMPARE(QFileInfo(writer.temporaryPath()).suffix(), QStringLiteral("dat"));
    QVERIFY(writer.write("new "));
    QCOMPARE(writer.errorString(), QString());
    // write() and device() feed the same file in call order: "new " and then "text" give "new
    // text".
    QVERIFY(writer.device()->write("text") == 4);
    // Both writes have gone through, yet a reader still sees the old content until commit().
    QCOMPARE(readFile(target), kOld);
    QVERIFY2(writer.commit(), qPrintable(writer.errorString()));
    QCOMPARE(readFile(target), QByteArray("new text"));
    // permissions() also reports the current user's rights in the bits 0x0F00, which readable does
    // not name: 0x6640 & 0xF0FF gives 0x6040.
    QCOMPARE(QFile::permissions(target) & 0xF0FF, readable); // owner, group, others
    QCOMPARE(entries(dir), QStringList{QStringLiteral("info.dat")});
}

void tst_CFileWriter::symlinkIsReplacedNotFollowed()
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.csv"));
    const QString target = dir.filePath(QStringLiteral("out.csv"));
    writeFile(elsewhere, kOld);
    QVERIFY(QFile::link(elsewhere, target));

    CFileWriter writer(target);
    QVERIFY(writer.open());
    QVERIFY(writer.write("mine"));
    QVERIFY(writer.commit());
    // The link itself gives way to a plain file, and the file it pointed to keeps its content.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readFile(target), QByteArray("mine"));
    QCOMPARE(readFile(elsewhere), kOld);
}

void tst_CFileWriter::uncommittedIsDiscarded()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("sc.dat"));
    writeFile(target, kOld);
    {
        // First road: the writer goes out of scope without commit(). The second, below, calls
        // discard(), after which commit() must refuse.
        CFileWriter writer(target);
        QVERIFY(writer.open());
        QVERIFY(writer.write("half"));
    }
    CFileWriter discarded(target);
    QVERIFY(discarded.open());
    QVERIFY(discarded.write("half"));
    discarded.discard();
    QVERIFY(!discarded.commit());
    QCOMPARE(entries(dir), QStringList{QStringLiteral("sc.dat")});
    QCOMPARE(readFile(target), kOld);
}

void tst_CFileWriter::missingFolderIsNamed()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("gone/out.png"));
    CFileWriter writer(target);
    QVERIFY(!writer.open());
    // After a failed open() the later calls must fail too, and the error must still name the
    // target and the first cause.
    QVERIFY(!writer.write("x"));
    QVERIFY(!writer.commit());
    QVERIFY2(writer.errorString().contains(target) &&
                 writer.errorString().contains(QLatin1String("No such file")),
             qPrintable(writer.errorString()));
}

QTEST_GUILESS_MAIN(tst_CFileWriter)
#include "tst_cfilewriter.moc"
