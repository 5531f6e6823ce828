#ifndef PGSCHEMASTEPS_H
#define PGSCHEMASTEPS_H

#include <QStringList>

// The steps that build a session's schema on the server: step i (from 0) brings version i to
// version i + 1. They run with the session's schema first on the search path, as its writer role,
// so the tables are its own. A step, once released, never changes: a change is a new step.
//
// The SQLite types map so that the pages' statements read the same values:
//   integer (ids, counts, codes)     bigint; a SQLite row identifier ("integer not null primary
//                                    key") becomes an identity column, which numbers the rows the
//                                    import inserts without one
//   real (quantities, prices, sums)  double precision: the same IEEE doubles SQLite stores, so a
//                                    sum differs from SQLite's only by the order of its additions
//   text                             text collate "C": compared and sorted by bytes, as SQLite does
//   date, datetime (ISO text)        text collate "C", holding the same yyyy-MM-dd, HH:mm:ss and
//                                    yyyy-MM-ddTHH:mm:ss texts, so the pages' text comparisons hold
// Foreign keys are not declared: SQLite's connections never enforce them, so the server refuses
// no row that SQLite takes.
const QStringList &pgSchemaSteps();

#endif
