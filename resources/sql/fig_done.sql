-- After the figures are marked complete again: the import's notes of what to build go.
drop table if exists FigTouchedT;
drop table if exists FigMarkT;
