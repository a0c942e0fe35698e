-- Values of several MiB stored out of line, uncompressed (EXTERNAL) and compressed (pglz,
-- lz4): where only their start matters (substr near the start, LIKE with a literal head and
-- one final '%', ascii) lxk reads a slice of them. Every answer must be the whole value's:
-- s || '' is the same value made in memory, which is never read by slices.
CREATE EXTENSION IF NOT EXISTS lxk;
CREATE TABLE slices_plain (k int, s text, b bytea);
ALTER TABLE slices_plain ALTER COLUMN s SET STORAGE EXTERNAL, ALTER COLUMN b SET STORAGE EXTERNAL;
CREATE TABLE slices_pglz (k int, s text COMPRESSION pglz, b bytea COMPRESSION pglz);
CREATE TABLE slices_lz4 (k int, s text COMPRESSION lz4, b bytea COMPRESSION lz4);
-- Mixed widths (1 to 4 bytes) from the first byte on; one repetitive (it compresses to a
-- few KiB), one that does not compress well.
CREATE TEMP TABLE slices_rows AS
  SELECT 1 AS k, repeat('aé€𝄞', 250000) AS s
  UNION ALL
  SELECT 2, (SELECT string_agg(md5(i::text) || 'ß日' || chr(128512 + i % 50), '')
             FROM generate_series(1, 60000) i)
  UNION ALL
  SELECT 3, 'abc' || repeat('xyz', 800000);
-- Values made anew (|| ''), so that each table stores them its own way.
INSERT INTO slices_plain SELECT k, s || '', convert_to(s, 'UTF8') FROM slices_rows;
INSERT INTO slices_pglz SELECT k, s || '', b || ''::bytea FROM slices_plain;
INSERT INTO slices_lz4 SELECT k, s || '', b || ''::bytea FROM slices_plain;
CREATE TEMP VIEW slices_all AS
  SELECT 'plain' AS t, * FROM slices_plain UNION ALL
  SELECT 'pglz', * FROM slices_pglz UNION ALL
  SELECT 'lz4', * FROM slices_lz4;
-- How each value is stored.
SELECT t, k, octet_length(s) AS bytes, pg_column_size(s) < octet_length(s) AS compressed
  FROM slices_all ORDER BY t, k;
-- Ranges near the start, and far ones (which take the kernels longer in code points).
CREATE TEMP TABLE slices_ranges (p bigint, n bigint, far boolean);
INSERT INTO slices_ranges VALUES (1, 10, false), (0, 5, false), (5, 1000, false), (2, 0, false),
  (249999, 10, true), (400000, 20, true), (999990, 20, true), (1, 1100000, true),
  (3, 900000, true), (-5, 3, true), (-1100000, 10, true);
-- The differences from the whole value, in each semantics and in sets read from bytea. The
-- whole values are made once per statement (a materialized CTE holds them in memory).
CREATE TEMP TABLE slices_diff (what text, differ bigint);
-- Text only where the session's set holds every character of the values, LIKE on bytea
-- only where the patterns below are patterns of the set.
CREATE FUNCTION slices_compare(what text, texts boolean, likes boolean, far_too boolean)
RETURNS void
LANGUAGE sql AS $$
  WITH w AS MATERIALIZED (SELECT s, s || '' AS ws, b, b || ''::bytea AS wb FROM slices_all)
  INSERT INTO slices_diff SELECT what || ' substr text', count(*)
    FROM w, slices_ranges
    WHERE texts AND (far_too OR NOT far)
      AND lxk.substr(s, p, n) IS DISTINCT FROM lxk.substr(ws, p, n)
    HAVING texts;
  WITH w AS MATERIALIZED (SELECT s, s || '' AS ws, b, b || ''::bytea AS wb FROM slices_all)
  INSERT INTO slices_diff SELECT what || ' substr bytea', count(*)
    FROM w, slices_ranges
    WHERE (far_too OR NOT far) AND lxk.substr(b, p, n) IS DISTINCT FROM lxk.substr(wb, p, n);
  WITH w AS MATERIALIZED (SELECT s, s || '' AS ws, b, b || ''::bytea AS wb FROM slices_all)
  INSERT INTO slices_diff SELECT what || ' ascii', count(*) FROM w
    WHERE texts AND lxk.ascii(s) IS DISTINCT FROM lxk.ascii(ws)
       OR lxk.ascii(b) IS DISTINCT FROM lxk.ascii(wb);
  WITH w AS MATERIALIZED (SELECT s, s || '' AS ws, b, b || ''::bytea AS wb FROM slices_all)
  INSERT INTO slices_diff SELECT what || ' like text', count(*)
    FROM w, (VALUES ('aé€%'), ('aé€𝄞aé%'), ('aé%%'), ('ab%'), ('abc%'), ('abcxyz%'),
                    ('abc%z'), ('a%'), ('%'), ('aé_%'), ('_%'), ('abc'), ('é%'),
                    (substr((SELECT s FROM slices_rows WHERE k = 2), 1, 300) || '%')) v(pattern)
    WHERE texts AND lxk.like(s, pattern) IS DISTINCT FROM lxk.like(ws, pattern)
    HAVING texts;
  WITH w AS MATERIALIZED (SELECT s, s || '' AS ws, b, b || ''::bytea AS wb FROM slices_all)
  INSERT INTO slices_diff SELECT what || ' like bytea', count(*)
    FROM w, (VALUES ('ab%'::bytea), ('abcxyz%'), ('\x61c325'), ('\x61c3a925'), ('%')) v(pattern)
    WHERE likes AND lxk.like(b, pattern) IS DISTINCT FROM lxk.like(wb, pattern)
    HAVING likes;
$$;
SELECT slices_compare('char', true, true, true);
SET lxk.semantics = 'byte';
SELECT slices_compare('byte', true, true, true);
SET lxk.semantics = 'codepoint';
SELECT slices_compare('codepoint', true, true, false);
RESET lxk.semantics;
SET lxk."collation" = 'und-u-ks-level2';
SELECT slices_compare('und-u-ks-level2', true, true, true);
RESET lxk."collation";
SET lxk.charset = 'AL16UTF16';
SELECT slices_compare('AL16UTF16', false, false, true);
SET lxk.charset = 'ISO-8859-1';
SELECT slices_compare('ISO-8859-1', false, true, true);
RESET lxk.charset;
SELECT * FROM slices_diff ORDER BY what;
-- A few answers themselves, and LIKE under a collation on a slice-sized head.
SELECT t, k, lxk.substr(s, 1, 6), lxk.substr(s, 249999, 6), lxk.like(s, 'abc%'),
       lxk.like(s, 'aé€𝄞%'), lxk.like(s, 'AÉ€𝄞%', '\', 'AL32UTF8', 'und-u-ks-level2')
  FROM slices_all ORDER BY t, k;
-- A session whose set cannot hold a character after the start still refuses the value, as
-- it would a value held in memory: the text is converted whole.
INSERT INTO slices_plain VALUES (4, 'abc' || repeat('x', 3000000) || '😀', NULL);
SET lxk.charset = 'SHIFT_JIS';
SELECT lxk.substr(s, 1, 3) FROM slices_plain WHERE k = 4;
SELECT lxk.like(s, 'abc%') FROM slices_plain WHERE k = 4;
RESET lxk.charset;
SELECT lxk.substr(s, 1, 3), lxk.like(s, 'abc%') FROM slices_plain WHERE k = 4;
DROP TABLE slices_plain, slices_pglz, slices_lz4 CASCADE;
DROP FUNCTION slices_compare;
