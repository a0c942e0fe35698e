-- Sessions, ASCII and CHR across character sets.
--
-- nls_session(charset [, collation [, semantics]]) chooses the character set the strings
-- are in. TEXT goes in and comes out as UTF-8 and is converted on the way; nls_encode(s)
-- shows the bytes of s in the session's set, and BLOB arguments are such bytes already.
-- A code is a character's encoded bytes read as one big-endian number: ascii() gives it,
-- chr() turns it back into the character.

.headers off
.mode list
SELECT json_array_length(nls_charsets()) || ' registered sets: ' || group_concat(value, ' ')
FROM json_each(nls_charsets());
.headers on
.mode table

.print
.print -- AL32UTF8 (the default): codes are the UTF-8 bytes
SELECT nls_session('AL32UTF8') AS session;
WITH t(ch) AS (VALUES ('A'), ('é'), ('€'), ('中'), ('😀'))
SELECT ch, ascii(ch) AS code, printf('%X', ascii(ch)) AS hex_code,
       hex(nls_encode(ch)) AS bytes, chr(ascii(ch)) AS chr_of_code
FROM t;

.print
.print -- ISO-8859-1, a single-byte set: one byte a character; chr keeps only the low byte
SELECT nls_session('ISO-8859-1') AS session;
WITH t(ch) AS (VALUES ('A'), ('é'), ('ÿ'))
SELECT ch, ascii(ch) AS code, hex(nls_encode(ch)) AS bytes, chr(ascii(ch)) AS chr_of_code
FROM t;
SELECT chr(321) AS "chr(321)", nls_session(NULL, NULL, 'byte') AS "byte semantics here";

.print
.print -- SHIFT_JIS: one- and two-byte characters, the lead byte gives the length
SELECT nls_session('SHIFT_JIS') AS session;
WITH t(ch) AS (VALUES ('A'), ('ｱ'), ('あ'), ('中'), ('＄'))
SELECT ch, ascii(ch) AS code, printf('%X', ascii(ch)) AS hex_code,
       hex(nls_encode(ch)) AS bytes, chr(ascii(ch)) AS chr_of_code
FROM t;

.print
.print -- IBM930, an EBCDIC mixed set: shift-out 0E and shift-in 0F around double-byte text
SELECT nls_session('IBM930') AS session;
WITH t(ch) AS (VALUES ('A'), ('1'), ('ｱ'), ('中'), ('日本'))
SELECT ch, ascii(ch) AS code, printf('%X', ascii(ch)) AS hex_code,
       hex(nls_encode(ch)) AS bytes, chr(ascii(ch)) AS chr_of_code
FROM t;

.print
.print -- AL16UTF16: big-endian UTF-16; a supplementary character's code is its surrogate pair
SELECT nls_session('AL16UTF16') AS session;
WITH t(ch) AS (VALUES ('A'), ('é'), ('中'), ('😀'))
SELECT ch, ascii(ch) AS code, printf('%X', ascii(ch)) AS hex_code,
       hex(nls_encode(ch)) AS bytes, chr(ascii(ch)) AS chr_of_code
FROM t;
-- BLOB arguments are bytes in the session's set.
SELECT printf('%X', ascii(x'D83DDE00')) AS "ascii(x'D83DDE00')",
       nls_decode(x'00480069') AS "nls_decode(x'00480069')";
-- chr gives TEXT when its bytes are a character of the set, else the bytes as a BLOB.
SELECT typeof(chr(65)) AS "typeof(chr(65))", typeof(chr(56832)) AS "typeof(chr(56832))",
       hex(chr(56832)) AS "hex(chr(56832))";
