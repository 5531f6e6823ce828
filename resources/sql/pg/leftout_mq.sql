-- What the six steps left out of each file's records on the server, from the outcomes steps 3
-- and 5 gave them (as in the session's own count): the counts of outcomes 1 to 7 per file, then
-- the sum of the totals of the closings of outcome 1 whose total is a number.
select u.file,
    count(*) filter (where u.outcome = 1) as o1, count(*) filter (where u.outcome = 2) as o2,
    count(*) filter (where u.outcome = 3) as o3, count(*) filter (where u.outcome = 4) as o4,
    count(*) filter (where u.outcome = 5) as o5, count(*) filter (where u.outcome = 6) as o6,
    count(*) filter (where u.outcome = 7) as o7, coalesce(sum(r.rmta_c12_f), 0) as lo_n_sum
from (
    select dr_id_file as file, dr_id_row as row, dr_n_outcome as outcome from DocRowsT
    union all
    select ir_id_file, ir_id_row, ir_n_outcome from ItemRowsT
) u
left join RawMTAs r on u.outcome = 1 and r.rmta_id_row = u.row
group by u.file;
