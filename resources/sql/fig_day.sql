-- The figures of all stores together on one day (:day), built again from the day's figures per
-- store (the hours from FigStoreHours, fewer rows than FigReceipts). Run for each day in
-- FigTouchedT, after fig_pair.sql and fig_storehours.sql.
delete from FigHours where doc_dt_date = :day;
delete from FigItemDays where doc_dt_date = :day;

insert into FigHours
    select doc_dt_date, doc_dt_time, sum(fsh_n_docs), sum(fsh_n_retdocs), sum(fsh_n_lines), sum(fsh_n_sales), sum(fsh_n_ret),
        sum(fsh_n_rev), sum(fsh_n_qty)
    from FigStoreHours
    where doc_dt_date = :day
    group by doc_dt_date, doc_dt_time;

insert into FigItemDays
    select doc_dt_date, tas_id_itmid, sum(fit_n_docs), sum(fit_n_retdocs), sum(fit_n_lines), sum(fit_n_sales), sum(fit_n_ret),
        sum(fit_n_rev), sum(fit_n_qty)
    from FigItems
    where doc_dt_date = :day
    group by doc_dt_date, tas_id_itmid;
