-- lxk's functions in schema lxk, on the session the GUCs lxk.charset, lxk.collation and
-- lxk.semantics set (STABLE), or on a set and collation given as the last two arguments
-- with 'char' semantics (IMMUTABLE: usable in indexes, generated columns and partition
-- keys). text arguments and results are in the database's encoding and converted; bytea
-- forms take and give bytes of the set.
\echo Use "CREATE EXTENSION lxk" to load this file. \quit

-- like
CREATE FUNCTION lxk.like(text, text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_like' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.like(text, text, text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_like' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.like(text, text, text, charset text, collation text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_like' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.like(bytea, bytea) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_like_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.like(bytea, bytea, bytea) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_like_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.like(bytea, bytea, bytea, charset text, collation text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_like_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- instr
CREATE FUNCTION lxk.instr(text, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.instr(text, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.instr(text, text, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.instr(text, text, int8, int8, charset text, collation text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.instr(bytea, bytea) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.instr(bytea, bytea, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.instr(bytea, bytea, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.instr(bytea, bytea, int8, int8, charset text, collation text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_instr_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- substr
CREATE FUNCTION lxk.substr(text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_substr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.substr(text, int8, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_substr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.substr(text, int8, int8, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_substr' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.substr(bytea, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_substr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.substr(bytea, int8, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_substr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.substr(bytea, int8, int8, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_substr_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- replace
CREATE FUNCTION lxk.replace(text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_replace' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.replace(text, text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_replace' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.replace(text, text, text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_replace' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.replace(bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_replace_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.replace(bytea, bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_replace_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.replace(bytea, bytea, bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_replace_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- translate
CREATE FUNCTION lxk.translate(text, text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_translate' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.translate(text, text, text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_translate' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.translate(bytea, bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_translate_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.translate(bytea, bytea, bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_translate_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- upper
CREATE FUNCTION lxk.upper(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_upper' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.upper(text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_upper' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.upper(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_upper_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.upper(bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_upper_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- lower
CREATE FUNCTION lxk.lower(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_lower' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lower(text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_lower' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lower(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_lower_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lower(bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_lower_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- initcap
CREATE FUNCTION lxk.initcap(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_initcap' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.initcap(text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_initcap' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.initcap(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_initcap_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.initcap(bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_initcap_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- trim
CREATE FUNCTION lxk.trim(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_trim' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.trim(text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_trim' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.trim(text, text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_trim' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.trim(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_trim_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.trim(bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_trim_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.trim(bytea, bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_trim_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- ltrim
CREATE FUNCTION lxk.ltrim(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_ltrim' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ltrim(text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_ltrim' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ltrim(text, text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_ltrim' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ltrim(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_ltrim_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ltrim(bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_ltrim_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ltrim(bytea, bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_ltrim_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- rtrim
CREATE FUNCTION lxk.rtrim(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_rtrim' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rtrim(text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_rtrim' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rtrim(text, text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_rtrim' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rtrim(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_rtrim_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rtrim(bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_rtrim_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rtrim(bytea, bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_rtrim_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- lpad
CREATE FUNCTION lxk.lpad(text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_lpad' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lpad(text, int8, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_lpad' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lpad(text, int8, text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_lpad' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lpad(bytea, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_lpad_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lpad(bytea, int8, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_lpad_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.lpad(bytea, int8, bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_lpad_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- rpad
CREATE FUNCTION lxk.rpad(text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_rpad' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rpad(text, int8, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_rpad' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rpad(text, int8, text, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_rpad' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rpad(bytea, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_rpad_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rpad(bytea, int8, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_rpad_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.rpad(bytea, int8, bytea, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_rpad_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- ascii
CREATE FUNCTION lxk.ascii(text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_ascii' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ascii(text, charset text, collation text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_ascii' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ascii(bytea) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_ascii_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.ascii(bytea, charset text, collation text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_ascii_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
-- concat: NULL parts are skipped
CREATE FUNCTION lxk.concat(VARIADIC text[]) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_concat' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.concat(VARIADIC bytea[]) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_concat_bytea' LANGUAGE C STABLE PARALLEL SAFE;
-- chr: text, or the bytes of the set (chr_bytes)
CREATE FUNCTION lxk.chr(int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_chr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.chr(int8, charset text, collation text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_chr' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.chr_bytes(int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_chr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.chr_bytes(int8, charset text, collation text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_chr_bytea' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- asciistr, unistr, the conversion test (source and target sets named by argument)
CREATE FUNCTION lxk.asciistr(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_asciistr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.asciistr(text, source_set text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_asciistr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.asciistr(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_asciistr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.asciistr(bytea, source_set text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_asciistr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.unistr(text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_unistr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.unistr(bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_unistr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.convert_check(text, target_set text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_convert_check' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.convert_check(text, target_set text, option text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_convert_check' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.convert_check(bytea, target_set text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_convert_check_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.convert_check(bytea, target_set text, option text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_convert_check_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.convert_check_at(text, target_set text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_convert_check_at' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.convert_check_at(bytea, target_set text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_convert_check_at_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;

-- REGEXP: flags are match parameters (c, i, n, m, x); regexp_replace is not STRICT (a NULL
-- replacement removes the matches).
CREATE FUNCTION lxk.regexp_like(text, text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_like' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_like(text, text, text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_like' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_like(bytea, bytea) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_like_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_like(bytea, bytea, text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_like_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_count(text, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_count(text, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_count(text, text, int8, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_count(bytea, bytea) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_count(bytea, bytea, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_count(bytea, bytea, int8, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(text, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(text, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(text, text, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(text, text, int8, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(text, text, int8, int8, int8, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(text, text, int8, int8, int8, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(bytea, bytea) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(bytea, bytea, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(bytea, bytea, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(bytea, bytea, int8, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(bytea, bytea, int8, int8, int8, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_instr(bytea, bytea, int8, int8, int8, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(text, text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(text, text, int8, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(text, text, int8, int8, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(text, text, int8, int8, text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(bytea, bytea, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(bytea, bytea, int8, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(bytea, bytea, int8, int8, text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_substr(bytea, bytea, int8, int8, text, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_bytea' LANGUAGE C STABLE STRICT PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(text, text, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(text, text, text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(text, text, text, int8, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(text, text, text, int8, int8, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_bytea' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(bytea, bytea, bytea) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_bytea' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(bytea, bytea, bytea, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_bytea' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(bytea, bytea, bytea, int8, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_bytea' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION lxk.regexp_replace(bytea, bytea, bytea, int8, int8, text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_bytea' LANGUAGE C STABLE PARALLEL SAFE;

-- REGEXP over a large object of UTF-16BE text, read in chunks (positions in UTF-16 units):
-- regexp_substr_lo gives text, regexp_replace_lo the new document as UTF-16BE bytes (for
-- lo_from_bytea). STABLE: a large object is read under the statement's snapshot. PARALLEL
-- RESTRICTED: large objects are read by the leader only, as lo_get reads them.
CREATE FUNCTION lxk.regexp_like_lo(oid, text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_like_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_like_lo(oid, text, text) RETURNS boolean
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_like_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_count_lo(oid, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_count_lo(oid, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_count_lo(oid, text, int8, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_count_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_instr_lo(oid, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_instr_lo(oid, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_instr_lo(oid, text, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_instr_lo(oid, text, int8, int8, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_instr_lo(oid, text, int8, int8, int8, text) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_instr_lo(oid, text, int8, int8, int8, text, int8) RETURNS int8
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_instr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_substr_lo(oid, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_substr_lo(oid, text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_substr_lo(oid, text, int8, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_substr_lo(oid, text, int8, int8, text) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_substr_lo(oid, text, int8, int8, text, int8) RETURNS text
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_substr_lo' LANGUAGE C STABLE STRICT PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_replace_lo(oid, text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_lo' LANGUAGE C STABLE PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_replace_lo(oid, text, text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_lo' LANGUAGE C STABLE PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_replace_lo(oid, text, text, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_lo' LANGUAGE C STABLE PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_replace_lo(oid, text, text, int8, int8) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_lo' LANGUAGE C STABLE PARALLEL RESTRICTED;
CREATE FUNCTION lxk.regexp_replace_lo(oid, text, text, int8, int8, text) RETURNS bytea
  AS 'MODULE_PATHNAME', 'lxk_pg_regexp_replace_lo' LANGUAGE C STABLE PARALLEL RESTRICTED;

-- string ~~~ pattern: lxk.like in the session's set, collation and semantics
CREATE OPERATOR lxk.~~~ (LEFTARG = text, RIGHTARG = text, FUNCTION = lxk.like);
CREATE OPERATOR lxk.~~~ (LEFTARG = bytea, RIGHTARG = bytea, FUNCTION = lxk.like);
