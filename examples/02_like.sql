-- LIKE in the session's character set, collation and semantics, and like_prefix.
--
-- '%' matches any run of characters, '_' one unit of the semantics; ESCAPE makes a
-- following '%', '_' or escape literal. A collation decides equality of the literal parts.

.print
.print -- AL32UTF8, binary: case and accents count
SELECT nls_session('AL32UTF8') AS session;
SELECT 'abc' LIKE 'a%' AS "'abc' LIKE 'a%'", 'ABC' LIKE 'a%' AS "'ABC' LIKE 'a%'",
       '100%' LIKE '100\%' ESCAPE '\' AS "'100%' LIKE '100\%' ESCAPE '\'",
       'a' LIKE '％' AS "'a' LIKE '％'", '' LIKE '%' AS "'' LIKE '%'";

.print
.print -- Collations: case-insensitive, then accent- and case-insensitive
SELECT nls_session('AL32UTF8', 'und-u-ks-level2') AS session;
SELECT 'ABC' LIKE 'a%' AS "'ABC' LIKE 'a%'", 'Éx' LIKE 'e_' AS "'Éx' LIKE 'e_'";
SELECT nls_session('AL32UTF8', 'und-u-ks-level1') AS session;
SELECT 'Éx' LIKE 'e_' AS "'Éx' LIKE 'e_'", 'crème brûlée' LIKE '%BRULEE' AS "'crème brûlée' LIKE '%BRULEE'";

.print
.print -- What '_' takes: a byte, a character, a composed character, a code point
SELECT nls_session('AL32UTF8', NULL, 'byte') AS session;
SELECT 'é' LIKE '_' AS "'é' LIKE '_'", 'é' LIKE '__' AS "'é' LIKE '__'";
SELECT nls_session('AL32UTF8', NULL, 'composed') AS session;
SELECT 'e' || char(769) LIKE '_' AS "e + U+0301 LIKE '_'", 'e' || char(769) LIKE 'é' AS "e + U+0301 LIKE 'é'";
SELECT nls_session('AL16UTF16') AS session;
SELECT '😀' LIKE '_' AS "'😀' LIKE '_'", '😀' LIKE '__' AS "'😀' LIKE '__'";
SELECT nls_session('AL16UTF16', NULL, 'codepoint') AS session;
SELECT '😀' LIKE '_' AS "'😀' LIKE '_'";

.print
.print -- Other sets: EBCDIC wildcards are the set's own '%' and '_'; a Shift_JIS trail byte 5C is no escape
SELECT nls_session('IBM037') AS session;
SELECT 'abc' LIKE 'a%' AS "'abc' LIKE 'a%'", hex(nls_encode('a%_')) AS "bytes of 'a%_'";
SELECT nls_session('SHIFT_JIS') AS session;
SELECT hex(nls_encode('表')) AS "bytes of '表'", '表x' LIKE '表%' ESCAPE '\' AS "'表x' LIKE '表%' ESCAPE '\'";
SELECT nls_session('IBM930') AS session;
SELECT 'aカc' LIKE 'a_c' AS "'aカc' LIKE 'a_c'", hex(nls_encode('aカc')) AS bytes;

.print
.print -- A table: the same constant pattern for every row
SELECT nls_session('ISO-8859-1') AS session;
WITH t(x) AS (VALUES ('xxabcx'), ('xxabx'), ('abc'), ('ABC'))
SELECT x, x LIKE '%abc%' AS "x LIKE '%abc%'" FROM t;

.print
.print -- like_prefix: the literal head, its lengths and the pattern's shape
SELECT nls_session('AL32UTF8') AS session;
WITH t(p) AS (VALUES ('abc%'), ('abc'), ('abc_'), ('ab%c'), ('%abc'), ('%_'), ('é€%'))
SELECT p, json_extract(j, '$.head') AS head, json_extract(j, '$.head_bytes') AS bytes,
       json_extract(j, '$.head_chars') AS chars, json_extract(j, '$.shape_name') AS shape,
       json_extract(j, '$.decides') AS decides
FROM (SELECT p, like_prefix(p) AS j FROM t);
SELECT like_prefix('a\%b%', '\') AS "like_prefix('a\%b%', '\')";

SELECT nls_session('AL32UTF8') AS session;
