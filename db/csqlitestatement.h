#ifndef CSQLITESTATEMENT_H
#define CSQLITESTATEMENT_H

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A prepared statement that is finalised when it goes out of scope, so that no path of its
// owner can leave it behind. Bound texts are not copied: they must outlive the next step.
class CSqliteStatement
{
public:
    CSqliteStatement(sqlite3 *db, const QByteArray &sql);
    ~CSqliteStatement();
    CSqliteStatement(const CSqliteStatement &) = delete;
    CSqliteStatement &operator=(const CSqliteStatement &) = delete;

    // False when the statement could not be prepared; code() then tells why.
    bool isValid() const { return stmt != nullptr; }
    int code() const { return lastCode; }
    // The extended code of the connection's last error (which constraint failed, for instance).
    int extendedCode() const;
    QString errorMessage() const;

    void bindText(int index, const char *text, int size);
    void bindText(int index, const QByteArray &text) { bindText(index, text.constData(), text.size()); }
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    // One step; the result code of the library (SQLITE_ROW, SQLITE_DONE or an error).
    int step();
    // Runs the statement to its end; true when it finished without error.
    bool run();
    void reset();
    qint64 columnInt(int index) const;
    double columnDouble(int index) const;
    bool columnIsNull(int index) const;
    QString columnText(int index) const;

private:
    sqlite3 *db;
    sqlite3_stmt *stmt = nullptr;
    int lastCode;
    QString failure;
};

#endif
