#ifndef CPGROWREADER_H
#define CPGROWREADER_H

#include "db/csharedtexts.h"

#include <QVariantList>
#include <QVector>

#include <vector>

struct pg_result;

// Turns the rows of a server's result (text format) into the variants CSqliteRowReader gives for
// the same values: a row of one column is its value, a longer row a list of them. Columns named
// with "_n_" after their first character give doubles (NULL and text that is no number 0.0), the
// others their UTF-8 text one byte per character (NULL a null string), the rows of a column that
// repeats its texts sharing their strings.
class CPgRowReader
{
public:
    explicit CPgRowReader(QVariantList *rows);
    CPgRowReader(const CPgRowReader &) = delete;
    CPgRowReader &operator=(const CPgRowReader &) = delete;

    // Appends every row of one statement's result.
    void append(const pg_result *result);

private:
    void appendRow(const pg_result *result, int row);
    void appendValue(QVariantList &list, const pg_result *result, int row, int column);

    QVariantList *rows;
    // Whether each column of the current result carries numbers.
    QVector<bool> numberColumns;
    std::vector<CSharedTexts> texts;
};

#endif
