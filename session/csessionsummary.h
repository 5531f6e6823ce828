#ifndef CSESSIONSUMMARY_H
#define CSESSIONSUMMARY_H

#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The figures the session list shows for each session (its first and last day, receipts, stores
// and the time of the last import), kept in the session's info fields so that listing the
// sessions never opens a database. Read again from the database after every import.
class CSessionSummary
{
public:
    // Reads the figures from the database of `workdir` into the info fields of `info`.
    static bool update(const QString &workdir, const QString &key, QMap<int, QVariant> *info);
    // Runs a reading statement on the session's data, in its file or, for a shared session, in its
    // schema on the server (as the user's login, read-only).
    static bool Query(const QString &workdir, const QString &key, const QString &stmt, QVariantList *rows);
    // True when `info` holds the figures.
    static bool present(const QMap<int, QVariant> &info);
};

#endif
