-- Step 4: documents, run once for each file's raw rows (row identifiers ?1 to ?2), so that each
-- file is credited with the documents it brought. A closed document is taken only when its
-- opening record (type 42) is among the raw rows of this import (the opening times of step 3),
-- its store and cashier are known, and it is not there yet.
insert or ignore into Documents (doc_id_docid, doc_id_strid, doc_id_chkid, doc_id_chsid,
        doc_dt_incdate, doc_dt_date, doc_dt_time, doc_dt_opentime, doc_n_type, doc_n_wpid,
        doc_s_wp, doc_n_quan, doc_n_sum)
    select NULL, s.str_id_strid, r.rmta_c6_n_docid, c.chs_id_chsid,
        r.rmta_dt_inc, date(r.rmta_c2_s_date), time(r.rmta_c3_s_time), t.doct_dt_opentime,
        r.rmta_c4_n_type, r.rmta_c5_n_wpid, s.str_s_short || '_' || r.rmta_c5_n_wpid,
        r.rmta_c11_f, r.rmta_c12_f
    from RawMTAs r
    cross join Stores s on s.str_s_short =
        case when instr(r.c27, '|') > 0 then substr(r.c27, 1, instr(r.c27, '|') - 1) else r.c27 end
    cross join Cashiers c on c.chs_n_code =
        case when instr(r.rmta_c7_s_cashier, '|') > 0
            then substr(r.rmta_c7_s_cashier, 1, instr(r.rmta_c7_s_cashier, '|') - 1)
            else r.rmta_c7_s_cashier end
    cross join DocT t on t.doct_id_strid = s.str_id_strid and t.doct_id_chkid = r.rmta_c6_n_docid
    where r.rowid between ?1 and ?2
        and r.rmta_c4_n_type = 55 and r.rmta_c12_f > 0 and typeof(r.rmta_c12_f) in ('integer', 'real')
    order by r.rowid;
