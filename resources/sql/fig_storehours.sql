-- The figures of one day (:day) and store (:store) per hour, summed from its receipts' figures,
-- and those of the whole day summed from them (fewer rows, read in key order): after
-- fig_pair.sql for each day and store an import builds again, and for every day and store of a
-- session whose figures were complete before FigStoreHours existed (fig_update.sql).
insert into FigStoreHours
    select doc_dt_date, doc_id_strid, doc_dt_time, sum(frc_n_docs), sum(frc_n_retdocs), sum(frc_n_lines), sum(frc_n_sales),
        sum(frc_n_ret), sum(frc_n_rev), sum(frc_n_qty)
    from FigReceipts
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_dt_time;

insert into FigStoreDays
    select doc_dt_date, doc_id_strid, sum(fsh_n_docs), sum(fsh_n_retdocs), sum(fsh_n_lines), sum(fsh_n_sales), sum(fsh_n_ret),
        sum(fsh_n_rev), sum(fsh_n_qty)
    from FigStoreHours
    where doc_dt_date = :day and doc_id_strid = :store
    group by doc_dt_date, doc_id_strid;
