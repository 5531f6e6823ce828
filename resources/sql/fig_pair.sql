-- The figures of one day (:day) and store (:store) that are summed from its receipts' figures,
-- after fig_clear.sql and the receipts' and items' figures of its lines (CLineFigures).
insert into FigReceipts (doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, doc_dt_time,
        frc_n_docs, frc_n_retdocs, frc_n_lines, frc_n_sales, frc_n_ret, frc_n_rev, frc_n_qty)
    select doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, substr(doc_dt_time, 1, 2),
        count(*), sum(fdc_n_retlines > 0), sum(fdc_n_lines), sum(fdc_n_sales), sum(fdc_n_ret),
        sum(fdc_n_rev), sum(fdc_n_qty)
    from Documents cross join FigDocs on fdc_id_docid = doc_id_docid
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_s_wp, doc_n_wpid, doc_id_chsid, substr(doc_dt_time, 1, 2);

insert into FigStaffDays
    select doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, sum(frc_n_docs), sum(frc_n_retdocs), sum(frc_n_lines), sum(frc_n_sales), sum(frc_n_ret),
        sum(frc_n_rev), sum(frc_n_qty)
    from FigReceipts
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid;
