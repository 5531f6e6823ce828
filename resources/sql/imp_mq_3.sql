-- Step 3: cashiers of the closed documents, from the raw cashier field "code|name".
insert or ignore into Cashiers (chs_id_chsid, chs_dt_incdate, chs_n_code, chs_s_name)
    select distinct NULL, rmta_dt_inc,
        case when instr(rmta_c7_s_cashier, '|') > 0
            then substr(rmta_c7_s_cashier, 1, instr(rmta_c7_s_cashier, '|') - 1)
            else rmta_c7_s_cashier end,
        case when instr(rmta_c7_s_cashier, '|') > 0
            then substr(rmta_c7_s_cashier, instr(rmta_c7_s_cashier, '|') + 1)
            else rmta_c7_s_cashier end
    from RawMTAs
    where rmta_c4_n_type = 55 and rmta_c12_f > 0 and typeof(rmta_c12_f) in ('integer', 'real')
    order by rowid;
