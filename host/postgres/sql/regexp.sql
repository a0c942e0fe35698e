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
