-- The figures hold every item line again.
delete from FigStatus;
insert into FigStatus (fgs_n_version) values (1);
drop table if exists FigTouchedT;
drop table if exists FigMarkT;
