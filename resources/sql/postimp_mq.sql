-- The raw rows have been processed (or the import was abandoned): free the temporary table.
drop table if exists RawMTAs;
