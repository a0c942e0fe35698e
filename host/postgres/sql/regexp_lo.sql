-- REGEXP over large objects of UTF-16BE text, read in chunks: the same answers as the plain
-- forms on the same text in UCS2 (positions in UTF-16 units). err() is from the lxk test.
CREATE FUNCTION utf16be(t text) RETURNS bytea LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT coalesce(string_agg(CASE WHEN c < 65536 THEN substring(int4send(c) FROM 3)
      ELSE substring(int4send(55296 + ((c - 65536) >> 10)) FROM 3) ||
           substring(int4send(56320 + ((c - 65536) & 1023)) FROM 3) END, ''::bytea ORDER BY i),
      ''::bytea)
  FROM (SELECT i, ascii(ch) AS c FROM string_to_table(t, NULL) WITH ORDINALITY AS x(ch, i)) s $$;
CREATE TABLE docs (name text, t text, lo oid);
INSERT INTO docs (name, t) VALUES
  ('mixed', 'Ａｂｃ abc ß 日本語 abc-123 ABC x'),
  ('empty', ''),
  ('lines', E'one 1\ntwo 22\nthree 333\n'),
  ('long', repeat('abÿc ', 8000) || 'needle 42 ' || repeat('x y ', 1000));
UPDATE docs SET lo = lo_from_bytea(0, CASE name WHEN 'long'
  THEN decode(repeat(encode(utf16be('abÿc '), 'hex'), 8000), 'hex') || utf16be(substr(t, 40001))
  ELSE utf16be(t) END);
CREATE TABLE pats (pat text, flags text, pos int8, occ int8, sub int8, rep text);
INSERT INTO pats VALUES
  ('abc', '', 1, 1, 0, 'XY'), ('ABC', 'i', 3, 2, 0, ''), ('[a-z]+-(\d+)', '', 1, 1, 1, '<\1>'),
  ('[日本]', '', 1, 2, 0, '.'), ('^t\w+', 'm', 1, 1, 0, 'T'), ('(\d)(\d)?', '', 2, 2, 2, '\2\1'),
  ('x*', '', 1, 1, 0, '-'), ('needle (\d+)', '', 100, 1, 1, 'pin'), ('.', 'n', 1, 40, 0, '');
SET lxk.charset = 'UCS2';
SELECT d.name, p.pat,
       lxk.regexp_like_lo(lo, pat, flags) = lxk.regexp_like(t, pat, flags) AS "like",
       lxk.regexp_count_lo(lo, pat, pos, flags) = lxk.regexp_count(t, pat, pos, flags) AS "count",
       lxk.regexp_instr_lo(lo, pat, pos, occ, 1, flags, sub)
         = lxk.regexp_instr(t, pat, pos, occ, 1, flags, sub) AS instr,
       lxk.regexp_substr_lo(lo, pat, pos, occ, flags, sub)
         IS NOT DISTINCT FROM lxk.regexp_substr(t, pat, pos, occ, flags, sub) AS "substr",
       lxk.regexp_replace_lo(lo, pat, rep, pos, occ, flags)
         = utf16be(lxk.regexp_replace(t, pat, rep, pos, occ, flags)) AS "replace",
       lxk.regexp_replace_lo(lo, pat) = utf16be(lxk.regexp_replace(t, pat)) AS replace_all
  FROM docs d, pats p ORDER BY 1, 2;
RESET lxk.charset;
-- Some answers as they stand: positions count UTF-16 units (a character beyond the BMP
-- takes two, and '.' matches each of them).
SELECT lo_unlink(lo) FROM docs WHERE name = 'mixed';
UPDATE docs SET t = 'Ａｂｃ abc 😀 日本語 abc-123 ABC x' WHERE name = 'mixed';
UPDATE docs SET lo = lo_from_bytea(0, utf16be(t)) WHERE name = 'mixed';
SELECT lxk.regexp_instr_lo(lo, '日'), lxk.regexp_instr_lo(lo, '日', 1, 1, 1),
       lxk.regexp_count_lo(lo, 'abc', 1, 'i'), lxk.regexp_substr_lo(lo, '[a-z]+-(\d+)', 1, 1, '', 1),
       lxk.regexp_substr_lo(lo, 'zzz') IS NULL AS no_match, lxk.regexp_substr_lo(lo, 'q*') AS empty,
       lxk.regexp_replace_lo(lo, '[^a-z]+', NULL) AS letters_only, lxk.regexp_count_lo(lo, '.')
  FROM docs WHERE name = 'mixed';
-- One call site follows lxk.collation from call to call (its handle and pattern are kept).
CREATE FUNCTION like_under(c text, l oid) RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN PERFORM set_config('lxk.collation', c, true); RETURN lxk.regexp_like_lo(l, 'ONE'); END $$;
SELECT c, like_under(c, lo) FROM docs, (VALUES (1, ''), (2, 'und-u-ks-level1'), (3, ''),
  (4, 'de-u-ks-level2')) v(i, c) WHERE name = 'lines' ORDER BY i;
DROP FUNCTION like_under(text, oid);
-- A document of a few MiB: the match at its end is found, every match counted and replaced.
SELECT lo_from_bytea(0, decode(repeat(encode(utf16be('Ｌｏｒｅｍ ipsum 😀 dolor '), 'hex'), 80000), 'hex')
       || utf16be('END 7')) AS big \gset
SELECT length(lo_get(:big)) AS bytes;
SELECT lxk.regexp_like_lo(:big, 'END \d$'), lxk.regexp_count_lo(:big, 'ipsum'),
       lxk.regexp_instr_lo(:big, 'END'), lxk.regexp_substr_lo(:big, 'END (\d)', 1, 1, '', 1),
       lxk.regexp_count_lo(:big, 'dolor', 1000000),
       length(lxk.regexp_replace_lo(:big, 'ipsum', 'ip')),
       lxk.regexp_instr_lo(:big, 'ipsum', 1, 80000, 1);
-- NULL in is NULL out; a NULL replacement removes the matches.
SELECT lxk.regexp_like_lo(NULL, 'a') IS NULL AS a, lxk.regexp_count_lo(lo, NULL) IS NULL AS b,
       lxk.regexp_instr_lo(lo, 'a', NULL) IS NULL AS c,
       lxk.regexp_substr_lo(lo, 'a', 1, 1, NULL) IS NULL AS d,
       lxk.regexp_replace_lo(lo, 'a', 'b', NULL) IS NULL AS e,
       lxk.regexp_replace_lo(lo, 'b', NULL) = utf16be(replace(t, 'b', '')) AS f
  FROM docs WHERE name = 'mixed';
-- Errors: a missing large object, a reader without SELECT on it, bad arguments, a bad
-- pattern, a document that is not UTF-16 (an odd length), a cancel by statement_timeout.
SELECT lo_from_bytea(0, '\x00610062ff'::bytea) AS odd \gset
SELECT lo_from_bytea(0, decode(repeat('0061', 40), 'hex')) AS as \gset
SELECT err(q) FROM (VALUES
  ('SELECT lxk.regexp_like_lo(4000000000, ''a'')'),
  ('SELECT lxk.regexp_count_lo(' || :'big' || ', ''a'', 0)'),
  ('SELECT lxk.regexp_instr_lo(' || :'big' || ', ''a'', 1, 1, 0, '''', 10)'),
  ('SELECT lxk.regexp_substr_lo(' || :'big' || ', ''a'', 1, 1, ''q'')'),
  ('SELECT lxk.regexp_like_lo(' || :'big' || ', ''a'', ''é'')'),
  ('SELECT lxk.regexp_like(''a'', ''a'', ''é'')'),
  ('SELECT lxk.regexp_replace_lo(' || :'big' || ', ''a'', ''b'', 1, -1)'),
  ('SELECT lxk.regexp_like_lo(' || :'big' || ', ''(a'')'),
  ('SELECT lxk.regexp_like_lo(' || :'big' || ', ''😀'')'),
  ('SELECT lxk.regexp_count_lo(' || :'odd' || ', ''b'')')) v(q);
CREATE ROLE lxk_lo_reader;
GRANT USAGE ON SCHEMA lxk TO lxk_lo_reader;
SET ROLE lxk_lo_reader;
SELECT split_part(err('SELECT lxk.regexp_like_lo(' || :'big' || ', ''a'')'), ' for ', 1) AS denied;
RESET ROLE;
GRANT SELECT ON LARGE OBJECT :big TO lxk_lo_reader;
SET ROLE lxk_lo_reader;
SELECT lxk.regexp_like_lo(:big, 'END') AS granted;
RESET ROLE;
SET lxk.regexp_time_limit = 1000000;
SET statement_timeout = '300ms';
SELECT lxk.regexp_like_lo(:as, '(a+)+b') AS cancelled;
RESET statement_timeout;
RESET lxk.regexp_time_limit;
SELECT lxk.regexp_like_lo(:big, 'still here');
-- Read by the leader when the rest of the query runs in parallel workers.
SET max_parallel_workers_per_gather = 2;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
CREATE TABLE many AS SELECT g, (SELECT lo FROM docs WHERE name = 'lines') AS lo
  FROM generate_series(1, 20000) g;
ANALYZE many;
EXPLAIN (COSTS OFF) SELECT sum(lxk.regexp_count_lo(lo, '\d')) FROM many WHERE g % 1000 = 0;
SELECT count(*), sum(lxk.regexp_count_lo(lo, '\d')) FROM many WHERE g % 1000 = 0;
RESET ALL;
SELECT count(lo_unlink(lo)) FROM docs;
SELECT lo_unlink(:big), lo_unlink(:odd), lo_unlink(:as);
DROP TABLE docs, pats, many;
DROP FUNCTION utf16be(text);
REVOKE USAGE ON SCHEMA lxk FROM lxk_lo_reader;
DROP ROLE lxk_lo_reader;
