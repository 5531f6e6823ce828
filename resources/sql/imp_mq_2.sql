-- Step 2: stores of the closed documents. The raw store field is "code|name" (the whole field
-- for both when it has no bar); a code that exists already keeps its first name.
insert or ignore into Stores (str_id_strid, str_dt_incdate, str_s_name, str_s_short)
    select distinct NULL, rmta_dt_inc,
        case when instr(c27, '|') > 0 then substr(c27, instr(c27, '|') + 1) else c27 end,
        case when instr(c27, '|') > 0 then substr(c27, 1, instr(c27, '|') - 1) else c27 end
    from RawMTAs
    where rmta_c4_n_type = 55 and rmta_c12_f > 0 and typeof(rmta_c12_f) in ('integer', 'real')
    order by rowid;
