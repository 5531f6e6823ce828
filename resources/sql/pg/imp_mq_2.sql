-- Step 2 on the server: stores of the closed documents, from the raw store field "code|name"
-- (the whole field for both when it has no bar). A code's first row names it; a code that exists
-- already keeps its name. New stores are numbered on from the last, in the order of their first
-- rows.
insert into Stores (str_id_strid, str_dt_incdate, str_s_name, str_s_short)
    select (select coalesce(max(str_id_strid), 0) from Stores) + row_number() over (order by f.first_row),
        f.inc, f.name, f.code
    from (
        select distinct on (split_part(c27, '|', 1)) split_part(c27, '|', 1) as code,
            rmta_id_row as first_row, rmta_dt_inc as inc,
            case when strpos(c27, '|') > 0 then substr(c27, strpos(c27, '|') + 1) else c27 end as name
        from RawMTAs
        where rmta_c4_n_type = 55 and rmta_c12_f > 0
        order by split_part(c27, '|', 1), rmta_id_row
    ) f
    where not exists (select 1 from Stores s where s.str_s_short = f.code)
    order by f.first_row;
