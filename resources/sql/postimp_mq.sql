-- The raw rows have been processed (or the import was abandoned): the import's temporary tables
-- go with their storage. Changing temp_store discards the connection's temporary database at
-- once, where dropping the raw table would read every one of its pages to free them.
pragma temp_store = file;
pragma temp_store = default;
