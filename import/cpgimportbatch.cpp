/*
 * Turns the raw rows on the server into documents, item lines, figures, import statistics and
 * calendar days, inside a transaction that the caller has begun and must commit or roll back.
 * Run() walks the table of phases and stops at the first failure or cancel. The phases hand
 * results on through members and the server's temporary tables, so their order matters: the
 * figures are marked before lines are added, the steps note the first new document for the date
 * check, and left-out counts are set before the statistics store them.
 */
#include "import/cpgimportbatch.h"

#include "db/pg/cpgdb.h"
#include "import/cimportbatch.h"
#include "import/cpgfigureupdate.h"
#include "import/csource.h"
#include "import/csqlscript.h"
#include "import/importprogress.h"

#include <QDebug>
#include <QLocale>
#include <QStringList>

namespace
{
// Numbers of the scripts, as in pg/imp_mq_4.sql, whose result rows are credited to the files; they
// must follow any renumbering of the scripts.
const int DocumentsStep = 4;
const int TransactionsStep = 6;

// Text that is no number, or a null, gives 0, which the checks of file numbers below refuse.
qint64 integer(const QVariant &value)
{
    return value.toString().toLongLong();
}
} // namespace

// The phases, in the order of the session's own batch; each starts only when no cancel has come.
const CPgImportBatch::Phase CPgImportBatch::phases[] = {
    {&CPgImportBatch::markFigures, "marking figures", nullptr, nullptr},
    {&CPgImportBatch::runSteps, nullptr, nullptr, nullptr},
    {&CPgImportBatch::updateFigures, "updating figures", nullptr, &CImportOptions::updateFigures},
    {&CPgImportBatch::countLeftOut, "counting left-out records", nullptr, &CImportOptions::countLeftOut},
    {&CPgImportBatch::findFarDated, "checking document dates", nullptr, nullptr},
    {&CPgImportBatch::writeStatistics, "stats_p2", &ImportProgress::Service, nullptr},
    {&CPgImportBatch::updateCalendar, "regenerating calendar", &ImportProgress::Calendar, nullptr},
    {&CPgImportBatch::announce, "announcing the import", nullptr, nullptr},
};

CPgImportBatch::CPgImportBatch(CPgDB &db, CSource &source, const CImportOptions &options)
    : db(db), source(source), options(options)
{
}

bool CPgImportBatch::Run(QList<ImportRecord> &files, const QString &announceOn)
{
    // Lent for this run only: the phases write into the caller's list, and the pointer is null
    // again before Run() returns.
    records = &files;
    channel = announceOn;
    farDated.clear();
    bool done = true;
    for (const Phase &phase : phases) {
        if (source.IsCancelled()) {
            done = false;
            break;
        }
        // `needs` points to a switch in the options. A phase without one runs whatever the options
        // say, and one switched off is passed over without counting as a failure.
        if (phase.needs && !(options.*phase.needs))
            continue;
        if (phase.mark)
            source.SetState(*phase.mark);
        if (!(this->*phase.run)()) {
            // The steps have no text in the table because runSteps() logs the failed step by its
            // number.
            if (phase.what && !source.IsCancelled())
                qWarning() << &source << "::FinishImport(): error while" << phase.what << "-"
                           << db.LastError();
            done = false;
            break;
        }
    }
    records = nullptr;
    // A cancel during the last phase also gives false, so the caller doesn't commit.
    return done && !source.IsCancelled();
}

bool CPgImportBatch::exec(const QString &sql, QVariantList *rows)
{
    QVariantList ignored;
    return db.ExecStmt(sql, rows ? rows : &ignored);
}

bool CPgImportBatch::markFigures()
{
    QVariantList rows;
    if (!exec(CPgFigureUpdate::MarkSql(), &rows) || rows.size() != 1)
        return false;
    // A row of one column is read as the bare value, a row of several as a list; the methods below
    // rely on this too.
    figuresComplete = rows.first().toDouble() > 0;
    return true;
}

bool CPgImportBatch::runSteps()
{
    using namespace ImportProgress;
    // The order is fixed: step 4 counts rows in DocRowsT before its own script runs, and step 6
    // those in ItemRowsT, so earlier steps must have filled them.
    for (int n = 1; n <= StepCount; ++n) {
        if (source.IsCancelled())
            return false;
        source.SetState(stepValue(n), stepText(n));
        if (!runStep(n)) {
            if (!source.IsCancelled())
                qWarning() << &source << "::FinishImport(): error while import (step" << n << ") -"
                           << db.LastError();
            return false;
        }
    }
    return true;
}

// Documents and transactions are credited to the file they came from.
bool CPgImportBatch::runStep(int n)
{
    QVariantList rows;
    if (n == DocumentsStep) {
        // Read before the step inserts: with 1200 as the greatest identifier this gives 1201, on
        // an empty table 1. findFarDated() later takes the documents from there on as this
        // import's.
        if (!exec(QStringLiteral("select coalesce(max(doc_id_docid), 0) + 1 from Documents"), &rows) ||
            rows.isEmpty())
            return false;
        firstNewDocument = integer(rows.first());
        // The list is used again for the script's result, where credit() would take a leftover
        // number for a file's row.
        rows.clear();
    }
    const QString script = CSqlScript::Text(QStringLiteral("pg/imp_mq_%1.sql").arg(n));
    if (n == DocumentsStep)
        return runLifted(QStringLiteral("Documents"),
                         QStringLiteral("select count(*) from DocRowsT where dr_n_outcome = 4"), script,
                         &rows) &&
               credit(rows, &ImportRecord::succDocs);
    if (n == TransactionsStep)
        return runLifted(QStringLiteral("Transactions"),
                         QStringLiteral("select count(*) from ItemRowsT where ir_n_outcome = 7"), script,
                         &rows) &&
               credit(rows, &ImportRecord::lines);
    return exec(script, &rows);
}

// An import that brings more rows than the table holds adds them without the indexes that only
// the pages and the figures read, and builds those again afterwards, as the session's own batch
// does: one sort is much faster than many inserts all over each index.
bool CPgImportBatch::runLifted(const QString &table, const QString &newRows, const QString &script,
                               QVariantList *rows)
{
    QVariantList counts;
    // Strictly more: 50,000 new rows lift the indexes of a table with 40,000, but not of one with
    // 50,000. For an empty table one new row is enough.
    if (!exec(QStringLiteral("select (%1) > (select count(*) from %2)").arg(newRows, table), &counts) ||
        counts.isEmpty())
        return false;
    QStringList indexes;
    if (counts.first().toString() == QLatin1String("t") && !liftIndexes(table, indexes))
        return false;
    // After a failure the indexes stay dropped only until the caller's rollback, since PostgreSQL
    // undoes a drop index with its transaction.
    if (!exec(script, rows))
        return false;
    for (const QString &index : indexes)
        if (!exec(index))
            return false;
    return true;
}

// Drops the table's own indexes (not those of its keys), giving their statements.
bool CPgImportBatch::liftIndexes(const QString &table, QStringList &created)
{
    QVariantList rows;
    // The name is lowered because PostgreSQL folds unquoted names, so Documents is listed as
    // documents. Indexes behind a constraint are left out, as the server refuses to drop them on
    // their own.
    if (!exec(QStringLiteral(
                  "select indexname, indexdef from pg_indexes i where schemaname = current_schema() "
                  "and tablename = lower(%1) and not exists (select 1 from pg_constraint c where "
                  "c.conindid = (quote_ident(i.schemaname) || '.' || quote_ident(i.indexname))::regclass)")
                  .arg(db.QuoteLiteral(table)),
              &rows))
        return false;
    for (const QVariant &row : rows) {
        const QVariantList index = row.toList();
        created << index.value(1).toString();
        if (!exec(QStringLiteral("drop index ") + db.QuoteIdentifier(index.value(0).toString())))
            return false;
    }
    return true;
}

// Rows of (file number from 1, count).
bool CPgImportBatch::credit(const QVariantList &rows, int ImportRecord::*added)
{
    // A file that added nothing may have no row in the result and must then read 0, not a count
    // from before.
    for (ImportRecord &record : *records)
        record.*added = 0;
    for (const QVariant &row : rows) {
        const QVariantList pair = row.toList();
        const qint64 file = integer(pair.value(0));
        // File 1 is the list's element 0. A number outside the list fails the step instead of
        // writing past the end.
        if (file < 1 || file > records->size())
            return false;
        (*records)[int(file - 1)].*added = int(integer(pair.value(1)));
    }
    return true;
}

bool CPgImportBatch::updateFigures()
{
    // Reads FigMarkT, so markFigures() must have run in this same transaction, before the new
    // lines went in.
    return exec(CPgFigureUpdate::UpdateSql(figuresComplete));
}

bool CPgImportBatch::countLeftOut()
{
    QVariantList rows;
    if (!exec(CSqlScript::Text(QStringLiteral("pg/leftout_mq.sql")), &rows))
        return false;
    // A file without a row in the result keeps an empty list, whose value() gives an invalid
    // variant and so zeros below.
    QVector<QVariantList> byFile(records->size());
    for (const QVariant &row : rows) {
        const QVariantList columns = row.toList();
        const qint64 file = integer(columns.value(0));
        if (file < 1 || file > records->size())
            return false;
        byFile[int(file - 1)] = columns;
    }
    for (int i = 0; i < records->size(); ++i) {
        qint64 outcomes[7] = {};
        // Column 0 is the file number, 1 to 7 are the counts and 8 is the sum, so outcomes[0]
        // comes from column 1.
        for (int o = 0; o < 7; ++o)
            outcomes[o] = integer(byFile.at(i).value(o + 1));
        CImportBatch::SetLeftOut(source, (*records)[i], outcomes, byFile.at(i).value(8).toDouble());
    }
    return true;
}

// A till whose clock was reset dates its receipts decades away from the others.
bool CPgImportBatch::findFarDated()
{
    QVariantList rows;
    // Looks only at documents numbered from the one noted before step 4; receipts that were
    // already there don't count.
    if (!exec(QStringLiteral("select doc_dt_date, count(*) from Documents where doc_id_docid >= %1 "
                             "group by doc_dt_date order by 1")
                  .arg(firstNewDocument),
              &rows))
        return false;
    QList<QPair<QDate, qint64>> counts;
    for (const QVariant &row : rows) {
        const QVariantList day = row.toList();
        counts << qMakePair(QDate::fromString(day.value(0).toString(), Qt::ISODate), integer(day.value(1)));
    }
    farDated = CImportBatch::FarDays(counts);
    return true;
}

// Whole seconds without a zone, such as '2024-03-05T14:07:09'. Start times are compared as text to
// find a file imported before, so a changed format would no longer match the rows already stored.
QString CPgImportBatch::isoLiteral(const QDateTime &time) const
{
    return db.QuoteLiteral(time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

// The file loaded last gets the smallest identifier of this import; a file imported again within
// the same second keeps the row of its first import (the key is its start second and name), and
// of two such files in one import the one loaded last is written, as in the session's own batch.
bool CPgImportBatch::writeStatistics()
{
    // Without a file there is no statement to build: PostgreSQL takes no empty values list.
    if (records->isEmpty())
        return true;
    QStringList values;
    for (int i = 0; i < records->size(); ++i) {
        const ImportRecord &r = records->at(i);
        values << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
                      .arg(i)
                      .arg(isoLiteral(r.start), isoLiteral(r.stop), db.QuoteLiteral(r.fileName),
                           db.QuoteLiteral(r.user))
                      .arg(r.overDocs)
                      .arg(r.succDocs);
    }
    QVariantList rows;
    // With 40 as the last identifier and three new files, index 2 gets 41, index 1 gets 42 and
    // index 0 gets 43. Only inserted rows are returned, each with its list index, so a file whose
    // import row already existed gets no left-out rows either.
    const QString insert =
        QStringLiteral("with f as (select distinct on (v.start, v.name) v.* from (values %1) v(i, start, "
                       "stop, name, usr, over, succ)\n"
                       "        order by v.start, v.name, v.i desc),\n"
                       "    added as (insert into SrvImport (srvimp_id_impid, srvimp_dt_start, "
                       "srvimp_dt_stop, srvimp_s_filename,\n"
                       "            srvimp_s_user, srvimp_n_over_docs, srvimp_n_succ_docs)\n"
                       "        select (select coalesce(max(srvimp_id_impid), 0) from SrvImport) + "
                       "row_number() over (order by f.i desc),\n"
                       "            f.start, f.stop, f.name, f.usr, f.over, f.succ\n"
                       "        from f\n"
                       "        where not exists (select 1 from SrvImport s where s.srvimp_dt_start = "
                       "f.start collate \"C\"\n"
                       "            and s.srvimp_s_filename = f.name collate \"C\")\n"
                       "        order by f.i desc\n"
                       "        returning srvimp_id_impid, srvimp_dt_start, srvimp_s_filename)\n"
                       "select added.srvimp_id_impid, f.i from added\n"
                       "    join f on f.start = added.srvimp_dt_start collate \"C\" and f.name = "
                       "added.srvimp_s_filename collate \"C\"");
    return exec(insert.arg(values.join(QLatin1String(", "))), &rows) && writeLeftOut(rows);
}

// Rows of (import identifier, file index).
bool CPgImportBatch::writeLeftOut(const QVariantList &imports)
{
    QStringList values;
    for (const QVariant &row : imports) {
        const QVariantList pair = row.toList();
        const qint64 id = integer(pair.value(0));
        // This index counts from 0, unlike the file numbers in credit().
        const ImportRecord &record = records->at(int(integer(pair.value(1))));
        // A reason with a count of 0 gets no row. Only the Sum reason carries an amount, written
        // with 17 digits so that the double reads back unchanged.
        for (int reason = 0; reason < int(LeftOut::Count); ++reason)
            if (record.leftOut[reason] != 0)
                values << QStringLiteral("(%1, '%2', %3, %4)")
                              .arg(id)
                              .arg(QLatin1String(LeftOutCodes[reason]))
                              .arg(record.leftOut[reason])
                              .arg(reason == int(LeftOut::Sum) ? QString::number(record.leftOutSum, 'g', 17)
                                                               : QStringLiteral("null::double precision"));
    }
    return values.isEmpty() ||
           exec(QStringLiteral("insert into SrvLeftOut (slo_id_impid, slo_s_reason, slo_n_count, slo_n_sum) "
                               "values %1")
                    .arg(values.join(QLatin1String(", "))));
}

// The days from the first to the last of IntervalsT that the calendar lacks, numbered on from its
// last row in day order, with the names of the system's language.
bool CPgImportBatch::updateCalendar()
{
    QVariantList rows;
    // An aggregate over an empty table still gives one row, of nulls; these become invalid dates,
    // and the phase ends as done with nothing added.
    if (!exec(QStringLiteral("select min(it_dt_mindate), max(it_dt_maxdate) from IntervalsT"), &rows) ||
        rows.isEmpty())
        return false;
    const QVariantList range = rows.first().toList();
    const QDate start = QDate::fromString(range.value(0).toString(), Qt::ISODate);
    const QDate end = QDate::fromString(range.value(1).toString(), Qt::ISODate);
    qDebug() << &source << "::generateCalendar(" << start.toString(Qt::ISODate)
             << ", days =" << start.daysTo(end) << ")";
    if (!start.isValid() || !end.isValid() || end < start)
        return true;
    const QLocale locale = QLocale::system();
    QStringList days;
    // Both ends are included: 2024-02-28 to 2024-03-01 gives three days.
    for (QDate day = start; day <= end; day = day.addDays(1))
        days << QStringLiteral("('%1', %2, %3, %4, %5)")
                    .arg(day.toString(QStringLiteral("yyyy-MM-dd")))
                    .arg(day.year())
                    .arg(db.QuoteLiteral(locale.monthName(day.month(), QLocale::LongFormat)))
                    .arg(day.day())
                    .arg(db.QuoteLiteral(locale.dayName(day.dayOfWeek(), QLocale::LongFormat)));
    // Days already there are filtered out before row_number() counts, so the numbers have no gaps:
    // after 365, two missing days get 366 and 367. The values must keep the order of the column
    // list, as v.* passes them on.
    return exec(
        QStringLiteral(
            "insert into Calendar (cld_id_datid, cld_dt_date, cld_n_year, cld_s_month, cld_n_day, "
            "cld_s_weekday)\n"
            "    select (select coalesce(max(cld_id_datid), 0) from Calendar) + row_number() over "
            "(order by v.day), v.*\n"
            "    from (values %1) v(day, year, month, dom, weekday)\n"
            "    where not exists (select 1 from Calendar c where c.cld_dt_date = v.day collate \"C\")\n"
            "    order by v.day")
            .arg(days.join(QLatin1String(", "))));
}

// Heard by the pages of the other managers when the import commits.
bool CPgImportBatch::announce()
{
    // Comes after writeStatistics(), so the identifier sent takes in the rows just written;
    // without any import row it is 0.
    QVariantList rows;
    if (!exec(QStringLiteral("select coalesce(max(srvimp_id_impid), 0) from SrvImport"), &rows) ||
        rows.isEmpty())
        return false;
    return exec(QStringLiteral("select pg_notify(%1, %2)")
                    .arg(db.QuoteLiteral(channel), db.QuoteLiteral(rows.first().toString())));
}
