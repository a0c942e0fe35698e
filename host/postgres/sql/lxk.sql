-- The extension's functions on a UTF8 database: sessions from the GUCs and from
-- arguments, text and bytea forms, errors with their SQLSTATEs.
CREATE EXTENSION lxk;
SELECT nspname FROM pg_namespace WHERE nspname = 'lxk';
CREATE FUNCTION err(q text) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE q;
  RETURN 'no error';
EXCEPTION WHEN OTHERS THEN
  RETURN SQLSTATE || ': ' || SQLERRM;
END $$;

-- Volatility, strictness and parallel safety as declared.
SELECT p.proname, pg_get_function_identity_arguments(p.oid) AS args, p.provolatile,
       p.proisstrict, p.proparallel
FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
WHERE n.nspname = 'lxk' AND p.proname IN ('upper', 'concat', 'like')
ORDER BY 1, 2;

-- Case: the GUC session is AL32UTF8, binary; the explicit form takes a collation.
SELECT lxk.upper('straße'), lxk.upper('straße', 'AL32UTF8', 'de'), lxk.lower('ÀÉÎ'),
       lxk.initcap('hello wORLD');
SELECT lxk.upper('abc'::bytea), lxk.upper('\xe4'::bytea, 'ISO-8859-1', '');

-- LIKE and its operator.
SELECT lxk.like('abc', 'a%'), lxk.like('abc', 'a_'), lxk.like('', '%'), lxk.like('', '%%'),
       lxk.like('', '_'), lxk.like('', ''), lxk.like('a%c', 'a\%c', '\'),
       lxk.like('', '\%', '\');
SELECT 'Straße' OPERATOR(lxk.~~~) 'str%', lxk.like('Straße', 'STRASSE', '\', 'AL32UTF8', 'de-u-ks-level1');
SET search_path = lxk, public;
SELECT 'abc' ~~~ 'a%', 'abc'::bytea ~~~ 'b%'::bytea;
RESET search_path;
SELECT err($$SELECT lxk.like('abc', 'a\x', '\')$$);
SELECT err($$SELECT lxk.like('abc', 'a', 'xy')$$);

-- INSTR, SUBSTR, REPLACE, TRANSLATE.
SELECT lxk.instr('abcabc', 'bc'), lxk.instr('abcabc', 'bc', 3), lxk.instr('abcabc', 'bc', -1),
       lxk.instr('abcabc', 'bc', 1, 2), lxk.instr('abcabc', 'x');
SELECT err($$SELECT lxk.instr('abc', 'b', 1, 0)$$);
SELECT lxk.substr('日本語テキスト', 2, 3), lxk.substr('abcdef', -2), lxk.substr('abc', 5000000000);
SELECT err($$SELECT lxk.substr('abc', 1, -1)$$);
SELECT lxk.replace('a-b-c', '-', '+'), lxk.replace('a-b-c', '-'),
       lxk.translate('abcabc', 'ab', 'x');

-- TRIM, PAD, CONCAT, ASCII, CHR.
SELECT '[' || lxk.trim('  x  ') || ']', lxk.ltrim('xxaxx', 'x'), lxk.rtrim('xxaxx', 'x'),
       lxk.trim('abc', '');
SELECT lxk.lpad('7', 3, '0'), lxk.rpad('日本', 5, '*'), lxk.lpad('abcdef', 3), lxk.lpad('a', 0);
SELECT lxk.concat('a', NULL, 'b', 'ç'), lxk.concat(NULL::text) AS only_nulls;
SELECT lxk.ascii('A'), lxk.ascii('€'), lxk.ascii(''), lxk.chr(65), lxk.chr(14844588),
       lxk.chr_bytes(164, 'ISO-8859-15', '');
SELECT err($$SELECT lxk.chr(8364)$$);
SELECT err($$SELECT lxk.chr(-1)$$);

-- NULL in, NULL out.
SELECT lxk.upper(NULL::text) IS NULL, lxk.instr('a', NULL) IS NULL, lxk.lpad('a', NULL) IS NULL;

-- GUCs: checked when set, the old value kept; SET LOCAL ends with the transaction.
SET lxk.charset = 'ISO-8859-1';
SHOW lxk.charset;
SELECT lxk.upper('àbc'), lxk.ascii('à'), lxk.chr(233);
SELECT err($$SELECT lxk.upper('€')$$);
SELECT err($$SET lxk.charset = 'nope'$$);
SHOW lxk.charset;
SELECT err($$SET lxk."collation" = 'xx-invalid-@@'$$);
SELECT err($$SET lxk.semantics = 'words'$$);
BEGIN;
SET LOCAL lxk.charset = 'SHIFT_JIS';
SELECT lxk.substr('日本語', 2, 1), lxk.instr('日本語', '語'), lxk.upper('ａｂｃ');
COMMIT;
SHOW lxk.charset;
RESET lxk.charset;
SET lxk."collation" = 'de';
SELECT lxk.upper('straße'), lxk.instr('STRASSE', 'ß');
RESET lxk."collation";
SET lxk.semantics = 'byte';
SELECT lxk.instr('日本語', '語'), lxk.substr('日本語', 4, 3);
SELECT err($$SELECT lxk.substr('日本語', 2, 1)$$);
SELECT lxk.substr('日本語'::bytea, 2, 1);
RESET lxk.semantics;
SELECT err($$SELECT lxk.upper('a', 'nope', '')$$);
SELECT err($$SELECT lxk.upper('\xff'::bytea, 'AL32UTF8', '')$$);
SELECT lxk.upper('\xff'::bytea);

-- An expression index on the IMMUTABLE form, used by a query.
CREATE TABLE words (w text);
INSERT INTO words SELECT 'word' || g FROM generate_series(1, 1000) g;
CREATE INDEX words_upper ON words (lxk.upper(w, 'AL32UTF8', ''));
ANALYZE words;
SET enable_seqscan = off;
SELECT w FROM words WHERE lxk.upper(w, 'AL32UTF8', '') = 'WORD42';
RESET enable_seqscan;
DROP TABLE words;

-- ASCIISTR, UNISTR, the conversion test.
SELECT lxk.asciistr('aé€😀\'), lxk.asciistr('aé', 'UTF8'), lxk.unistr('a\00E9\D83D\DE00\\');
SELECT err($$SELECT lxk.unistr('\12')$$);
SELECT err($$SELECT lxk.unistr('\D83D')$$);
SELECT err($$SELECT lxk.asciistr('a', 'SHIFT_JIS')$$);
SELECT lxk.convert_check('abc', 'US7ASCII'), lxk.convert_check('aé', 'US7ASCII'),
       lxk.convert_check('aé', 'ISO-8859-1'), lxk.convert_check_at('abé€', 'ISO-8859-1'),
       lxk.convert_check_at('abc', 'US7ASCII');
SELECT err($$SELECT lxk.convert_check('a', 'nope')$$);
SELECT err($$SELECT lxk.convert_check('a', 'US7ASCII', 'other')$$);
