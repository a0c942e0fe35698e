-- A parallel scan gives what a serial one gives, with the session's GUCs in the workers.
CREATE TABLE rows1m AS
  SELECT g, 'Ａｂｃ ' || g || ' 日本語 ' || (g % 97) AS s FROM generate_series(1, 1000000) g;
ANALYZE rows1m;
SET lxk.charset = 'SHIFT_JIS';
SET lxk.semantics = 'char';
CREATE TEMP TABLE answers (mode text, likes bigint, instrs numeric, uppers bigint, substrs bigint);
SET max_parallel_workers_per_gather = 0;
INSERT INTO answers SELECT 'serial', count(*) FILTER (WHERE lxk.like(s, '%日本_%5')),
       sum(lxk.instr(s, '語')), sum(hashtext(lxk.upper(s))::bigint),
       sum(hashtext(lxk.substr(s, 3, 4))::bigint) FROM rows1m;
SET max_parallel_workers_per_gather = 4;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
EXPLAIN (COSTS OFF) SELECT count(*) FILTER (WHERE lxk.like(s, '%日本_%5')) FROM rows1m;
INSERT INTO answers SELECT 'parallel', count(*) FILTER (WHERE lxk.like(s, '%日本_%5')),
       sum(lxk.instr(s, '語')), sum(hashtext(lxk.upper(s))::bigint),
       sum(hashtext(lxk.substr(s, 3, 4))::bigint) FROM rows1m;
SELECT count(*) AS runs, count(DISTINCT (likes, instrs, uppers, substrs)) AS distinct_answers,
       min(likes) AS likes FROM answers;
-- statement_timeout stops a long scan between rows; the backend answers the next query.
RESET ALL;
SET statement_timeout = '100ms';
SELECT count(*) FROM rows1m a, rows1m b WHERE lxk.like(a.s, b.s);
RESET statement_timeout;
SELECT lxk.upper('still here');
DROP TABLE rows1m;
