-- Step 1: the date ranges the calendar has to cover, the existing calendar's and the new data's.
-- A closing record counts only with a sum above 0 that is a number (text never counts as a
-- sum). Rows whose date did not parse (loaded empty) are left out of the range rather than
-- wiping it out; NULL bounds (no data) are refused by NOT NULL and so skipped.
drop table if exists IntervalsT;
create temporary table IntervalsT (
    it_dt_mindate date not null,
    it_dt_maxdate date not null
);
insert or ignore into IntervalsT (it_dt_mindate, it_dt_maxdate)
    select min(cld_dt_date), max(cld_dt_date) from Calendar;
insert or ignore into IntervalsT (it_dt_mindate, it_dt_maxdate)
    select min(date(rmta_c2_s_date)), max(date(rmta_c2_s_date))
    from RawMTAs
    where rmta_c4_n_type = 55 and rmta_c12_f > 0 and typeof(rmta_c12_f) in ('integer', 'real');
