-- The figures of one day (:day) and store (:store) go before they are built again from its item
-- lines: FigDocs and FigItems in code (CLineFigures), then fig_pair.sql. Run for each row of
-- FigTouchedT; the receipts of one day and store are few, so every sort stays small.
delete from FigDocs where fdc_id_docid in
    (select doc_id_docid from Documents where doc_dt_date = :day and doc_id_strid = :store);
delete from FigReceipts where doc_dt_date = :day and doc_id_strid = :store;
delete from FigItems where doc_dt_date = :day and doc_id_strid = :store;
delete from FigStoreDays where doc_dt_date = :day and doc_id_strid = :store;
delete from FigStaffDays where doc_dt_date = :day and doc_id_strid = :store;
