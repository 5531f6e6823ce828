#ifndef CFIGUREUPDATE_H
#define CFIGUREUPDATE_H

#include <QString>

#include <functional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Runs the statements of a script once for every row of a query, each column of the row bound to
// the parameter of its name (a column "day" to :day): the figures of each day and store, or of each
// day, are built again on their own, so that every sort stays as small as one of them. Steps in
// code run between the statements in the order they were added.
class CFigureUpdate
{
public:
    explicit CFigureUpdate(sqlite3 *handle);
    ~CFigureUpdate();
    CFigureUpdate(const CFigureUpdate &) = delete;
    CFigureUpdate &operator=(const CFigureUpdate &) = delete;

    using CodeStep = std::function<bool(sqlite3_stmt *row)>;

    bool Prepare(const QString &script);
    // A step that reports its own failure.
    void Add(const CodeStep &step);
    bool Run(const char *rows);
    // Binds each column of the row to the statement's parameter of its name.
    static void BindRow(sqlite3_stmt *stmt, sqlite3_stmt *row);
    // Runs a statement that returns no rows and resets it for the next; a failure is logged in the
    // name of `who`.
    static bool StepOnce(sqlite3 *handle, sqlite3_stmt *stmt, const char *who);
    // Logs what failed with the connection's message in the name of `who`; false.
    static bool Fail(sqlite3 *handle, const char *who, const char *what);

private:
    struct Step {
        sqlite3_stmt *stmt;
        CodeStep code;
    };

    bool runRow(sqlite3_stmt *row);
    bool fail(const char *what);

    sqlite3 *handle;
    std::vector<Step> steps;
};

#endif
