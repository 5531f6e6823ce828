#ifndef CITEMSTAFFFIGURES_H
#define CITEMSTAFFFIGURES_H

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The figures per item, store, till and cashier over the whole period (FigItemStaff), summed from
// those per item and receipt in a single reading of FigItemDocs in its key order, one item at a
// time: grouping them in a statement sorts every row of the table. Rows, groups and sums are those
// of that statement: keys equal as SQLite compares them form one group, rows come in the order of
// their keys, a NULL figure is left out and a sum of none is NULL. The tables summed from
// FigItemStaff over fewer keys (FigItemCashiers, FigItemTills) are summed from each item's groups
// as they are written. Writes into tables that the whole-period SQL emptied.
class CItemStaffFigures
{
public:
    explicit CItemStaffFigures(sqlite3 *handle);
    ~CItemStaffFigures();
    CItemStaffFigures(const CItemStaffFigures &) = delete;
    CItemStaffFigures &operator=(const CItemStaffFigures &) = delete;

    bool Build();

private:
    // A key column's value, ordered as SQLite orders it (NULL, numbers, texts, blobs).
    struct Value {
        int type = 0;
        qint64 integer = 0;
        double real = 0;
        QByteArray bytes;
        bool operator<(const Value &other) const;
    };
    using Key = std::vector<Value>;
    struct Figures {
        std::vector<qint64> counts;
        std::vector<double> sums;
        std::vector<bool> any;
        void add(const Figures &other);
    };
    using Groups = std::map<Key, Figures>;
    // A table summed from FigItemStaff: where its keys after the item are in FigItemStaff's.
    struct Summed {
        std::vector<int> keyAt;
        sqlite3_stmt *insert = nullptr;
    };

    bool prepare();
    bool read();
    void add(const Key &key);
    bool writeItem(qint64 item);
    bool write(sqlite3_stmt *to, qint64 item, const Groups &groups);
    void bindKey(sqlite3_stmt *to, int parameter, const Value &value);
    bool fail(const char *what);

    sqlite3 *handle;
    sqlite3_stmt *rows = nullptr;
    sqlite3_stmt *insert = nullptr;
    std::vector<Summed> summed;
    int keyCount = 0;
    Groups figures;
};

#endif
