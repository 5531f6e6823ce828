#include "import/csqlscript.h"

#include "db/csqlitedb.h"

#include <QByteArray>
#include <QFile>

// The scripts live in a static library, whose resources must be registered by hand.
static int initSqlResources()
{
    Q_INIT_RESOURCE(marlek_sql);
    return 0;
}

QString CSqlScript::Text(const QString &name)
{
    static const int resources = initSqlResources();
    Q_UNUSED(resources)
    QFile file(QLatin1String(":/sql/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QByteArray::fromHex(file.readAll()));
}

bool CSqlScript::Run(CSqliteDB &db, const QString &name)
{
    return db.ExecStmt(Text(name));
}
