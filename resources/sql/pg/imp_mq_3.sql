-- Step 3 on the server: the opening time of every document of this import (the latest opening
-- record, type 42, of the same store and document number), the outcome of every closing (as in
-- the session's own step 3: 1 a sum that is no positive number, 2 a date or time that did not
-- parse, 3 no opening among the raw rows of this import, 4 taken by step 4; 2 also for an
-- opening whose time did not parse) with the code of its cashier, and the cashiers of the
-- closings with a positive sum. A cashier's code is the number before the bar of the raw cashier
-- field; a code's first row names it. The temporary tables are analyzed for the planner, since
-- the server's own statistics never look at them.
create temporary table DocT (
    doct_id_strid bigint not null,
    doct_id_chkid bigint not null,
    doct_dt_opentime text collate "C" not null,
    primary key (doct_id_strid, doct_id_chkid)
) on commit drop;
insert into DocT (doct_id_strid, doct_id_chkid, doct_dt_opentime)
    select s.str_id_strid, r.rmta_c6_n_docid, max(r.rmta_c3_s_time)
    from RawMTAs r
    join Stores s on s.str_s_short = split_part(r.c27, '|', 1)
    where r.rmta_c4_n_type = 42 and r.rmta_c6_n_docid is not null
    group by s.str_id_strid, r.rmta_c6_n_docid
    having max(r.rmta_c3_s_time) <> '';
analyze DocT;
create temporary table DocRowsT (
    dr_id_row bigint primary key,
    dr_id_file integer not null,
    dr_id_strid bigint,
    dr_dt_opentime text collate "C",
    dr_n_cashier bigint,
    dr_n_outcome integer not null
) on commit drop;
insert into DocRowsT (dr_id_row, dr_id_file, dr_id_strid, dr_dt_opentime, dr_n_cashier, dr_n_outcome)
    select r.rmta_id_row, r.rmta_id_file, s.str_id_strid, t.doct_dt_opentime,
        case when r.rmta_c4_n_type = 55 and split_part(r.rmta_c7_s_cashier, '|', 1) ~ '^ *[-+]?[0-9]{1,18} *$'
            then split_part(r.rmta_c7_s_cashier, '|', 1)::bigint end,
        case
            when r.rmta_c4_n_type = 42 then 2
            when not coalesce(r.rmta_c12_f > 0, false) then 1
            when r.rmta_c2_s_date = '' or r.rmta_c3_s_time = '' then 2
            when t.doct_id_strid is null then 3
            else 4 end
    from RawMTAs r
    left join Stores s on r.rmta_c4_n_type = 55 and s.str_s_short = split_part(r.c27, '|', 1)
    left join DocT t on t.doct_id_strid = s.str_id_strid and t.doct_id_chkid = r.rmta_c6_n_docid
    where r.rmta_c4_n_type = 55 or (r.rmta_c4_n_type = 42 and r.rmta_c3_s_time = '');
analyze DocRowsT;
insert into Cashiers (chs_id_chsid, chs_dt_incdate, chs_n_code, chs_s_name)
    select (select coalesce(max(chs_id_chsid), 0) from Cashiers) + row_number() over (order by f.first_row),
        r.rmta_dt_inc, f.code,
        case when strpos(r.rmta_c7_s_cashier, '|') > 0
            then substr(r.rmta_c7_s_cashier, strpos(r.rmta_c7_s_cashier, '|') + 1)
            else r.rmta_c7_s_cashier end
    from (
        select distinct on (dr_n_cashier) dr_n_cashier as code, dr_id_row as first_row
        from DocRowsT
        where dr_n_cashier is not null and dr_n_outcome <> 1
        order by dr_n_cashier, dr_id_row
    ) f
    join RawMTAs r on r.rmta_id_row = f.first_row
    where not exists (select 1 from Cashiers c where c.chs_n_code = f.code)
    order by f.first_row;
