-- REGEXP: results, NULLs, and errors with their SQLSTATEs (err() is from the lxk test).
SELECT lxk.regexp_like('Straße', 'STRA'), lxk.regexp_like('Straße', 'STRA', 'i'),
       lxk.regexp_count('a1b22c333', '[0-9]+'), lxk.regexp_instr('a1b22c333', '[0-9]+', 1, 2),
       lxk.regexp_instr('a1b22c333', '[0-9]+', 1, 2, 1),
       lxk.regexp_substr('a1b22c333', '[a-z]([0-9]+)', 1, 3, '', 1),
       lxk.regexp_substr('abc', 'x') IS NULL AS no_match,
       lxk.regexp_replace('a1b22c333', '[0-9]+', '#'),
       lxk.regexp_replace('a1b22c333', '[0-9]+', NULL),
       lxk.regexp_replace('a1b22c333', '([0-9]+)', '<\1>', 1, 2);
SET lxk.charset = 'SHIFT_JIS';
SELECT lxk.regexp_substr('日本語テキスト', 'テ.+'), lxk.regexp_count('日本日本', '日本');
RESET lxk.charset;
SELECT err($$SELECT lxk.regexp_like('a', '(a')$$);
SELECT err($$SELECT lxk.regexp_like('a', 'a', 'q')$$);
SELECT err($$SELECT lxk.regexp_count('a', 'a', 0)$$);
SELECT err($$SELECT lxk.regexp_substr('a', 'a', 1, 1, '', 10)$$);
-- A catastrophic pattern ends at the engine's limit; the backend answers the next query.
SELECT err($$SELECT lxk.regexp_like(repeat('a', 40) || 'b', '^(a+)+$')$$);
SELECT lxk.regexp_like('aaa', '^(a+)+$');
-- The limits are GUCs, checked when set (the old value stays).
SHOW lxk.regexp_time_limit;
SHOW lxk.regexp_stack_limit;
SELECT err($$SET lxk.regexp_time_limit = 0$$);
SELECT err($$SET lxk.regexp_stack_limit = '0'$$);
SET lxk.regexp_stack_limit = '16MB';
SHOW lxk.regexp_stack_limit;
RESET lxk.regexp_stack_limit;
-- A call site keeps its compiled pattern while the pattern, flags, session and limits stay.
CREATE TEMP TABLE pats(i int, s text, p text, f text);
INSERT INTO pats VALUES (1, 'abc', 'b', ''), (2, 'abc', 'b', 'i'), (3, 'ABC', 'b', 'i'),
  (4, 'ABC', 'b', ''), (5, 'abc', 'x', ''), (6, 'abc', '^a.c$', ''), (7, 'abc', '^a.c$', '');
SELECT i, lxk.regexp_like(s, p, f), lxk.regexp_instr(s, p, 1, 1, 0, f) FROM pats ORDER BY i;
SELECT cs, lxk.regexp_substr('日本語テキスト', 'テ.+')
FROM (VALUES (1, 'AL32UTF8'), (2, 'SHIFT_JIS'), (3, 'AL32UTF8')) v(i, cs),
     LATERAL (SELECT set_config('lxk.charset', cs, false)) c ORDER BY i;
RESET lxk.charset;
-- Limits changed between two rows of one statement: the second row compiles again.
SELECT err($$SELECT bool_or(set_config('lxk.regexp_time_limit', t, true) IS NOT NULL AND
                  lxk.regexp_like(repeat('a', 18) || 'b', '^(a+)+$'))
             FROM (VALUES (1, '2000000'), (2, '2000000')) v(i, t)$$);
SELECT err($$SELECT bool_or(set_config('lxk.regexp_time_limit', t, true) IS NOT NULL AND
                  lxk.regexp_like(repeat('a', 18) || 'b', '^(a+)+$'))
             FROM (VALUES (1, '2000000'), (2, '1')) v(i, t)$$);
SHOW lxk.regexp_time_limit;
