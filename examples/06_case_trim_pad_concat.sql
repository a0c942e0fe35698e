-- UPPER, LOWER and INITCAP in the session's set and collation.
--
-- Without a collation the case mappings are Unicode's simple one-to-one ones; with a
-- collation they are the full mappings of its language ('ß' becomes 'SS', Turkish has a
-- dotted and a dotless i).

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

SELECT nls_session('AL32UTF8') AS session;
