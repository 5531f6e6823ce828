// Arbitrary statement text on a bridge connection: woven with a constraint as the bridge does,
// then run on a read-only connection of an encrypted session. Nothing may crash, and nothing the
// text does may change the session file or leave a file beside it.
#include "db/csqlitedb.h"
#include "query/cconstraintstack.h"
#include "query/cfiguretables.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

namespace
{
const QString kKey = QStringLiteral("fuzz session key");
// Enough steps for any statement over empty tables; an endless recursive select stops there.
const int kStepBudget = 20000;
const int kResultLength = 1000000;

struct Session {
    QTemporaryDir dir;
    QString path;
    QByteArray digest;
    CSqliteDB db;
    CConstraintStack constraints;
    int steps = 0;
};

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                          : QByteArray();
}

int countSteps(void *context)
{
    return ++static_cast<Session *>(context)->steps > kStepBudget ? 1 : 0;
}

bool createSchema(const QString &path)
{
    QFile schema(QStringLiteral(MARLEK_SCHEMA));
    CSqliteDB writer;
    return schema.open(QIODevice::ReadOnly) && CSqliteDB::Create(path) &&
           writer.Open(path, kKey, false, false) && writer.ExecStmt(QString::fromUtf8(schema.readAll())) &&
           writer.ExecStmt(CFigureTables::CreateSql());
}

Session *session()
{
    static Session *s = [] {
        // A refused or failing statement logs a warning; thousands a second would only slow the run.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        auto *made = new Session;
        made->path = made->dir.filePath(QStringLiteral("cache.dat"));
        if (!made->dir.isValid() || !createSchema(made->path) ||
            !made->db.Open(made->path, kKey, true, false))
            std::abort();
        made->digest = digestOf(made->path);
        // Only the fuzzer's limits: the budget bounds the time of one input, the length the
        // memory a single value may take.
        sqlite3_progress_handler(made->db.GetHandle(), 1000, countSteps, made);
        sqlite3_limit(made->db.GetHandle(), SQLITE_LIMIT_LENGTH, kResultLength);
        made->constraints.Set(
            QVariantMap{{QStringLiteral("Table"), QStringLiteral("doc")},
                        {QStringLiteral("Stmt"), QStringLiteral("doc_id_strid")},
                        {QStringLiteral("Data"), QVariantList{QStringLiteral("1"), QStringLiteral("o'k")}}});
        return made;
    }();
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Session *s = session();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    QDir::setCurrent(s->dir.path()); // relative file names land where they are checked
    s->steps = 0;
    QVariantList rows;
    s->db.ExecStmt(s->constraints.ApplyTo(text), &rows);
    if (!sqlite3_get_autocommit(s->db.GetHandle()) || digestOf(s->path) != s->digest ||
        QDir(s->dir.path()).entryList(QDir::Files).size() != 1)
        std::abort();
    return 0;
}
