-- The Unicode sets side by side: the same characters in UTF-8, CESU-8 style UTF8, UTF-32,
-- little-endian UTF-16 and UTF-EBCDIC. A code is always the character's bytes in the
-- session's set, read as one big-endian number.

.print
.print -- UTF8: a supplementary character is a six-byte surrogate pair, two characters;
.print -- ascii() sees the first half, and chr() of it gives those three bytes as a BLOB
SELECT nls_session('UTF8') AS session;
WITH t(ch) AS (VALUES ('A'), ('é'), ('中'), ('😀'))
SELECT ch, hex(nls_encode(ch)) AS bytes, printf('%X', ascii(ch)) AS hex_code,
       typeof(chr(ascii(ch))) AS chr_type, hex(chr(ascii(ch))) AS chr_bytes
FROM t;

.print
.print -- UTF32: fixed four bytes, so a code is the code point
SELECT nls_session('UTF32') AS session;
WITH t(ch) AS (VALUES ('A'), ('é'), ('😀'))
SELECT ch, hex(nls_encode(ch)) AS bytes, printf('%X', ascii(ch)) AS hex_code,
       chr(ascii(ch)) AS chr_of_code
FROM t;
SELECT nls_session(NULL, NULL, 'codeunit') AS "UTF-16 code units in UTF32";

.print
.print -- AL16UTF16LE: the bytes are little-endian, and the code reads them as they stand
SELECT nls_session('AL16UTF16LE') AS session;
WITH t(ch) AS (VALUES ('A'), ('é'), ('😀'))
SELECT ch, hex(nls_encode(ch)) AS bytes, printf('%X', ascii(ch)) AS hex_code,
       chr(ascii(ch)) AS chr_of_code
FROM t;

.print
.print -- UTFE (UTF-EBCDIC): one to four bytes; the letter A is C1 as in EBCDIC
SELECT nls_session('UTFE') AS session;
WITH t(ch) AS (VALUES ('A'), ('é'), ('中'))
SELECT ch, hex(nls_encode(ch)) AS bytes, printf('%X', ascii(ch)) AS hex_code,
       chr(ascii(ch)) AS chr_of_code
FROM t;

.print
.print -- GBK: a code longer than the set's two-byte characters gives its replacement character
SELECT nls_session('GBK') AS session;
SELECT printf('%X', ascii('中')) AS "ascii('中')", chr(54992) AS "chr(0xD6D0)",
       hex(chr(1193046)) AS "hex(chr(0x123456))", ascii(x'D6') AS "ascii(x'D6'): cut short";
