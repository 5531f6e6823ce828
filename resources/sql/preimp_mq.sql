-- Raw rows of the export files, one per accepted line, on the import connection only.
-- The import's temporary tables are written once and then read through in row order several
-- times: in 16 KiB pages their reading and writing takes about a third less than in 4 KiB ones,
-- and larger pages gain little more for more memory. The page size is taken when the
-- connection's temporary database is made, which the first table below does.
pragma temp.page_size = 16384;
-- The declared types give the columns their affinity: numeric text bound into the integer and
-- real columns is stored as a number, so later comparisons with integer columns match.
drop table if exists RawMTAs;
create temporary table RawMTAs (
    rmta_c1_n_taid integer,
    rmta_c2_s_date TEXT,
    rmta_c3_s_time TEXT,
    rmta_c4_n_type integer,
    rmta_c5_n_wpid integer,
    rmta_c6_n_docid integer,
    rmta_c7_s_cashier TEXT,
    c8 TEXT,
    c9 TEXT,
    rmta_c10_f real,
    rmta_c11_f real,
    rmta_c12_f real,
    c13 TEXT, c14 TEXT, c15 TEXT, c16 TEXT, c17 TEXT, c18 TEXT,
    c19 TEXT, c20 TEXT, c21 TEXT, c22 TEXT, c23 TEXT, c24 TEXT,
    c25 TEXT, c26 TEXT, c27 TEXT, c28 TEXT, c29 TEXT, c30 TEXT,
    rmta_dt_inc datetime
);
