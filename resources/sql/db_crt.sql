-- Analytic schema of a session database (cache.dat).
-- Run whole every time the import opens a session, so every statement must be repeatable.
-- Column names: table prefix, type tag (id, dt, n, s) and name; the database wrapper returns
-- every selected column whose name holds "_n_" as a double, so the tags matter.
-- Dates are stored as yyyy-MM-dd, times as HH:mm:ss, import timestamps as yyyy-MM-ddTHH:mm:ss.

create table if not exists Calendar (
    cld_id_datid integer not null primary key,
    cld_dt_date date not null unique,
    cld_n_year integer not null,
    cld_s_month text not null,
    cld_n_day integer not null,
    cld_s_weekday text not null
);

create table if not exists Stores (
    str_id_strid integer not null primary key,
    str_dt_incdate datetime not null,
    str_s_name text not null,
    str_s_short text not null unique
);

create table if not exists Cashiers (
    chs_id_chsid integer not null primary key,
    chs_dt_incdate datetime not null,
    chs_n_code integer not null unique,
    chs_s_name text
);

create table if not exists Documents (
    doc_id_docid integer not null primary key,
    doc_id_strid integer not null references Stores(str_id_strid),
    doc_id_chkid integer not null,
    doc_id_chsid integer not null references Cashiers(chs_id_chsid),
    doc_dt_incdate datetime not null,
    doc_dt_date datetime not null,
    doc_dt_time datetime not null,
    doc_dt_opentime datetime not null,
    doc_n_type integer not null,
    doc_n_wpid integer,
    doc_s_wp text,
    doc_n_quan real not null,
    doc_n_sum real not null,
    unique (doc_id_strid, doc_id_chkid)
);

create table if not exists Items (
    itm_id_itmid integer not null primary key,
    itm_s_mqcode text not null unique,
    itm_dt_incdate datetime not null,
    itm_s_name text not null,
    itm_s_article text,
    itm_s_barcode text
);

create table if not exists Transactions (
    tas_id_tasid integer not null primary key,
    tas_id_docid integer not null references Documents(doc_id_docid),
    tas_id_strid integer not null references Stores(str_id_strid),
    tas_id_itmid integer not null references Items(itm_id_itmid),
    tas_id_expid integer not null,
    tas_dt_incdate datetime not null,
    tas_dt_time datetime not null,
    tas_n_hour integer,
    tas_n_type integer not null,
    tas_n_quan real,
    tas_n_price real,
    tas_n_sum real,
    tas_n_price_real real,
    tas_n_sum_real real,
    unique (tas_id_strid, tas_id_expid)
);

create table if not exists SrvImport (
    srvimp_id_impid integer not null primary key,
    srvimp_dt_start datetime not null,
    srvimp_dt_stop datetime not null,
    srvimp_s_filename text not null,
    srvimp_s_user text,
    srvimp_n_over_docs integer,
    srvimp_n_succ_docs integer,
    unique (srvimp_dt_start, srvimp_s_filename)
);

-- Records of an imported file that the import left out, one row per file and reason that
-- occurred (reasons: type, fields, figure, sum, datetime, opening, document, early, already).
-- The sum is that of the closings' totals for the reason "sum" (NULL for the other reasons, and
-- for the imports of a program that did not record it: the import adds the column to them).
create table if not exists SrvLeftOut (
    slo_id_impid integer not null references SrvImport(srvimp_id_impid),
    slo_s_reason text not null,
    slo_n_count integer not null,
    slo_n_sum real,
    primary key (slo_id_impid, slo_s_reason)
);

-- Documents by import timestamp (the Imports page); the report pages select transactions by
-- document (and documents by day through the indexes below).
create index if not exists DocumentsIncDate on Documents (doc_dt_incdate);
create index if not exists TransactionsDoc on Transactions (tas_id_docid);

-- The receipt list reads the newest receipts in index order (the identifier, last in every index,
-- breaks the ties): of a store day by day in the first, of all stores in the second. They replace
-- the indexes by day and store and by day alone, of which they begin with the columns. The tables
-- of figures the import sums from the item lines, with their indexes, are created after this
-- script by the program itself (CFigureTables).
create index if not exists DocumentsDayStoreTime on Documents (doc_dt_date, doc_id_strid, doc_dt_time);
create index if not exists DocumentsDayTime on Documents (doc_dt_date, doc_dt_time);
drop index if exists DocumentsDayStore;
drop index if exists DocumentsDate;
