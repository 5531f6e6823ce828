-- The openings and closings (types 42 and 55) of the raw rows, with the columns steps 1 to 4 read
-- and each row's identifier: those steps read this table, a small share of the raw rows, instead
-- of reading every raw row again each. The declared types are those of the raw table, so every
-- value is kept as it is there.
drop table if exists DocRawT;
create temporary table DocRawT (
    dw_id_row integer primary key,
    rmta_c2_s_date TEXT,
    rmta_c3_s_time TEXT,
    rmta_c4_n_type integer,
    rmta_c5_n_wpid integer,
    rmta_c6_n_docid integer,
    rmta_c7_s_cashier TEXT,
    rmta_c11_f real,
    rmta_c12_f real,
    c27 TEXT,
    rmta_dt_inc datetime
);
insert into DocRawT (dw_id_row, rmta_c2_s_date, rmta_c3_s_time, rmta_c4_n_type, rmta_c5_n_wpid,
        rmta_c6_n_docid, rmta_c7_s_cashier, rmta_c11_f, rmta_c12_f, c27, rmta_dt_inc)
    select rowid, rmta_c2_s_date, rmta_c3_s_time, rmta_c4_n_type, rmta_c5_n_wpid, rmta_c6_n_docid,
        rmta_c7_s_cashier, rmta_c11_f, rmta_c12_f, c27, rmta_dt_inc
    from RawMTAs
    where rmta_c4_n_type in (42, 55)
    order by rowid;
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
    from DocRawT
    where rmta_c4_n_type = 55 and rmta_c12_f > 0 and typeof(rmta_c12_f) in ('integer', 'real');
