-- Step 1 on the server: the date ranges the calendar has to cover, the existing calendar's and
-- the new data's. A closing counts only with a sum above 0 (a sum that is no number is NULL in
-- the raw table); dates that did not parse were loaded empty and stay out of the range.
create temporary table IntervalsT (
    it_dt_mindate text collate "C" not null,
    it_dt_maxdate text collate "C" not null
) on commit drop;
insert into IntervalsT (it_dt_mindate, it_dt_maxdate)
    select min(cld_dt_date), max(cld_dt_date) from Calendar having count(*) > 0;
insert into IntervalsT (it_dt_mindate, it_dt_maxdate)
    select min(rmta_c2_s_date), max(rmta_c2_s_date)
    from RawMTAs
    where rmta_c4_n_type = 55 and rmta_c12_f > 0 and rmta_c2_s_date <> ''
    having count(*) > 0;
