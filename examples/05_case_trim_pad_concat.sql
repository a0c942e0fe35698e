-- UPPER, LOWER, INITCAP, TRIM, LPAD/RPAD and CONCAT in the session's set and collation.
--
-- Without a collation the case mappings are Unicode's simple one-to-one ones; with a
-- collation they are the full mappings of its language ('ß' becomes 'SS', Turkish has a
-- dotted and a dotless i). LPAD and RPAD count display columns: a CJK character takes two.

.print
.print -- AL32UTF8, binary: simple mappings
SELECT nls_session('AL32UTF8') AS session;
SELECT upper('straße') AS upper, lower('ΟΔΟΣ ΚΑΙ ΑΛΛΑ') AS lower,
       initcap('o''neil 3rd') AS initcap;

.print
.print -- A collation brings the full mappings of its language
SELECT nls_session('AL32UTF8', 'de') AS session;
SELECT upper('straße') AS upper, lower('ΟΔΟΣ ΚΑΙ ΑΛΛΑ') AS lower;
SELECT nls_session('AL32UTF8', 'tr') AS session;
SELECT upper('istanbul ırmak') AS upper, lower('İSTANBUL') AS lower,
       initcap('istanbul') AS initcap;

.print
.print -- IBM930: single-byte letters change; double-byte text keeps its shift bytes
SELECT nls_session('IBM930') AS session;
SELECT upper('abc中xyz') AS upper, hex(nls_encode(upper('abc中xyz'))) AS bytes;

.print
.print -- TRIM, LTRIM, RTRIM: the space by default, or any characters of a set
SELECT nls_session('AL32UTF8') AS session;
SELECT '[' || trim('  abc  ') || ']' AS "trim", ltrim('xxabcxx', 'x') AS "ltrim",
       rtrim('xxabcxx', 'x') AS "rtrim", trim('xyabcyx', 'xy') AS "trim xy";
SELECT nls_session('AL32UTF8', 'und-u-ks-level2') AS session;
SELECT trim('XxaBcXx', 'x') AS "case-insensitive trim";

.print
.print -- LPAD and RPAD to display columns
SELECT nls_session('AL32UTF8') AS session;
SELECT lpad('abc', 6, 'xy') AS "lpad", rpad('abc', 6, 'xy') AS "rpad",
       rpad('abcdef', 3) AS "cut", lpad('中文', 5, '*') AS "lpad wide",
       lpad('中', 4, '文') AS "wide pad";
SELECT nls_session('IBM930') AS session;
SELECT hex(nls_encode(rpad('中', 5, '文'))) AS "rpad: the last column a space";

.print
.print -- CONCAT: NULLs skipped; in IBM930 the shift bytes between the parts merge
SELECT hex(nls_encode(concat('中', '文'))) AS "concat bytes", concat('中', 'a', '文') AS "concat";
SELECT nls_session('AL32UTF8') AS session;
SELECT concat('ab', NULL, 'cd', 'é') AS "concat";

SELECT nls_session('AL32UTF8') AS session;
