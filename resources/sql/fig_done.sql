-- The figures hold every item line again, those over the whole period and FigStoreHours too.
delete from FigStatus;
insert into FigStatus (fgs_n_version) values (1);
insert into FigStatus (fgs_n_version) values (2);
insert into FigStatus (fgs_n_version) values (3);
drop table if exists FigTouchedT;
drop table if exists FigMarkT;
