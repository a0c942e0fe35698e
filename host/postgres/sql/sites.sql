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
