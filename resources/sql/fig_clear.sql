-- The figures of one day (:day) and store (:store) go before they are built again from its item
-- lines: FigDocs and FigItems in code (CLineFigures), then fig_pair.sql and fig_storehours.sql.
-- Run for each row of FigTouchedT; the receipts of one day and store are few, so every sort stays
-- small. A receipt's row of FigDocs is replaced by the code: a receipt that has one has item
-- lines, and keeps them.
delete from FigReceipts where doc_dt_date = :day and doc_id_strid = :store;
delete from FigItems where doc_dt_date = :day and doc_id_strid = :store;
delete from FigStoreDays where doc_dt_date = :day and doc_id_strid = :store;
delete from FigStoreHours where doc_dt_date = :day and doc_id_strid = :store;
delete from FigStaffDays where doc_dt_date = :day and doc_id_strid = :store;
