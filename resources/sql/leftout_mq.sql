-- What the six steps left out of one file's records (its raw rows have the row identifiers ?1
-- to ?2), for the import summary, from the outcomes steps 3 and 5 gave each record: 1 a closing
-- whose sum is not a positive number; 2 a date or time that does not parse where it is used (the
-- closing's date and time, the opening's time, an item line's time); 3 a closing without its
-- opening in this import; 4 a closing that passed every test; 5 an item line without its
-- document; 6 an item line timed before the document was opened; 7 an item line that passed
-- every test. What passed but was not added is in the session already. The columns are the
-- counts of outcomes 1 to 7, then the sum of the totals of the closings of outcome 1 that are
-- numbers (what a till's total holds and the session does not).
select ifnull(sum(outcome = 1), 0), ifnull(sum(outcome = 2), 0), ifnull(sum(outcome = 3), 0),
    ifnull(sum(outcome = 4), 0), ifnull(sum(outcome = 5), 0), ifnull(sum(outcome = 6), 0),
    ifnull(sum(outcome = 7), 0), total(total)
from (
    select dr_n_outcome as outcome, case when dr_n_outcome = 1 then
            (select case when typeof(rmta_c12_f) in ('integer', 'real') then rmta_c12_f end
             from RawMTAs where rowid = dr_id_row) end as total
    from DocRowsT where dr_id_row between ?1 and ?2
    union all
    select ir_n_outcome, null from ItemRowsT where ir_id_row between ?1 and ?2
);
