#ifndef TESTPACKAGES_H
#define TESTPACKAGES_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Fixtures for the package tests: packages made by the package writer and by Info-ZIP, and plain
// zips with arbitrary entry names written straight through minizip.
namespace TestPackages
{
// Runs a program; its exit code, or -1 when it could not be started. Output goes to *output.
int run(const QString &program, const QStringList &args, const QString &dir = QString(),
        QByteArray *output = nullptr);
QString cli();
// The files below srcDir packed into out under the password of encoded (default: the build's text
// for out's file name); false, with a warning, when the writer failed.
bool pack(const QString &out, const QString &srcDir, const QString &encoded = QString());
// Writes name -> bytes as files below dir.
bool writeTree(const QString &dir, const QMap<QString, QByteArray> &files);
// An unencrypted zip (stored when level is 0) with exactly these entry names.
bool writePlainZip(const QString &path, const QMap<QByteArray, QByteArray> &entries, int level = 6);
// Flips one bit in the middle of the stored data of entry `name` (found by its local header).
bool damageEntry(const QString &package, const QByteArray &name);
} // namespace TestPackages

#endif
