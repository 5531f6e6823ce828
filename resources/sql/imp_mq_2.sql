-- Step 2: stores of the closed documents. The raw store field is "code|name" (the whole field
-- for both when it has no bar); a code that exists already keeps its first name.
insert or ignore into Stores (str_id_strid, str_dt_incdate, str_s_name, str_s_short)
    select distinct NULL, f.rf_dt_inc, t.rtx_s_name, t.rtx_s_code
    from RawMTAs r
    cross join RawTextsT t on t.rtx_id = r.rmta_id_store
    cross join RawFilesT f on f.rf_id = r.rmta_id_file
    where r.rmta_c4_n_type = 55 and r.rmta_c12_f > 0 and typeof(r.rmta_c12_f) in ('integer', 'real')
    order by r.rowid;
