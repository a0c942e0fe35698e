-- INSTR: instr(s, sub [, position [, occurrence]]) is the position of the occurrence-th
-- occurrence of sub in s, counted in the session's length semantics; 0 when there is none.
-- A negative position searches backward from that far from the end. Occurrences may
-- overlap. The session's collation decides how text compares.

.print
.print -- AL32UTF8, characters: forward, from a position, the n-th, backward
SELECT nls_session('AL32UTF8') AS session;
SELECT instr('banana', 'an') AS first, instr('banana', 'an', 3) AS from_3,
       instr('banana', 'ana', 1, 2) AS second_overlapping, instr('banana', 'an', -1) AS last,
       instr('banana', 'an', -1, 2) AS second_from_end, instr('banana', 'x') AS absent;

.print
.print -- The unit of the positions: characters, bytes, code points, composed characters
WITH t(s) AS (VALUES ('a😀be' || char(0x301) || 'c'))
SELECT nls_session('AL32UTF8', NULL, 'char') AS "", instr(s, 'c') AS "c at" FROM t
UNION ALL
SELECT nls_session('AL32UTF8', NULL, 'byte'), instr(s, 'c') FROM t
UNION ALL
SELECT nls_session('AL16UTF16', NULL, 'char'), instr(s, 'c') FROM t
UNION ALL
SELECT nls_session('AL16UTF16', NULL, 'codepoint'), instr(s, 'c') FROM t
UNION ALL
SELECT nls_session('AL32UTF8', NULL, 'composed'), instr(s, 'c') FROM t;

.print
.print -- Shift_JIS and IBM930: characters of one and two bytes, or with shift bytes
SELECT nls_session('SHIFT_JIS') AS session;
SELECT instr('日本語の本', '本') AS first, instr('日本語の本', '本', -1) AS last,
       hex(nls_encode('日本語の本')) AS bytes;
SELECT nls_session('IBM930') AS session;
SELECT instr('A日本語B', '本') AS "本 at", instr('A日本語B', 'B') AS "B at",
       hex(nls_encode('A日本語B')) AS bytes;

.print
.print -- Collations: case-insensitive, then accent- and case-insensitive
SELECT nls_session('AL32UTF8', 'und-u-ks-level2') AS session;
SELECT instr('Hello World, hello WORLD', 'world', 1, 2) AS second,
       instr('Hello World, hello WORLD', 'WORLD', -1, 2) AS second_from_end;
SELECT nls_session('AL32UTF8', 'und-u-ks-level1') AS session;
SELECT instr('un Café, une cafe', 'CAFE', 1, 2) AS second_cafe;

.print
.print -- NULL in, NULL out
SELECT nls_session('AL32UTF8') AS session;
SELECT instr('banana', 'a', NULL) IS NULL AS null_position, instr(NULL, 'a') IS NULL AS null_string;
