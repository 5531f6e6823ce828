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
create table if not exists SrvLeftOut (
    slo_id_impid integer not null references SrvImport(srvimp_id_impid),
    slo_s_reason text not null,
    slo_n_count integer not null,
    primary key (slo_id_impid, slo_s_reason)
);

-- Documents by import timestamp (the Imports page); the report pages select transactions by
-- document (and documents by day through the indexes below).
create index if not exists DocumentsIncDate on Documents (doc_dt_incdate);
create index if not exists TransactionsDoc on Transactions (tas_id_docid);

-- Figures summed from the item lines by every import, so that the report pages need not read each
-- line. Their key columns carry the names of the Documents and Transactions columns they come
-- from, so a filter written for the item lines applies to them as it is; in FigReceipts and the
-- tables by hour doc_dt_time holds only the hour of the closing time (its first two characters,
-- all the hour filter compares). Sums are those of the item lines, returns (type 12) counted as
-- in the pages: sales without returns, returns as a positive amount, revenue as sales less
-- returns.

-- Per receipt: its item lines, return lines, sales, returns, revenue and quantity sold.
create table if not exists FigDocs (
    fdc_id_docid integer not null primary key references Documents(doc_id_docid),
    fdc_n_lines integer not null,
    fdc_n_retlines integer not null,
    fdc_n_sales real,
    fdc_n_ret real,
    fdc_n_rev real,
    fdc_n_qty real
);

-- Per day, store, till, cashier and hour: receipts, receipts with returns, and the sums above.
create table if not exists FigReceipts (
    doc_dt_date datetime not null,
    doc_id_strid integer not null references Stores(str_id_strid),
    doc_s_wp text,
    doc_n_wpid integer,
    doc_id_chsid integer not null references Cashiers(chs_id_chsid),
    doc_dt_time text,
    frc_n_docs integer not null,
    frc_n_retdocs integer not null,
    frc_n_lines integer not null,
    frc_n_sales real,
    frc_n_ret real,
    frc_n_rev real,
    frc_n_qty real
);

-- Per day, store and item: the receipts holding the item, those returning it, and its sums. Kept
-- in item order, so that the figures per item are read without a sort.
create table if not exists FigItems (
    doc_dt_date datetime not null,
    doc_id_strid integer not null references Stores(str_id_strid),
    tas_id_itmid integer not null references Items(itm_id_itmid),
    fit_n_docs integer not null,
    fit_n_retdocs integer not null,
    fit_n_lines integer not null,
    fit_n_sales real,
    fit_n_ret real,
    fit_n_rev real,
    fit_n_qty real,
    primary key (tas_id_itmid, doc_dt_date, doc_id_strid)
) without rowid;

-- The same figures over fewer keys, for the statements that need no more: the first two stay as
-- small however many stores the chain has. Per day and hour of all stores:
create table if not exists FigHours (
    doc_dt_date datetime not null,
    doc_dt_time text,
    fhr_n_docs integer not null,
    fhr_n_retdocs integer not null,
    fhr_n_lines integer not null,
    fhr_n_sales real,
    fhr_n_ret real,
    fhr_n_rev real,
    fhr_n_qty real
);

-- Per day and item of all stores, in item order:
create table if not exists FigItemDays (
    doc_dt_date datetime not null,
    tas_id_itmid integer not null references Items(itm_id_itmid),
    fid_n_docs integer not null,
    fid_n_retdocs integer not null,
    fid_n_lines integer not null,
    fid_n_sales real,
    fid_n_ret real,
    fid_n_rev real,
    fid_n_qty real,
    primary key (tas_id_itmid, doc_dt_date)
) without rowid;

-- Per day and store:
create table if not exists FigStoreDays (
    doc_dt_date datetime not null,
    doc_id_strid integer not null references Stores(str_id_strid),
    fsd_n_docs integer not null,
    fsd_n_retdocs integer not null,
    fsd_n_lines integer not null,
    fsd_n_sales real,
    fsd_n_ret real,
    fsd_n_rev real,
    fsd_n_qty real
);

-- Per day, store and hour, a store's rows of a day together:
create table if not exists FigStoreHours (
    doc_dt_date datetime not null,
    doc_id_strid integer not null references Stores(str_id_strid),
    doc_dt_time text not null,
    fsh_n_docs integer not null,
    fsh_n_retdocs integer not null,
    fsh_n_lines integer not null,
    fsh_n_sales real,
    fsh_n_ret real,
    fsh_n_rev real,
    fsh_n_qty real,
    primary key (doc_dt_date, doc_id_strid, doc_dt_time)
) without rowid;

-- Per day, store, till and cashier:
create table if not exists FigStaffDays (
    doc_dt_date datetime not null,
    doc_id_strid integer not null references Stores(str_id_strid),
    doc_s_wp text,
    doc_n_wpid integer,
    doc_id_chsid integer not null references Cashiers(chs_id_chsid),
    fsf_n_docs integer not null,
    fsf_n_retdocs integer not null,
    fsf_n_lines integer not null,
    fsf_n_sales real,
    fsf_n_ret real,
    fsf_n_rev real,
    fsf_n_qty real
);

-- The same figures over the whole period, for the statements that read no day: a handful of rows
-- per store, however long the session. Built whole from the tables above by every import. Per
-- store and item, in store order:
create table if not exists FigStoreItems (
    doc_id_strid integer not null references Stores(str_id_strid),
    tas_id_itmid integer not null references Items(itm_id_itmid),
    fsi_n_docs integer not null,
    fsi_n_retdocs integer not null,
    fsi_n_lines integer not null,
    fsi_n_sales real,
    fsi_n_ret real,
    fsi_n_rev real,
    fsi_n_qty real,
    primary key (doc_id_strid, tas_id_itmid)
) without rowid;

-- Per store, till and cashier:
create table if not exists FigStaff (
    doc_id_strid integer not null references Stores(str_id_strid),
    doc_s_wp text,
    doc_n_wpid integer,
    doc_id_chsid integer not null references Cashiers(chs_id_chsid),
    fst_n_docs integer not null,
    fst_n_retdocs integer not null,
    fst_n_lines integer not null,
    fst_n_sales real,
    fst_n_ret real,
    fst_n_rev real,
    fst_n_qty real
);

-- Version 1 once the figures hold every item line of the session, version 2 once those over the
-- whole period are built too, version 3 once FigStoreHours holds every day and store of them. A
-- session imported before a table existed lacks its version until its next import builds it
-- whole; the pages read the item lines (or the figures per day, or FigReceipts) until then.
create table if not exists FigStatus (
    fgs_n_version integer not null
);

-- An import rebuilds the figures of each day and store it added lines to. The receipt list reads
-- the newest receipts in index order (the identifier, last in every index, breaks the ties): of
-- a store day by day in the first, of all stores in the second. They replace the indexes by day
-- and store and by day alone, of which they begin with the columns.
create index if not exists DocumentsDayStoreTime on Documents (doc_dt_date, doc_id_strid, doc_dt_time);
create index if not exists DocumentsDayTime on Documents (doc_dt_date, doc_dt_time);
drop index if exists DocumentsDayStore;
drop index if exists DocumentsDate;
create index if not exists FigReceiptsDayStore on FigReceipts (doc_dt_date, doc_id_strid);
create index if not exists FigItemsDayStore on FigItems (doc_dt_date, doc_id_strid);
create index if not exists FigHoursDay on FigHours (doc_dt_date);
create index if not exists FigItemDaysDay on FigItemDays (doc_dt_date);
create index if not exists FigStoreDaysDayStore on FigStoreDays (doc_dt_date, doc_id_strid);
create index if not exists FigStaffDaysDayStore on FigStaffDays (doc_dt_date, doc_id_strid);
