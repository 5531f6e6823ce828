// Page statements with placeholders: what is read as a placeholder, a key column or a measure (never
// inside a literal or a comment), what a faulty placeholder says, and where the filters go once
// the statement is resolved.
#include "query/cconstraintstack.h"
#include "query/cstmttemplate.h"

#include <QtTest>

namespace
{
// Builds the figures a template is resolved against, in two shapes. Per receipt, rev is a plain
// column of the joined tables; otherwise it is a sum over FigStoreDays, which needs the
// statement's grouping.
CFigureTables::Source source(bool perReceipt)
{
    CFigureTables::Source s;
    s.from = perReceipt ? QStringLiteral("Documents join FigDocs on fdc_id_docid = doc_id_docid")
                        : QStringLiteral("FigStoreDays");
    s.measures = {
        {QStringLiteral("rev"), perReceipt ? QStringLiteral("fdc_n_rev") : QStringLiteral("sum(fsd_n_rev)")},
        {QStringLiteral("lines"), QStringLiteral("sum(fsd_n_lines)")}};
    // A condition that holds for every row, so "where ({page})" becomes "where (1)" and keeps the
    // "where (" that filters are put behind.
    s.page = QStringLiteral("1");
    s.perReceipt = perReceipt;
    return s;
}
} // namespace

// Qt Test runs each function once per row of the function with the same name plus _data, so such a
// pair must be renamed together, and QFETCH must use the names and types of the columns.
class tst_StmtTemplate : public QObject
{
    Q_OBJECT

private slots:
    void resolves_data();
    void resolves();
    void faultyPlaceholders_data();
    void faultyPlaceholders();
    void filtersGoToTheLastMarker_data();
    void filtersGoToTheLastMarker();
};

void tst_StmtTemplate::resolves_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<bool>("perReceipt");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("measures");
    QTest::addColumn<QString>("resolved");

    // A column counts as a key even in a statement without placeholders.
    QTest::newRow("no placeholders: unchanged")
        << "select doc_id_strid from Documents where (1)" << false << "doc_id_strid"
        << ""
        << "select doc_id_strid from Documents where (1)";
    // The braces come off the grouping and a space is put before it: "({page}){group by" ends as
    // "(1) group by". The key, named in the select and in the grouping, is listed once.
    QTest::newRow("every placeholder")
        << "select doc_id_strid, {m:rev} as v_n_rev from {from} where ({page}){group by doc_id_strid}"
        << false << "doc_id_strid"
        << "rev"
        << "select doc_id_strid, sum(fsd_n_rev) as v_n_rev from FigStoreDays where (1) group by doc_id_strid";
    QTest::newRow("per receipt: no grouping")
        << "select doc_id_docid, {m:rev} from {from} where ({page}){group by doc_id_docid} limit 5" << true
        << "doc_id_docid"
        << "rev"
        << "select doc_id_docid, fdc_n_rev from Documents join FigDocs on fdc_id_docid = doc_id_docid where "
           "(1) "
           "limit 5";
    // A user's search text is a literal: nothing in it is a placeholder or a column.
    QTest::newRow("literal left alone")
        << "select {m:rev} from {from} where ({page} and itm_s_name like '%{from} doc_id_docid {m:x}%')"
        << false << ""
        << "rev"
        << "select sum(fsd_n_rev) from FigStoreDays where (1 and itm_s_name like '%{from} doc_id_docid "
           "{m:x}%')";
    // The doubled quote must not leave the literal closed: {page} would then be resolved, and the
    // last quote would open a literal that hides tas_id_itmid from the keys.
    QTest::newRow("doubled quote inside a literal")
        << "select {m:lines} from {from} where ('it''s {page}' = tas_id_itmid)" << false << "tas_id_itmid"
        << "lines"
        << "select sum(fsd_n_lines) from FigStoreDays where ('it''s {page}' = tas_id_itmid)";
    QTest::newRow("comments and quoted names")
        << "select {m:rev} /* {x} doc_id_docid */ from {from} -- {y} tas_id_itmid\n where (\"{z}\" = 1)"
        << false << ""
        << "rev"
        << "select sum(fsd_n_rev) /* {x} doc_id_docid */ from FigStoreDays -- {y} tas_id_itmid\n where "
           "(\"{z}\" = 1)";
    // The substr expression stands here twice and yields the single key hour, without doc_dt_time
    // beside it. Keys do not follow the order of the text: hour is listed before doc_dt_date,
    // which the select names first.
    QTest::newRow("the hour expression is the hour, once")
        << "select strftime('%w', doc_dt_date) as wd, substr(doc_dt_time, 1, 2) as hh, {m:rev} from {from} "
           "where ({page}) group by wd, substr(doc_dt_time, 1, 2)"
        << false << "hour,doc_dt_date"
        << "rev"
        << "select strftime('%w', doc_dt_date) as wd, substr(doc_dt_time, 1, 2) as hh, sum(fsd_n_rev) from "
           "FigStoreDays where (1) group by wd, substr(doc_dt_time, 1, 2)";
    QTest::newRow("the whole time is a key")
        << "select doc_dt_time, {m:rev} from {from} where ({page})" << false << "doc_dt_time"
        << "rev"
        << "select doc_dt_time, sum(fsd_n_rev) from FigStoreDays where (1)";
    // The brace inside '%w}' does not end the grouping; the one after the parenthesis does.
    // doc_dt_date is named only within the grouping, and so is not reported as a key.
    QTest::newRow("a literal in the grouping")
        << "select {m:rev} from {from} where (1){group by strftime('%w}', doc_dt_date)}" << false << ""
        << "rev"
        << "select sum(fsd_n_rev) from FigStoreDays where (1) group by strftime('%w}', doc_dt_date)";
}

void tst_StmtTemplate::resolves()
{
    QFETCH(QString, stmt);
    QFETCH(bool, perReceipt);
    QFETCH(QString, keys);
    QFETCH(QString, measures);
    QFETCH(QString, resolved);
    const CStmtTemplate page(stmt);
    QVERIFY2(page.Error().isEmpty(), qPrintable(page.Error()));
    // Holds as long as resolving a row's placeholders changes its text; a row whose placeholder
    // resolved to itself would fail here.
    QCOMPARE(page.HasPlaceholders(), stmt != resolved);
    // Joined into one string, so the order counts as well, and an empty list equals the empty
    // column.
    QCOMPARE(page.Keys().join(QLatin1Char(',')), keys);
    QCOMPARE(page.Measures().join(QLatin1Char(',')), measures);
    QCOMPARE(page.Resolve(source(perReceipt)), resolved);
}

void tst_StmtTemplate::faultyPlaceholders_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown") << "select {to} from {from}"
                             << "unknown placeholder {to}";
    QTest::newRow("unknown measure") << "select {m:profit} from {from}"
                                     << "no figure source has the measure {m:profit}";
    QTest::newRow("grouping by nothing") << "select 1 from {from}{group by }"
                                         << "unknown placeholder {group by }";
    // The placeholder runs to the next closing brace, here that of {from}, so the message quotes
    // both. In the row below no brace follows at all, which gives the other message.
    QTest::newRow("not closed") << "select {m:rev from {from}"
                                << "unknown placeholder {m:rev from {from}";
    QTest::newRow("never closed") << "select 1 from {from"
                                  << "a placeholder without its closing brace: {from";
}

void tst_StmtTemplate::faultyPlaceholders()
{
    QFETCH(QString, stmt);
    QFETCH(QString, error);
    // The error is known once the template is constructed, before any source is given to it.
    QCOMPARE(CStmtTemplate(stmt).Error(), error);
}

// The filters go after the last marker, and a marker written only in another case is none; in a
// resolved statement a marker inside a literal (a user's search text) is none either.
void tst_StmtTemplate::filtersGoToTheLastMarker_data()
{
    QTest::addColumn<QString>("stmt");
    QTest::addColumn<QString>("woven");
    // What "where (" turns into with the one filter of the test: "where (1)" becomes "where
    // (((doc_id_strid = 1)) and 1)".
    const QString f = QStringLiteral("where (((doc_id_strid = 1)) and ");
    QTest::newRow("one marker") << "select 1 from {from} where ({page})"
                                << "select 1 from FigStoreDays " + f + "1)";
    QTest::newRow("two markers: the last")
        << "select * from (select 1 from {from} where (a)) where ({page})"
        << "select * from (select 1 from FigStoreDays where (a)) " + f + "1)";
    QTest::newRow("upper-case marker: unfiltered") << "select 1 from {from} WHERE ({page})"
                                                   << "select 1 from FigStoreDays WHERE (1)";
    QTest::newRow("marker in a literal") << "select 1 from {from} where ({page} and s like '%where (x%')"
                                         << "select 1 from FigStoreDays " + f + "1 and s like '%where (x%')";
    // The real where has no parenthesis after it and is no marker, so the statement stays
    // unfiltered.
    QTest::newRow("markers in a literal only")
        << "select 1 from {from} where x = 'where (a) where (b)'"
        << "select 1 from FigStoreDays where x = 'where (a) where (b)'";
}

void tst_StmtTemplate::filtersGoToTheLastMarker()
{
    QFETCH(QString, stmt);
    QFETCH(QString, woven);
    CConstraintStack stack;
    // One constraint: its column and its single value 1 give the condition doc_id_strid = 1.
    stack.Set({{QStringLiteral("Table"), QStringLiteral("store")},
               {QStringLiteral("Stmt"), QStringLiteral("doc_id_strid")},
               {QStringLiteral("Data"), QVariantList{1}}});
    const QString resolved = CStmtTemplate(stmt).Resolve(source(false));
    // The masked copy is made from the resolved text, not from the template, so that both
    // arguments describe the same statement: {from} becoming FigStoreDays already moves what
    // follows by six characters.
    QCOMPARE(stack.ApplyTo(resolved, CStmtTemplate::Masked(resolved), {}), woven);
}

// No application object is created: these tests only turn strings into strings and need no event
// loop.
QTEST_APPLESS_MAIN(tst_StmtTemplate)
#include "tst_stmttemplate.moc"
