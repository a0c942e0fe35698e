-- A LATIN1 database: text arguments are converted from the database's encoding and results
-- back to it; what the database cannot hold is refused with PostgreSQL's own 22P05.
CREATE DATABASE lxk_latin1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
\c lxk_latin1
SET client_encoding = 'UTF8';
CREATE EXTENSION lxk;
SELECT lxk.upper('àbc'), lxk.substr('àéî', 2, 1), lxk.instr('àéî', 'î'), lxk.like('àéî', '_é%'),
       lxk.lpad('é', 3, 'ü'), lxk.concat('à', 'ß'), lxk.ascii('é');
SET lxk.charset = 'ISO-8859-1';
SELECT lxk.upper('àbc'), lxk.ascii('é'), lxk.upper('ÿ'::bytea);
SET lxk.charset = 'SHIFT_JIS';
\set VERBOSITY sqlstate
SELECT lxk.upper('àbc');
RESET lxk.charset;
SELECT lxk.chr(14844588);
\set VERBOSITY default
\c lxk_regress
DROP DATABASE lxk_latin1;
