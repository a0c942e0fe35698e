-- A SQL_ASCII database holds text PostgreSQL never checked: lxk checks it as UTF-8 (22021)
-- before the kernels see it, where a database with a real encoding is trusted.
CREATE DATABASE lxk_sqlascii ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
\c lxk_sqlascii
SET client_encoding = 'SQL_ASCII';
CREATE EXTENSION lxk;
CREATE TABLE t (s text);
INSERT INTO t VALUES ('abc'), (E'ab\xc3\xa9'), (E'ab\xff'), (E'\xe6\x97');
\set VERBOSITY sqlstate
SELECT lxk.upper(s) FROM t WHERE s = 'abc' OR s = E'ab\xc3\xa9';
SELECT lxk.upper(s) FROM t WHERE s = E'ab\xff';
SELECT lxk.substr(s, 1, 1) FROM t WHERE s = E'\xe6\x97';
SELECT lxk.like(s, 'ab%') FROM t WHERE s = E'ab\xff';
\set VERBOSITY default
\c lxk_regress
DROP DATABASE lxk_sqlascii;
