-- Step 5: every item line (types 11 and 12) gets its document, of this or an earlier import,
-- and its outcome: 7 when it is not timed before that document was opened, 6 when it is, 2 when
-- its time did not parse, 5 when it has no document. Step 6 adds the lines of outcome 7, and the
-- left-out count reads the others. The loader writes times as HH:MM:SS or empty, so the text
-- compares as the time. Each line keeps its item's text, "code|name" with the article and the
-- barcode.
drop table if exists ItemRowsT;
create temporary table ItemRowsT (
    ir_id_row integer primary key,
    ir_id_docid integer,
    ir_id_strid integer,
    ir_n_outcome integer not null,
    ir_id_item integer
);
insert into ItemRowsT (ir_id_row, ir_id_docid, ir_id_strid, ir_n_outcome, ir_id_item)
    select r.rowid, d.doc_id_docid, d.doc_id_strid, case
        when d.doc_id_docid is null then 5
        when r.rmta_c3_s_time = '' then 2
        when r.rmta_c3_s_time >= d.doc_dt_opentime then 7
        else 6 end,
        r.rmta_id_item
    from RawMTAs r
    left join RawTextsT c on c.rtx_id = r.rmta_id_store
    left join Stores s on s.str_s_short = c.rtx_s_code
    left join Documents d on d.doc_id_strid = s.str_id_strid and d.doc_id_chkid = r.rmta_c6_n_docid
    where r.rmta_c4_n_type in (11, 12)
    order by r.rowid;
-- Then the items of the lines of outcome 7: each code's first line names it, and a code that
-- exists already is kept as it is. Only those first lines are read again from the raw rows.
drop table if exists FirstItemsT;
create temporary table FirstItemsT (
    fi_s_code text primary key,
    fi_id_row integer not null
) without rowid;
insert or ignore into FirstItemsT (fi_s_code, fi_id_row)
    select t.rtx_s_code, l.ir_id_row
    from ItemRowsT l
    cross join RawTextsT t on t.rtx_id = l.ir_id_item
    where l.ir_n_outcome = 7
    order by l.ir_id_row;
insert or ignore into Items (itm_id_itmid, itm_s_mqcode, itm_dt_incdate, itm_s_name,
        itm_s_article, itm_s_barcode)
    select NULL, f.fi_s_code, g.rf_dt_inc, t.rtx_s_name, t.rtx_s_article, t.rtx_s_barcode
    from FirstItemsT f
    cross join RawMTAs r on r.rowid = f.fi_id_row
    cross join RawTextsT t on t.rtx_id = r.rmta_id_item
    cross join RawFilesT g on g.rf_id = r.rmta_id_file
    order by f.fi_id_row;
