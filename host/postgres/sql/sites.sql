-- Each call site keeps the session it found from row to row: it must follow set and
-- collation arguments that change between rows, a GUC changed in the middle of a statement,
-- and more sessions than the backend keeps open.
CREATE EXTENSION IF NOT EXISTS lxk;
CREATE TEMP TABLE sites (i int, s text, coll text);
INSERT INTO sites VALUES (1, 'straße ıi', 'de'), (2, 'straße ıi', ''), (3, 'straße ıi', 'tr'),
  (4, 'straße ıi', 'de'), (5, 'straße ıi', ''), (6, 'straße ıi', 'tr');
SELECT i, coll, lxk.upper(s, 'AL32UTF8', coll), lxk.upper(s, 'AL32UTF8', 'tr') FROM sites
  ORDER BY i;
-- Each row sets the GUC before lxk runs on it (set_config's result, cut to nothing, is a part
-- of the argument).
SELECT i, coll, lxk.upper(s || left(set_config('lxk.collation', coll, false), 0)) FROM sites
  ORDER BY i;
SELECT i, '[' || lxk.substr(s || left(set_config('lxk.semantics',
                                                 CASE WHEN i % 2 = 0 THEN 'byte' ELSE 'char' END,
                                                 false), 0), 5, 3) || ']' AS guc,
       '[' || lxk.substr(s, 5, 3, 'AL32UTF8', '') || ']' AS explicit FROM sites ORDER BY i;
RESET lxk."collation";
RESET lxk.semantics;
-- Twelve collations at one call site, twice over, and a GUC-driven call site beside them:
-- the backend keeps eight sessions and replaces the oldest.
SET lxk."collation" = 'tr';
SELECT k, c, lxk.upper('ıi', 'AL32UTF8', c) AS upper, lxk.lower('İI', 'AL32UTF8', c) AS lower,
       lxk.upper('ıi') AS tr
  FROM (SELECT k, c FROM (VALUES ('de'), ('tr'), ('fr'), ('en'), ('ja'), ('az'), ('nl'), ('el'),
                                 ('sv'), ('da'), ('es'), ('')) v(c),
                         generate_series(1, 2) k) x
  ORDER BY k, c;
RESET lxk."collation";
-- A constant pattern made of a literal head and one final '%' is decided at the call site by
-- the head's bytes: the same answers as the kernel gives the same pattern from a column.
CREATE TEMP TABLE site_strings (s text);
INSERT INTO site_strings VALUES (''), ('a'), ('ab'), ('abc'), ('abcd'), ('abç'), ('ABC'),
  ('ab' || chr(769) || 'c'), ('abc' || chr(769)), ('日本語テキスト'), ('日本'), ('日'), ('ｱｲ'),
  ('ab%c'), ('ab_c');
CREATE TEMP TABLE site_patterns (p text);
INSERT INTO site_patterns VALUES ('abc%'), ('ab%'), ('日本%'), ('日%%');
CREATE FUNCTION site_compare() RETURNS TABLE (what text, differ bigint) LANGUAGE sql AS $$
  SELECT 'text ' || current_setting('lxk.charset') || ' ' || current_setting('lxk.semantics'),
         count(*) FILTER (WHERE lxk.like(s, 'abc%') IS DISTINCT FROM lxk.like(s, p)
                                AND p = 'abc%'
                             OR lxk.like(s, 'ab%') IS DISTINCT FROM lxk.like(s, p) AND p = 'ab%'
                             OR lxk.like(s, '日本%') IS DISTINCT FROM lxk.like(s, p)
                                AND p = '日本%'
                             OR lxk.like(s, '日%%') IS DISTINCT FROM lxk.like(s, p)
                                AND p = '日%%')
    FROM site_strings, site_patterns
    WHERE current_setting('lxk.charset') = 'AL32UTF8' HAVING count(*) > 0
  UNION ALL
  SELECT 'bytea ' || current_setting('lxk.charset') || ' ' || current_setting('lxk.semantics'),
         count(*) FILTER (WHERE lxk.like(b, '\x61625f25'::bytea) IS DISTINCT FROM lxk.like(b, q)
                                AND q = '\x61625f25'
                             OR lxk.like(b, '\x829325'::bytea) IS DISTINCT FROM lxk.like(b, q)
                                AND q = '\x829325'
                             OR lxk.like(b, 'ab%'::bytea) IS DISTINCT FROM lxk.like(b, q)
                                AND q = 'ab%')
    FROM (SELECT convert_to(s, 'SJIS') AS b FROM site_strings WHERE s ~ '^[a-zA-Z%_日本語テキストｱｲ]*$'
          UNION ALL SELECT '\x8293'::bytea UNION ALL SELECT '\x829361'::bytea) x,
         (VALUES ('\x61625f25'::bytea), ('\x829325'), ('ab%')) v(q);
$$;
SELECT * FROM site_compare();
SET lxk.semantics = 'byte';
SELECT * FROM site_compare();
SET lxk.semantics = 'codepoint';
SELECT * FROM site_compare();
RESET lxk.semantics;
SET lxk.charset = 'SHIFT_JIS';
SELECT * FROM site_compare();
RESET lxk.charset;
DROP FUNCTION site_compare;
-- 'byte' semantics in a set without one-byte characters is refused for a constant pattern too.
SET lxk.charset = 'AL16UTF16';
SET lxk.semantics = 'byte';
\set VERBOSITY sqlstate
SELECT lxk.like('\x00610062'::bytea, '\x00610025'::bytea);
\set VERBOSITY default
RESET lxk.semantics;
SELECT lxk.like('\x00610062'::bytea, '\x00610025'::bytea), lxk.like('\x00610062'::bytea, '\x00620025'::bytea);
RESET lxk.charset;
-- PL/pgSQL evaluates a simple expression with the same call site for every value of its
-- variables: the pattern's analysis follows the pattern.
CREATE FUNCTION site_like_loop() RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  p text;
  r text := '';
BEGIN
  FOREACH p IN ARRAY ARRAY['ab%', 'xy%', 'ab%', 'a%', 'b%', 'abc', 'abc%'] LOOP
    r := r || lxk.like('abc', p)::text || ' ';
  END LOOP;
  RETURN r;
END $$;
SELECT site_like_loop();
DROP FUNCTION site_like_loop;
