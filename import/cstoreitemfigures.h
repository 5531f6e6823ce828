#ifndef CSTOREITEMFIGURES_H
#define CSTOREITEMFIGURES_H

#include <QtGlobal>

#include <map>
#include <utility>

class CSqliteStatement;
struct sqlite3;

// The figures per store and item over the whole period (FigStoreItems), summed from those per
// day, store and item in a single reading of FigItems: grouping them in a statement sorts every
// row of the table. Sums follow those of the statements: a NULL figure is left out and a sum of
// none is NULL. Writes into a FigStoreItems that fig_whole.sql emptied.
class CStoreItemFigures
{
public:
    explicit CStoreItemFigures(sqlite3 *handle);
    CStoreItemFigures(const CStoreItemFigures &) = delete;
    CStoreItemFigures &operator=(const CStoreItemFigures &) = delete;

    bool Build();

private:
    // Those of FigStoreItems, in its order: counts as integers, sums as numbers.
    static const int Measures = 10;
    struct Figures {
        qint64 counts[Measures] = {};
        double sums[Measures] = {};
        bool any[Measures] = {};
        void add(const CSqliteStatement &row);
    };

    bool read();
    bool write();
    static bool fail(const CSqliteStatement &statement, const char *what);

    sqlite3 *handle;
    std::map<std::pair<qint64, qint64>, Figures> figures;
};

#endif
