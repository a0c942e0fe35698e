-- SUBSTR, REPLACE and TRANSLATE in the session's character set, collation and semantics.
--
-- substr(s, position [, length]) counts in the session's unit: characters by default,
-- bytes with 'byte' semantics (a character cut by the byte range becomes spaces), code
-- points or composed characters where the set has them. Position 0 counts as 1, a
-- negative position counts from the end; a negative length is an error.
-- replace(s, search [, replacement]) replaces every occurrence; without a replacement it
-- removes them. translate(s, from, to) maps each character of from to the one at the same
-- place in to, and removes it when to is shorter.

.print
.print -- AL32UTF8, character semantics
SELECT nls_session('AL32UTF8') AS session;
SELECT substr('Grüße aus Köln', 7, 3) AS "substr(…, 7, 3)",
       substr('Grüße aus Köln', -4) AS "substr(…, -4)",
       substr('日本語のテキスト', 4, 1) AS "substr(日本語…, 4, 1)",
       substr('abc', 0, 2) AS "position 0";
SELECT replace('banana', 'an', 'AN') AS "replace", replace('banana', 'an') AS "no replacement",
       translate('abcab', 'ab', 'x') AS "translate (b removed)",
       translate('Grüße', 'üß', 'us') AS "translate";

.print
.print -- byte semantics: a character cut by the byte range becomes a space
SELECT nls_session(NULL, NULL, 'byte') AS session;
SELECT hex(substr('aéb', 3, 2)) AS "hex(substr('aéb', 3, 2))",
       substr('aéb', 2, 2) AS "substr('aéb', 2, 2)",
       '[' || substr('日本語', 2, 5) || ']' AS "substr('日本語', 2, 5)";

.print
.print -- IBM930: double-byte runs between shift-out and shift-in; results stay well formed
SELECT nls_session('IBM930') AS session;
SELECT substr('ab日本語cd', 3, 2) AS "substr(…, 3, 2)",
       hex(nls_encode(substr('ab日本語cd', 3, 2))) AS bytes,
       translate('日本', '本', 'x') AS "translate";

.print
.print -- AL16UTF16 with code points: a supplementary character counts once
SELECT nls_session('AL16UTF16', NULL, 'codepoint') AS session;
SELECT substr('😀ab', 2, 1) AS "substr('😀ab', 2, 1)";

.print
.print -- a case-insensitive collation: replace and translate compare linguistically
SELECT nls_session('AL32UTF8', 'und-u-ks-level2') AS session;
SELECT replace('Hello HELLO hello', 'hello', 'bye') AS "replace",
       translate('AbBa', 'ab', 'xy') AS "translate";

SELECT nls_session('AL32UTF8') AS session;
