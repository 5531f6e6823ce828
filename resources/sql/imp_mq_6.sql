-- Step 6: one transaction per item line that step 5 let through, run once for each file's raw
-- rows (row identifiers ?1 to ?2), so that each file is credited with what it brought. A
-- transaction number that the store has already is skipped, so a file imported twice adds
-- nothing the second time.
insert or ignore into Transactions (tas_id_tasid, tas_id_docid, tas_id_strid, tas_id_itmid,
        tas_id_expid, tas_dt_incdate, tas_dt_time, tas_n_hour, tas_n_type, tas_n_quan,
        tas_n_price, tas_n_sum, tas_n_price_real, tas_n_sum_real)
    select NULL, l.ir_id_docid, l.ir_id_strid, i.itm_id_itmid,
        r.rmta_c1_n_taid, f.rf_dt_inc, r.rmta_c3_s_time,
        cast(substr(r.rmta_c3_s_time, 1, 2) as integer), r.rmta_c4_n_type, r.rmta_c11_f,
        cast(r.rmta_c15_s_price as real), cast(r.rmta_c16_s_sum as real), r.rmta_c10_f, r.rmta_c12_f
    from ItemRowsT l
    cross join RawMTAs r on r.rowid = l.ir_id_row
    cross join RawTextsT t on t.rtx_id = l.ir_id_item
    cross join Items i on i.itm_s_mqcode = t.rtx_s_code
    cross join RawFilesT f on f.rf_id = r.rmta_id_file
    where l.ir_id_row between ?1 and ?2 and l.ir_n_outcome = 7
    order by l.ir_id_row;
