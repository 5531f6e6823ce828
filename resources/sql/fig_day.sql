-- The figures of all stores together on one day (:day), built again from the day's figures per
-- store. Run for each day in FigTouchedT, after fig_pair.sql.
delete from FigHours where doc_dt_date = :day;
delete from FigItemDays where doc_dt_date = :day;

insert into FigHours
    select doc_dt_date, doc_dt_time, sum(frc_n_docs), sum(frc_n_retdocs), sum(frc_n_lines), sum(frc_n_sales), sum(frc_n_ret),
        sum(frc_n_rev), sum(frc_n_qty)
    from FigReceipts
    where doc_dt_date = :day
    group by doc_dt_date, doc_dt_time;

insert into FigItemDays
    select doc_dt_date, tas_id_itmid, sum(fit_n_docs), sum(fit_n_retdocs), sum(fit_n_lines), sum(fit_n_sales), sum(fit_n_ret),
        sum(fit_n_rev), sum(fit_n_qty)
    from FigItems
    where doc_dt_date = :day
    group by doc_dt_date, tas_id_itmid;
