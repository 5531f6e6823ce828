#ifndef CCODECTESTTOOLS_H
#define CCODECTESTTOOLS_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

// Small helpers of the codec suites: raw connections with a key, one-value queries, and the
// openssl command-line tool as the independent implementation of the page format.
namespace CodecTestTools
{
// Opens path read-write-create through the default file-system layer and applies key when given.
sqlite3 *open(const QString &path, const QByteArray &key = QByteArray());
// First column of the first row as text; *error receives SQLite's message on failure.
QString value(sqlite3 *db, const QString &sql, QString *error = nullptr);
bool exec(sqlite3 *db, const QString &sql, QString *error = nullptr);
QByteArray readFile(const QString &path);

// Runs openssl with args, feeding input; empty on failure.
QByteArray openssl(const QStringList &args, const QByteArray &input);
// The database key of key bytes, computed with the openssl tool only.
QByteArray cliCodecKey(const QByteArray &key);
// AES-128-CBC of one page (pgno from 1) under dbKey with the openssl tool.
QByteArray cliPage(const QByteArray &dbKey, quint32 pgno, const QByteArray &page, bool encrypt);
} // namespace CodecTestTools

#endif
