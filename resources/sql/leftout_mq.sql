-- What the six steps left out of one file's records (its raw rows have the row identifiers ?1
-- to ?2), for the import summary. Each record gets one outcome: 1 a closing whose sum is not a
-- positive number; 2 a date or time that does not parse where it is used (the closing's date
-- and time, the opening's time, an item line's time); 3 a closing without its opening in this
-- import; 4 a closing that passed every test; 5 an item line without its document; 6 an item
-- line timed before the document was opened; 7 an item line that passed every test. What passed
-- but was not added is in the session already. The columns are the counts of outcomes 1 to 7.
-- The loader writes dates and times in the steps' form or empty, so an empty text here is what
-- date() and time() refuse in the steps.
select ifnull(sum(outcome = 1), 0), ifnull(sum(outcome = 2), 0), ifnull(sum(outcome = 3), 0),
    ifnull(sum(outcome = 4), 0), ifnull(sum(outcome = 5), 0), ifnull(sum(outcome = 6), 0),
    ifnull(sum(outcome = 7), 0)
from (
    select case
        when r.rmta_c4_n_type = 55 then case
            when not (r.rmta_c12_f > 0 and typeof(r.rmta_c12_f) in ('integer', 'real')) then 1
            when r.rmta_c2_s_date = '' or r.rmta_c3_s_time = '' then 2
            when t.doct_id_strid is null then 3
            else 4 end
        when r.rmta_c4_n_type = 42 then case when r.rmta_c3_s_time = '' then 2 end
        else case
            when d.doc_id_docid is null then 5
            when r.rmta_c3_s_time = '' then 2
            when r.rmta_c3_s_time >= d.doc_dt_opentime then 7
            else 6 end
        end as outcome
    from RawMTAs r
    left join Stores s on r.rmta_c4_n_type <> 42 and s.str_s_short =
        case when instr(r.c27, '|') > 0 then substr(r.c27, 1, instr(r.c27, '|') - 1) else r.c27 end
    left join DocT t on r.rmta_c4_n_type = 55
        and t.doct_id_strid = s.str_id_strid and t.doct_id_chkid = r.rmta_c6_n_docid
    left join Documents d on r.rmta_c4_n_type in (11, 12)
        and d.doc_id_strid = s.str_id_strid and d.doc_id_chkid = r.rmta_c6_n_docid
    where r.rowid between ?1 and ?2 and r.rmta_c4_n_type in (11, 12, 42, 55)
    -- The limit keeps the outcome a column of its own: merged into the sums above, it would be
    -- worked out once for every sum.
    limit -1
);
