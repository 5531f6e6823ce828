-- Step 5: items of the item lines (types 11 and 12) that belong to a known document (of this
-- or an earlier import) and are not timed before that document was opened. The raw item field
-- is "code|name"; a code that exists already is kept as it is.
insert or ignore into Items (itm_id_itmid, itm_s_mqcode, itm_dt_incdate, itm_s_name,
        itm_s_article, itm_s_barcode)
    select distinct NULL,
        case when instr(r.c8, '|') > 0 then substr(r.c8, 1, instr(r.c8, '|') - 1) else r.c8 end,
        r.rmta_dt_inc,
        case when instr(r.c8, '|') > 0 then substr(r.c8, instr(r.c8, '|') + 1) else r.c8 end,
        r.c18, r.c19
    from RawMTAs r
    cross join Stores s on s.str_s_short =
        case when instr(r.c27, '|') > 0 then substr(r.c27, 1, instr(r.c27, '|') - 1) else r.c27 end
    cross join Documents d on d.doc_id_strid = s.str_id_strid and d.doc_id_chkid = r.rmta_c6_n_docid
    where r.rmta_c4_n_type in (11, 12) and time(r.rmta_c3_s_time) >= d.doc_dt_opentime
    order by r.rowid;
