-- Step 5 on the server: every item line (types 11 and 12) gets its document, of this or an
-- earlier import, and its outcome (as in the session's own step 5: 7 taken by step 6, 6 timed
-- before the document was opened, 2 a time that did not parse, 5 no document). Then the items of
-- the lines of outcome 7: a code's first line names it, a code that exists already is kept as it
-- is, and new items are numbered on from the last in the order of their first lines.
create temporary table ItemRowsT (
    ir_id_row bigint primary key,
    ir_id_file integer not null,
    ir_id_docid bigint,
    ir_id_strid bigint,
    ir_n_outcome integer not null,
    ir_s_code text collate "C"
) on commit drop;
insert into ItemRowsT (ir_id_row, ir_id_file, ir_id_docid, ir_id_strid, ir_n_outcome, ir_s_code)
    select r.rmta_id_row, r.rmta_id_file, d.doc_id_docid, d.doc_id_strid, case
        when d.doc_id_docid is null then 5
        when r.rmta_c3_s_time = '' then 2
        when r.rmta_c3_s_time >= d.doc_dt_opentime then 7
        else 6 end,
        split_part(r.c8, '|', 1)
    from RawMTAs r
    left join Stores s on s.str_s_short = split_part(r.c27, '|', 1)
    left join Documents d on d.doc_id_strid = s.str_id_strid and d.doc_id_chkid = r.rmta_c6_n_docid
    where r.rmta_c4_n_type in (11, 12);
analyze ItemRowsT;
insert into Items (itm_id_itmid, itm_s_mqcode, itm_dt_incdate, itm_s_name, itm_s_article, itm_s_barcode)
    select (select coalesce(max(itm_id_itmid), 0) from Items) + row_number() over (order by f.first_row),
        f.code, r.rmta_dt_inc,
        case when strpos(r.c8, '|') > 0 then substr(r.c8, strpos(r.c8, '|') + 1) else r.c8 end,
        r.c18, r.c19
    from (
        select distinct on (ir_s_code) ir_s_code as code, ir_id_row as first_row
        from ItemRowsT
        where ir_n_outcome = 7
        order by ir_s_code, ir_id_row
    ) f
    join RawMTAs r on r.rmta_id_row = f.first_row
    where not exists (select 1 from Items i where i.itm_s_mqcode = f.code)
    order by f.first_row;
