#ifndef CPGRAWSINK_H
#define CPGRAWSINK_H

#include "import/crawrowsink.h"

#include <QByteArray>

class CPgDB;

// The raw rows in the temporary table RawMTAs of the import's connection to the session's server,
// sent by COPY in chunks of several megabytes. The table holds only the columns the steps read,
// typed as the session's own raw table stores them: a number where SQLite's column affinity makes
// the text one (NULL where it stays text), the price and line sum as SQLite casts them to real,
// with each row's number and the number of its file. A file's rows wait in memory until the file
// has been read; a file too large for that is sent under a savepoint of its own.
class CPgRawSink : public CRawRowSink
{
public:
    explicit CPgRawSink(CPgDB &db);

    // The statement that makes the table on the connection.
    static QString CreateSql();

    bool BeginFile() override;
    bool Add(const CRecordBatch &batch, int record) override;
    bool EndFile(bool keep) override;
    // Those of the file being read count as in the table.
    qint64 LastRow() override { return fileRow; }
    QString ErrorString() const override { return error; }
    // Sends what is still held; the table is then complete.
    bool Flush();
    // Forgets every row (a new import on the same connection).
    void Reset();

    // The text as SQLite's integer and real affinities keep it: a number's text, or null when the
    // text is no number (or, for an integer, not a whole one that fits in 64 bits).
    static QByteArray IntegerText(const char *text, int size);
    static QByteArray RealText(const char *text, int size);
    // The text as SQLite's cast to real reads it: the number it begins with, 0 when none.
    static QByteArray CastRealText(const char *text, int size);

private:
    bool send(QByteArray &rows);
    bool run(const QString &statement);
    bool fail(const QString &message);

    CPgDB &db;
    QByteArray pending;
    QByteArray fileRows;
    QByteArray fileStamp;
    qint64 lastRow = 0;
    qint64 fileRow = 0;
    int files = 0;
    bool fileSaved = false;
    QString error;
};

#endif
