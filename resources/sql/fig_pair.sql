-- The figures of one day (:day) and store (:store), built again from its item lines. Run for
-- each row of FigTouchedT; the receipts of one day and store are few, so every sort stays small.
delete from FigDocs where fdc_id_docid in
    (select doc_id_docid from Documents where doc_dt_date = :day and doc_id_strid = :store);
delete from FigReceipts where doc_dt_date = :day and doc_id_strid = :store;
delete from FigItems where doc_dt_date = :day and doc_id_strid = :store;
delete from FigStoreDays where doc_dt_date = :day and doc_id_strid = :store;
delete from FigStaffDays where doc_dt_date = :day and doc_id_strid = :store;

insert into FigDocs (fdc_id_docid, fdc_n_lines, fdc_n_retlines, fdc_n_sales, fdc_n_ret, fdc_n_rev,
        fdc_n_qty)
    select doc_id_docid, count(*), sum(fl_n_ret), sum(fl_n_sales), sum(fl_n_returned), sum(fl_n_rev),
        sum(fl_n_qty)
    from FigLinesV
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_id_docid;

insert into FigReceipts (doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, doc_dt_time,
        frc_n_docs, frc_n_retdocs, frc_n_lines, frc_n_sales, frc_n_ret, frc_n_rev, frc_n_qty)
    select doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, substr(doc_dt_time, 1, 2),
        count(*), sum(fdc_n_retlines > 0), sum(fdc_n_lines), sum(fdc_n_sales), sum(fdc_n_ret),
        sum(fdc_n_rev), sum(fdc_n_qty)
    from Documents cross join FigDocs on fdc_id_docid = doc_id_docid
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_s_wp, doc_n_wpid, doc_id_chsid, substr(doc_dt_time, 1, 2);

insert into FigItems (doc_dt_date, doc_id_strid, tas_id_itmid, fit_n_docs, fit_n_retdocs,
        fit_n_lines, fit_n_sales, fit_n_ret, fit_n_rev, fit_n_qty)
    select doc_dt_date, doc_id_strid, tas_id_itmid, count(distinct doc_id_docid),
        count(distinct case when fl_n_ret = 1 then doc_id_docid end), count(*), sum(fl_n_sales),
        sum(fl_n_returned), sum(fl_n_rev), sum(fl_n_qty)
    from FigLinesV
    where doc_dt_date = :day and doc_id_strid = :store
    group by tas_id_itmid;

insert into FigStoreDays
    select doc_dt_date, doc_id_strid, sum(frc_n_docs), sum(frc_n_retdocs), sum(frc_n_lines), sum(frc_n_sales), sum(frc_n_ret),
        sum(frc_n_rev), sum(frc_n_qty)
    from FigReceipts
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_dt_date, doc_id_strid;

insert into FigStaffDays
    select doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, sum(frc_n_docs), sum(frc_n_retdocs), sum(frc_n_lines), sum(frc_n_sales), sum(frc_n_ret),
        sum(frc_n_rev), sum(frc_n_qty)
    from FigReceipts
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_dt_date, doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid;
