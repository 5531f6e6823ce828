-- Before the steps: where the item lines end now, whether the figures hold all of them (those per
-- item and receipt included), and whether FigStoreHours holds all of those, so that the figures
-- can afterwards be brought up to date with the lines this import adds.
drop table if exists FigMarkT;
create temporary table FigMarkT as
    select coalesce((select max(tas_id_tasid) from Transactions), 0) as fm_id_lasttas,
        (select count(distinct fgs_n_version) = 2 from FigStatus where fgs_n_version in (1, 4))
            as fm_n_complete,
        (select count(*) from FigStatus where fgs_n_version = 3) as fm_n_storehours;
