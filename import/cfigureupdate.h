#ifndef CFIGUREUPDATE_H
#define CFIGUREUPDATE_H

#include <QString>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Runs the statements of a script once for every row of a query, each column of the row bound to
// the parameter of its name (a column "day" to :day): the figures of each day and store, or of each
// day, are built again on their own, so that every sort stays as small as one of them.
class CFigureUpdate
{
public:
    explicit CFigureUpdate(sqlite3 *handle);
    ~CFigureUpdate();
    CFigureUpdate(const CFigureUpdate &) = delete;
    CFigureUpdate &operator=(const CFigureUpdate &) = delete;

    bool Prepare(const QString &script);
    bool Run(const char *rows);

private:
    bool runRow(sqlite3_stmt *row);
    bool fail(const char *what);

    sqlite3 *handle;
    std::vector<sqlite3_stmt *> statements;
};

#endif
