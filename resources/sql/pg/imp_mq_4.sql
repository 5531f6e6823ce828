-- Step 4 on the server: documents from the closings step 3 let through whose store and cashier
-- are known and whose store and number the session does not have yet; of two closings with the
-- same store and number the first row's. NewDocsT keeps the file of each, so that each file is
-- credited with the documents it brought. New documents are numbered on from the last, in the
-- order of their rows.
create temporary table NewDocsT on commit drop as
    select (select coalesce(max(doc_id_docid), 0) from Documents) + row_number() over (order by n.dr_id_row)
            as nd_id_docid, n.*
    from (
        select distinct on (h.dr_id_strid, r.rmta_c6_n_docid) h.dr_id_row, h.dr_id_file, h.dr_id_strid,
            r.rmta_c6_n_docid, c.chs_id_chsid, r.rmta_dt_inc, r.rmta_c2_s_date, r.rmta_c3_s_time,
            h.dr_dt_opentime, r.rmta_c4_n_type, r.rmta_c5_n_wpid,
            s.str_s_short || '_' || coalesce(r.rmta_c5_n_wpid::text, '') as wp,
            coalesce(r.rmta_c11_f, 0) as quan, r.rmta_c12_f
        from DocRowsT h
        join RawMTAs r on r.rmta_id_row = h.dr_id_row
        join Stores s on s.str_id_strid = h.dr_id_strid
        join Cashiers c on c.chs_n_code = h.dr_n_cashier
        where h.dr_n_outcome = 4
        order by h.dr_id_strid, r.rmta_c6_n_docid, h.dr_id_row
    ) n
    where not exists (select 1 from Documents d
                      where d.doc_id_strid = n.dr_id_strid and d.doc_id_chkid = n.rmta_c6_n_docid);
insert into Documents (doc_id_docid, doc_id_strid, doc_id_chkid, doc_id_chsid, doc_dt_incdate,
        doc_dt_date, doc_dt_time, doc_dt_opentime, doc_n_type, doc_n_wpid, doc_s_wp, doc_n_quan,
        doc_n_sum)
    select nd_id_docid, dr_id_strid, rmta_c6_n_docid, chs_id_chsid, rmta_dt_inc, rmta_c2_s_date,
        rmta_c3_s_time, dr_dt_opentime, rmta_c4_n_type, rmta_c5_n_wpid, wp, quan, rmta_c12_f
    from NewDocsT
    order by nd_id_docid;
select dr_id_file as file, count(*) as count from NewDocsT group by dr_id_file;
