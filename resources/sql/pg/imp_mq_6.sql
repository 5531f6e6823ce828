-- Step 6 on the server: one transaction per item line that step 5 let through, unless its store
-- has its transaction number already (so a file imported twice adds nothing the second time); of
-- two lines with the same store and number the first row's. New transactions are numbered on from
-- the last in the order of their rows; NewLinesT keeps the file of each, to credit it.
create temporary table NewLinesT on commit drop as
    select (select coalesce(max(tas_id_tasid), 0) from Transactions) + row_number() over (order by n.ir_id_row)
            as nl_id_tasid, n.*
    from (
        select distinct on (l.ir_id_strid, r.rmta_c1_n_taid) l.ir_id_row, l.ir_id_file, l.ir_id_docid,
            l.ir_id_strid, i.itm_id_itmid, r.rmta_c1_n_taid, r.rmta_dt_inc, r.rmta_c3_s_time,
            substr(r.rmta_c3_s_time, 1, 2)::bigint as hour, r.rmta_c4_n_type, r.rmta_c11_f, r.c15, r.c16,
            r.rmta_c10_f, r.rmta_c12_f
        from ItemRowsT l
        join RawMTAs r on r.rmta_id_row = l.ir_id_row
        join Items i on i.itm_s_mqcode = l.ir_s_code
        where l.ir_n_outcome = 7 and r.rmta_c1_n_taid is not null
        order by l.ir_id_strid, r.rmta_c1_n_taid, l.ir_id_row
    ) n
    where not exists (select 1 from Transactions t
                      where t.tas_id_strid = n.ir_id_strid and t.tas_id_expid = n.rmta_c1_n_taid);
insert into Transactions (tas_id_tasid, tas_id_docid, tas_id_strid, tas_id_itmid, tas_id_expid,
        tas_dt_incdate, tas_dt_time, tas_n_hour, tas_n_type, tas_n_quan, tas_n_price, tas_n_sum,
        tas_n_price_real, tas_n_sum_real)
    select nl_id_tasid, ir_id_docid, ir_id_strid, itm_id_itmid, rmta_c1_n_taid, rmta_dt_inc,
        rmta_c3_s_time, hour, rmta_c4_n_type, rmta_c11_f, c15, c16, rmta_c10_f, rmta_c12_f
    from NewLinesT
    order by nl_id_tasid;
select ir_id_file as file, count(*) as count from NewLinesT group by ir_id_file;
