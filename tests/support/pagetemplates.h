/*
 * Holds a constant table of SQL texts with parts left open in braces: {m:...} stands where a
 * measure goes, {from} where the source goes and {page} where the condition goes. The column
 * aliases and the join conditions are already fixed in the text. A statement can be run only once
 * its markers have been replaced.
 */
#ifndef PAGETEMPLATES_H
#define PAGETEMPLATES_H

// The statements of the report pages as they leave the choice of what they read to the bridge,
// each with the number of its page.
struct PageTemplate {
    // Not a unique key: page 1 has five entries, pages 2 to 4 have two each and page 5 has one.
    int page;
    // Points to a string literal, so it is never freed. Adjacent literals are joined with nothing
    // between them, so a space has to stand at one side of each break between words.
    const char *text;
};

// Braces inside an SQL string are data: the first Items statement has {from} within a like
// pattern, and replacing it there would change what is searched for. The receipts list puts its
// whole group by clause in braces, while the other grouped statements write theirs plainly. The
// week bucket is the Monday on or before the day: 2024-01-17 minus 6 days is 2024-01-11, and the
// next Monday from there is 2024-01-15. Ordering by an id after the revenue keeps rows with equal
// revenue in a fixed order, which matters under a limit.
inline const PageTemplate pageTemplates[] = {
    // Overview: key figures, stores, heat map, revenue by month.
    {1,
     "select {m:sales} as v_n_sales, {m:ret} as v_n_ret, {m:docs} as v_n_docs, {m:lines} as v_n_lines, "
     "min(doc_dt_date) as first_day, max(doc_dt_date) as last_day, count(distinct doc_dt_date) as v_n_days, "
     "{m:saledocs} as v_n_saledocs from {from} where ({page})"},
    {1,
     "select doc_id_strid, min(str_s_name) as str_s_name, {m:rev} as v_n_rev, {m:docs} as v_n_docs from "
     "{from} join Stores on "
     "str_id_strid = doc_id_strid where ({page}) group by doc_id_strid order by v_n_rev desc, doc_id_strid"},
    {1, "select strftime('%w', doc_dt_date) as wd, substr(doc_dt_time, 1, 2) as hh, {m:rev} as v_n_rev, "
        "{m:docs} as v_n_docs from {from} where ({page}) group by wd, hh order by wd, hh"},
    {1, "select substr(doc_dt_date, 1, 7) as bucket, {m:rev} as v_n_rev, {m:docs} as v_n_docs, "
        "count(distinct doc_dt_date) as v_n_days from {from} where ({page}) group by bucket order by bucket"},
    {1,
     "select date(doc_dt_date, '-6 days', 'weekday 1') as bucket, {m:rev} as v_n_rev, {m:docs} as v_n_docs, "
     "count(distinct doc_dt_date) as v_n_days from {from} where ({page}) group by bucket order by bucket"},
    // Items: the search (a user's text with what looks like a placeholder and a marker) and all items.
    {2, "select tas_id_itmid, min(itm_s_name) as itm_s_name, min(itm_s_mqcode) as itm_s_mqcode, "
        "min(itm_s_barcode) as itm_s_barcode, {m:rev} as v_n_rev, {m:netqty} as "
        "v_n_qty, "
        "{m:docs} as v_n_docs, {m:qty} as v_n_sold, {m:retqty} as v_n_returned from {from} join Items on "
        "itm_id_itmid = tas_id_itmid where ({page} and "
        "(itm_s_name like '%1%' escape '\\' or itm_s_mqcode like '%where ({from}%' escape '\\')) "
        "group by tas_id_itmid order by v_n_rev desc, tas_id_itmid limit 100"},
    {2, "select tas_id_itmid, min(itm_s_name) as itm_s_name, min(itm_s_mqcode) as itm_s_mqcode, "
        "{m:rev} as v_n_rev, {m:netqty} as v_n_qty, "
        "{m:qty} as v_n_sold, {m:retqty} as v_n_returned from {from} join Items on itm_id_itmid = "
        "tas_id_itmid where ({page}) group by tas_id_itmid"},
    // Staff: cashiers and tills.
    {3, "select doc_id_chsid, min(coalesce(nullif(chs_s_name, ''), cast(chs_n_code as text))) as name, "
        "min(chs_n_code) as code, "
        "min(str_s_name) as store, count(distinct doc_id_strid) as v_n_stores, {m:rev} as v_n_rev, "
        "{m:docs} as v_n_docs, {m:ret} as v_n_ret, {m:retdocs} as v_n_retdocs, {m:sales} as v_n_sales from "
        "{from} "
        "join Cashiers on chs_id_chsid = doc_id_chsid join Stores on str_id_strid = doc_id_strid "
        "where ({page}) group by doc_id_chsid order by v_n_rev desc, doc_id_chsid"},
    {3, "select doc_s_wp, min(str_s_name) as str_s_name, min(doc_n_wpid) as till, {m:rev} as v_n_rev, "
        "{m:docs} as v_n_docs, "
        "{m:ret} as v_n_ret, {m:retdocs} as v_n_retdocs, {m:sales} as v_n_sales from {from} join Stores on "
        "str_id_strid = doc_id_strid where ({page}) group by doc_s_wp order by v_n_rev desc, doc_s_wp nulls "
        "first"},
    // Receipts: the list and the key figures.
    {4,
     "select doc_id_docid, doc_dt_date, doc_dt_time, doc_id_strid, str_s_name, doc_s_wp, doc_n_wpid as till, "
     "doc_id_chsid, coalesce(nullif(chs_s_name, ''), cast(chs_n_code as text)) as cashier, doc_id_chkid as "
     "num, "
     "{m:lines} as v_n_lines, {m:rev} as v_n_rev, {m:retlines} as v_n_ret from {from} join Stores on "
     "str_id_strid = doc_id_strid join Cashiers on chs_id_chsid = doc_id_chsid where ({page})"
     "{group by doc_id_docid, str_s_name, chs_s_name, chs_n_code} order by doc_dt_date desc, doc_dt_time "
     "desc, doc_id_docid desc limit 200"},
    {4,
     "select {m:docs} as v_n_docs, {m:rev} as v_n_rev, {m:lines} as v_n_lines, {m:retdocs} as v_n_retdocs, "
     "{m:saledocs} as v_n_saledocs from {from} where ({page})"},
    // Calendar: the days with sales.
    {5, "select count(distinct doc_dt_date) as v_n_days from {from} where (true)"},
};

#endif
