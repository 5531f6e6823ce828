// Export reports of any content: IsFileValid, ImportFile and now and then FinishImport must
// neither crash nor trip a sanitizer, and the quick date and time paths must agree with Qt's.
#include "import/cexportrecord.h"
#include "import/cmarleksource.h"
#include "tools/sample/csamplegenerator.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <cstdint>
#include <cstdlib>

namespace
{
class Source : public CMarlekSource
{
public:
    bool clear() { return Connection().ExecStmt(QStringLiteral("delete from RawMTAs")); }
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void checkConversions(const QString &text)
{
    const QTime time = QTime::fromString(text, QStringLiteral("h:mm:ss"));
    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (CExportRecord::convertTime(text) !=
            (time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString()) ||
        CExportRecord::convertDate(text) !=
            (date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString()))
        std::abort();
}

struct Session {
    QTemporaryDir dir;
    Source source;
    QString report;
    int runs = 0;
    Session()
    {
        qInstallMessageHandler(quiet);
        report = dir.filePath(QStringLiteral("report.txt"));
        QDir().mkpath(dir.filePath(QStringLiteral("wd")));
        if (!source.OpenWorkingDirectory(dir.filePath(QStringLiteral("wd")), QString(), true) ||
            !source.PrepareImport())
            std::abort();
    }
};
} // namespace

// Runs before the corpus is read: two generated reports of one store are the seeds.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QString error;
    if (CSampleGenerator(3, 1).writeDirectory(QStringLiteral(MARLEK_FUZZ_SEED_DIR), 2, &error) < 0)
        qWarning("fuzz_exportfile: no seed reports: %s", qPrintable(error));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Session session;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QFile file(session.report);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    session.source.IsFileValid(session.report);
    session.source.ImportFile(session.report);
    for (const QByteArray &piece : bytes.left(512).split(';'))
        checkConversions(QString::fromLatin1(piece.trimmed()));
    // The pipeline over what accumulated, then a fresh raw table.
    if (++session.runs % 64 == 0 && (!session.source.FinishImport() || !session.source.PrepareImport()))
        std::abort();
    else if (session.runs % 64 != 0 && session.runs % 8 == 0)
        session.source.clear();
    return 0;
}
