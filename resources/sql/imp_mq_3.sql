-- Step 3: cashiers of the closed documents, from the raw cashier field "code|name", and the
-- opening time of every document of this import: the latest opening record (type 42) of the
-- same store and document number.
insert or ignore into Cashiers (chs_id_chsid, chs_dt_incdate, chs_n_code, chs_s_name)
    select distinct NULL, f.rf_dt_inc, t.rtx_s_code, t.rtx_s_name
    from RawMTAs r
    cross join RawTextsT t on t.rtx_id = r.rmta_id_cashier
    cross join RawFilesT f on f.rf_id = r.rmta_id_file
    where r.rmta_c4_n_type = 55 and r.rmta_c12_f > 0 and typeof(r.rmta_c12_f) in ('integer', 'real')
    order by r.rowid;
drop table if exists DocT;
create temporary table DocT (
    doct_id_strid integer not null,
    doct_id_chkid integer not null,
    doct_dt_opentime integer not null,
    primary key (doct_id_strid, doct_id_chkid)
);
insert or ignore into DocT (doct_id_strid, doct_id_chkid, doct_dt_opentime)
    select s.str_id_strid, r.rmta_c6_n_docid, time(max(r.rmta_c3_s_time))
    from RawMTAs r
    cross join RawTextsT c on c.rtx_id = r.rmta_id_store
    cross join Stores s on s.str_s_short = c.rtx_s_code
    where r.rmta_c4_n_type = 42
    group by s.str_id_strid, r.rmta_c6_n_docid;
-- The outcome of every closing (type 55): 1 when its sum is not a positive number, 2 when its
-- date or time did not parse, 3 when its opening is not among the raw rows of this import,
-- 4 when step 4 may take it; and 2 for an opening whose time did not parse. Step 4 reads the
-- closings of outcome 4 from here, the left-out count all of them.
drop table if exists DocRowsT;
create temporary table DocRowsT (
    dr_id_row integer primary key,
    dr_id_strid integer,
    dr_dt_opentime text,
    dr_n_outcome integer not null
);
insert into DocRowsT (dr_id_row, dr_id_strid, dr_dt_opentime, dr_n_outcome)
    select r.rowid, s.str_id_strid, t.doct_dt_opentime, case
        when r.rmta_c4_n_type = 42 then 2
        when not (r.rmta_c12_f > 0 and typeof(r.rmta_c12_f) in ('integer', 'real')) then 1
        when r.rmta_c2_s_date = '' or r.rmta_c3_s_time = '' then 2
        when t.doct_id_strid is null then 3
        else 4 end
    from RawMTAs r
    left join RawTextsT c on r.rmta_c4_n_type = 55 and c.rtx_id = r.rmta_id_store
    left join Stores s on s.str_s_short = c.rtx_s_code
    left join DocT t on t.doct_id_strid = s.str_id_strid and t.doct_id_chkid = r.rmta_c6_n_docid
    where r.rmta_c4_n_type = 55 or (r.rmta_c4_n_type = 42 and r.rmta_c3_s_time = '')
    order by r.rowid;
