#ifndef IMPORTPROBE_H
#define IMPORTPROBE_H

#include "import/cmarleksource.h"

#include <QStringList>
#include <QVariantList>

// The import source with a look into its connection, where the raw table lives.
class ImportProbe : public CMarlekSource
{
public:
    void SetPaced(bool on)
    {
        CImportOptions options = Options();
        options.paced = on;
        SetOptions(options);
    }
    QVariantList rows(const QString &sql)
    {
        QVariantList result;
        Connection().ExecStmt(sql, &result);
        return result;
    }
    // Text as stored (the wrapper hands UTF-8 bytes over one per character).
    QStringList texts(const QString &sql)
    {
        QStringList result;
        for (const QVariant &row : rows(sql))
            result << QString::fromUtf8(row.toString().toLatin1());
        return result;
    }
    QString utf8(const QString &sql) { return texts(sql).value(0); }
    bool exec(const QString &sql) { return Connection().ExecStmt(sql); }
    sqlite3 *handle() { return Connection().GetHandle(); }
    int rawRows() { return rows(QStringLiteral("select count(*) from RawMTAs")).value(0).toInt(); }
    int recordCount() const { return LoadedRecords().size(); }
    ImportRecord lastRecord() const { return LoadedRecords().value(LoadedRecords().size() - 1); }
    // Row counts of Stores/Cashiers/Documents/Items/Transactions.
    QString counts()
    {
        QStringList parts;
        for (const char *table : {"Stores", "Cashiers", "Documents", "Items", "Transactions"})
            parts << rows(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
                         .value(0)
                         .toString();
        return parts.join(QLatin1Char('/'));
    }
    // Every row of the permanent tables, to tell whether an import changed anything.
    QString snapshot()
    {
        QString dump;
        for (const char *table :
             {"Stores", "Cashiers", "Documents", "Items", "Transactions", "Calendar", "SrvImport"})
            for (const QVariant &row : rows(QStringLiteral("select * from %1").arg(QLatin1String(table))))
                dump += QLatin1String(table) + QLatin1Char(' ') + row.toStringList().join(QLatin1Char('|')) +
                        QLatin1Char('\n');
        return dump;
    }
};

#endif
