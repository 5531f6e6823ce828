#ifndef CLINEFIGURES_H
#define CLINEFIGURES_H

#include "query/cfiguretables.h"

#include <QtGlobal>

#include <map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The figures of one day and store that are summed from its item lines, FigDocs per receipt,
// FigItems per item and FigItemDocs per item and receipt, built from a single reading of those
// lines. The sums follow the rules of the
// statements over the lines: a NULL figure is left out and a sum of none is NULL; a return (type
// 12) counts as a positive amount, takes nothing from sales or quantity sold, is taken from the
// net quantity and makes its receipt one with returns.
class CLineFigures
{
public:
    explicit CLineFigures(sqlite3 *handle);
    ~CLineFigures();
    CLineFigures(const CLineFigures &) = delete;
    CLineFigures &operator=(const CLineFigures &) = delete;

    bool Prepare();
    // The row's columns "day" and "store" name the day and the store (as for CFigureUpdate).
    bool Build(sqlite3_stmt *row);

private:
    struct Sum {
        double value = 0;
        bool any = false;
        void add(double v)
        {
            value += v;
            any = true;
        }
    };
    struct Line;
    struct Figures {
        qint64 docs = 0, retDocs = 0, lines = 0, retLines = 0, saleDocs = 0;
        Sum sales, returned, revenue, quantity, retQuantity, netQuantity;
        // The receipt counted last: lines come receipt by receipt, so each is counted once.
        qint64 lastDoc = -1, lastRetDoc = -1, lastSaleDoc = -1;
        void add(const Line &line);
    };

    bool prepareItemDocs();
    bool readLines(sqlite3_stmt *row);
    // The rows per item of the receipt read last; its columns are bound at its first line.
    bool writeItemDocs();
    void bindReceipt(qint64 doc);
    bool writeDocs();
    bool writeItems(sqlite3_stmt *row);
    static void bindMeasures(sqlite3_stmt *target, const CFigureTables::Table &table, const Figures &figures);
    bool fail(const char *what);

    sqlite3 *handle;
    sqlite3_stmt *lines = nullptr;
    sqlite3_stmt *insertDoc = nullptr;
    sqlite3_stmt *insertItem = nullptr;
    sqlite3_stmt *insertItemDoc = nullptr;
    // Of insertItemDoc: the item's and the receipt's parameters, and those bound from a column of
    // the lines (parameter, column).
    int itemDocItem = 0, itemDocReceipt = 0;
    std::vector<std::pair<int, int>> receiptColumns;
    std::map<qint64, Figures> docs, items, itemDocs;
};

#endif
