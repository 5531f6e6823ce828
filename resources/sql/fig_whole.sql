-- The figures over the whole period, built whole again after those per day (fig_day.sql): the
-- staff's here, those per store and item in code (CStoreItemFigures) after the delete, so that
-- the sums of a store's items need no sort of every row per day.
delete from FigStaff;
insert into FigStaff
    select doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid, sum(fsf_n_docs), sum(fsf_n_retdocs), sum(fsf_n_lines),
        sum(fsf_n_sales), sum(fsf_n_ret), sum(fsf_n_rev), sum(fsf_n_qty)
    from FigStaffDays
    group by doc_id_strid, doc_s_wp, doc_n_wpid, doc_id_chsid;
delete from FigStoreItems;
