-- Raw rows of the export files, one per accepted record of the types the steps read (openings
-- 42, item lines 11 and 12, closings 55), on the import connection only. A row keeps only the
-- fields the steps read of its type, the others are NULL: the rows stay until the end of the
-- import, and their size is what the import needs of the temporary disk.
-- The import's temporary tables are written once and then read through in row order several
-- times: in 16 KiB pages their reading and writing takes about a third less than in 4 KiB ones,
-- and larger pages gain little more for more memory. The page size is taken when the
-- connection's temporary database is made, which the first table below does.
pragma temp.page_size = 16384;
-- The texts of the cashier (a closing's field 7), the item (field 8 with the article and the
-- barcode of fields 18 and 19) and the store (field 27), each once, with the code and the name of
-- the "code|name" field: the text before its first bar and after it, both the whole field when it
-- has no bar.
drop table if exists RawTextsT;
create temporary table RawTextsT (
    rtx_id integer primary key,
    rtx_s_text text not null,
    rtx_s_article text not null,
    rtx_s_barcode text not null,
    rtx_s_code text not null,
    rtx_s_name text not null
);
-- The loaded files with their import timestamp.
drop table if exists RawFilesT;
create temporary table RawFilesT (
    rf_id integer primary key,
    rf_dt_inc datetime not null
);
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
    rmta_id_cashier integer,
    rmta_id_item integer,
    rmta_c10_f real,
    rmta_c11_f real,
    rmta_c12_f real,
    rmta_c15_s_price TEXT,
    rmta_c16_s_sum TEXT,
    rmta_id_store integer,
    rmta_id_file integer
);
