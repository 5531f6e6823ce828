-- Step 4: documents, run once for each file's raw rows (row identifiers ?1 to ?2), so that each
-- file is credited with the documents it brought: the closings that step 3 let through (their
-- opening is among the raw rows of this import, their store and cashier are known), when they
-- are not there yet. The loader writes dates as YYYY-MM-DD and times as HH:MM:SS.
insert or ignore into Documents (doc_id_docid, doc_id_strid, doc_id_chkid, doc_id_chsid,
        doc_dt_incdate, doc_dt_date, doc_dt_time, doc_dt_opentime, doc_n_type, doc_n_wpid,
        doc_s_wp, doc_n_quan, doc_n_sum)
    select NULL, h.dr_id_strid, r.rmta_c6_n_docid, c.chs_id_chsid,
        f.rf_dt_inc, r.rmta_c2_s_date, r.rmta_c3_s_time, h.dr_dt_opentime,
        r.rmta_c4_n_type, r.rmta_c5_n_wpid, s.str_s_short || '_' || r.rmta_c5_n_wpid,
        r.rmta_c11_f, r.rmta_c12_f
    from DocRowsT h
    cross join RawMTAs r on r.rowid = h.dr_id_row
    cross join Stores s on s.str_id_strid = h.dr_id_strid
    cross join RawTextsT t on t.rtx_id = r.rmta_id_cashier
    cross join Cashiers c on c.chs_n_code = t.rtx_s_code
    cross join RawFilesT f on f.rf_id = r.rmta_id_file
    where h.dr_id_row between ?1 and ?2 and h.dr_n_outcome = 4
    order by h.dr_id_row;
