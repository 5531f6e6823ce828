-- After the steps: the days and stores whose receipts gained item lines, whose figures are then
-- built again from the lines, once for each (CFigureUpdate with the figure tables' rebuild SQL of
-- CFigureTables and CLineFigures); when the figures were incomplete (a session imported before
-- they existed), all of them, the old rows cleared first (CFigureTables::ClearIncompleteSql).
-- FigStoreHours (and FigStoreDays from it) of a session whose figures were complete before it
-- existed is built whole from FigReceipts first. The status rows go first and come back last
-- (CFigureTables::CompleteSql, then fig_done.sql), so an update that fails half-way leaves the
-- figures marked incomplete: the pages then read the item lines, and the next import builds the
-- figures whole.
delete from FigStatus;
drop table if exists FigTouchedT;
create temporary table FigTouchedT (
    ft_dt_date datetime not null,
    ft_id_strid integer not null,
    primary key (ft_dt_date, ft_id_strid)
);
insert or ignore into FigTouchedT (ft_dt_date, ft_id_strid)
    select doc_dt_date, doc_id_strid from Documents
    where (select fm_n_complete from FigMarkT) = 0
        or doc_id_docid in (select tas_id_docid from Transactions
            where tas_id_tasid > (select fm_id_lasttas from FigMarkT));
