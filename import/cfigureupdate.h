#ifndef CFIGUREUPDATE_H
#define CFIGUREUPDATE_H

#include <QString>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Runs the statements of a script once for every day and store listed in the temporary table
// FigTouchedT, with the day bound to :day and the store to :store: the figures of each are built
// again on their own, so that every sort stays as small as one day of one store.
class CFigureUpdate
{
public:
    explicit CFigureUpdate(sqlite3 *handle);
    ~CFigureUpdate();
    CFigureUpdate(const CFigureUpdate &) = delete;
    CFigureUpdate &operator=(const CFigureUpdate &) = delete;

    bool Prepare(const QString &script);
    bool Run();

private:
    bool runPair(sqlite3_stmt *pairs);
    bool fail(const char *what);

    sqlite3 *handle;
    std::vector<sqlite3_stmt *> statements;
};

#endif
