"""Every error path of the extension through Python's sqlite3, as a program meets it.

Each case sets a session, runs one statement and expects it to fail with sqlite3.Error
(not UnicodeDecodeError: bytes from the input must arrive escaped) whose message begins
with the function's name, then the argument's, in the form "function: argument: what", and
for the size limit with sqlite3.DataError (SQLITE_TOOBIG). Prints one line "fail ..." per
case that does not, then "done N" with the number of cases.

usage: python_errors.py EXTENSION
"""
import re
import sqlite3
import sys

# (session arguments or None, SQL, expected start of the message, exception class); a
# message of None: the statement must succeed.
E = sqlite3.Error
TOOBIG = sqlite3.DataError
CASES = [
    # The session.
    (None, "SELECT nls_session(CAST(x'ff41' AS TEXT))", r"nls_session: charset: unknown character set '\xFFA'", E),
    (None, "SELECT nls_session('NOSUCHSET')", "nls_session: charset: unknown character set 'NOSUCHSET'", E),
    (None, "SELECT nls_session('AL32UTF8', 'xx-u-kz-nonsense-' || CAST(x'C0' AS TEXT))", "nls_session: collation: ", E),
    (None, "SELECT nls_session('AL32UTF8', NULL, CAST(x'E4B8' AS TEXT))", r"nls_session: semantics: unknown semantics '\xE4\xB8'", E),
    (None, "SELECT nls_session('AL32UTF8', NULL, 'char', 4)", "nls_session: takes at most 3 arguments", E),
    # TEXT that is not UTF-8, in every function that takes text.
    (None, "SELECT ascii(CAST(x'41FF' AS TEXT))", r"ascii: string: not valid UTF-8 at byte 1 of the UTF-8 text (\xFF)", E),
    (None, "SELECT nls_encode(CAST(x'C0AF' AS TEXT))", "nls_encode: string: not valid UTF-8 at byte 0", E),
    (None, "SELECT 'a' LIKE CAST(x'FF' AS TEXT)", "like: pattern: not valid UTF-8", E),
    (None, "SELECT CAST(x'FF' AS TEXT) LIKE 'a'", "like: string: not valid UTF-8", E),
    (None, "SELECT 'a' LIKE 'a' ESCAPE CAST(x'FF' AS TEXT)", "like: escape: not valid UTF-8", E),
    (None, "SELECT like_prefix(CAST(x'FF' AS TEXT))", "like_prefix: pattern: not valid UTF-8", E),
    (None, "SELECT instr(CAST(x'EDA080' AS TEXT), 'a')", "instr: string: not valid UTF-8", E),
    (None, "SELECT instr('a', CAST(x'FF' AS TEXT))", "instr: search string: not valid UTF-8", E),
    (None, "SELECT substr(CAST(x'FF' AS TEXT), 1)", "substr: string: not valid UTF-8", E),
    (None, "SELECT replace(CAST(x'FF' AS TEXT), 'a', 'b')", "replace: string: not valid UTF-8", E),
    (None, "SELECT replace('a', CAST(x'FF' AS TEXT), 'b')", "replace: search string: not valid UTF-8", E),
    (None, "SELECT replace('a', 'a', CAST(x'FF' AS TEXT))", "replace: replacement: not valid UTF-8", E),
    (None, "SELECT translate('a', CAST(x'FF' AS TEXT), 'b')", "translate: from: not valid UTF-8", E),
    (None, "SELECT translate('a', 'a', CAST(x'FF' AS TEXT))", "translate: to: not valid UTF-8", E),
    (None, "SELECT upper(CAST(x'F4908080' AS TEXT))", r"upper: string: not valid UTF-8 at byte 0 of the UTF-8 text (\xF4\x90\x80\x80)", E),
    (None, "SELECT lower(CAST(x'FF' AS TEXT))", "lower: string: not valid UTF-8", E),
    (None, "SELECT initcap(CAST(x'FF' AS TEXT))", "initcap: string: not valid UTF-8", E),
    (None, "SELECT trim(CAST(x'FF' AS TEXT))", "trim: string: not valid UTF-8", E),
    (None, "SELECT ltrim('a', CAST(x'FF' AS TEXT))", "ltrim: set: not valid UTF-8", E),
    (None, "SELECT rtrim(CAST(x'FF' AS TEXT))", "rtrim: string: not valid UTF-8", E),
    (None, "SELECT lpad(CAST(x'FF' AS TEXT), 3)", "lpad: string: not valid UTF-8", E),
    (None, "SELECT rpad('a', 3, CAST(x'FF' AS TEXT))", "rpad: pad: not valid UTF-8", E),
    (None, "SELECT concat('a', CAST(x'FF' AS TEXT))", "concat: argument 2: not valid UTF-8", E),
    # Characters the session's set cannot encode, and bytes that are not text of the set.
    ("'US7ASCII'", "SELECT upper('中')", "upper: string: U+4E2D at byte 0 of the UTF-8 text has no encoding in US7ASCII", E),
    ("'US7ASCII'", "SELECT trim('a', 'é')", "trim: set: U+00E9 at byte 0", E),
    ("'ISO-8859-1'", "SELECT instr('a', '€')", "instr: search string: U+20AC at byte 0", E),
    ("'SHIFT_JIS'", "SELECT nls_decode(x'82')", r"nls_decode: result: not valid SHIFT_JIS at byte 0 of the result (\x82)", E),
    ("'AL16UTF16'", "SELECT nls_decode(x'D800')", "nls_decode: result: not valid AL16UTF16 at byte 0", E),
    # Integers.
    (None, "SELECT chr(-1)", "chr: code: value -1 is out of range (0 to 4294967295)", E),
    (None, "SELECT chr('x' || CAST(x'FF' AS TEXT))", "chr: code: must be an integer", E),
    (None, "SELECT chr('99999999999999999999')", "chr: code: value 99999999999999999999 is out of range", E),
    (None, "SELECT instr('a', 'a', 1, 0)", "instr: occurrence: must be at least 1 (got 0)", E),
    (None, "SELECT instr('a', 'a', 1.5)", "instr: position: must be an integer", E),
    (None, "SELECT substr('a', 1, -1)", "substr: length: must not be negative", E),
    (None, "SELECT substr('a', 'x')", "substr: position: must be an integer", E),
    (None, "SELECT lpad('a', 3000000000)", "lpad: length: value 3000000000 is out of range", E),
    (None, "SELECT rpad('a', 2.5)", "rpad: length: must be an integer", E),
    # LIKE's patterns and escapes.
    (None, "SELECT 'a' LIKE 'a\\' ESCAPE '\\'", "like: pattern: malformed: the escape character must be followed by", E),
    (None, "SELECT 'a' LIKE 'a' ESCAPE 'ab'", "like: escape: must be a single character", E),
    (None, "SELECT 'a' LIKE 'a' ESCAPE 'é'", "like: escape: must be a one-byte character in AL32UTF8", E),
    ("'UTF32'", "SELECT 'a' LIKE 'a' ESCAPE '\\'", "like: escape: not available in UTF32", E),
    ("'AL16UTF16', NULL, 'byte'", "SELECT 'a' LIKE 'a'", "like: 'byte' semantics is not available in AL16UTF16", E),
    (None, "SELECT like_prefix('a\\b', '\\')", "like_prefix: pattern: malformed", E),
    (None, "SELECT like_prefix('a', 'xy')", "like_prefix: escape: must be a single character", E),
    ("'IBM930'", "SELECT like_prefix(x'0E455C6C')", "like_prefix: pattern: holds a character that cannot be copied", E),
    (None, "SELECT concat()", "concat: needs at least one argument", E),
    # Results beyond the length limit (set to 1000 bytes for these): SQLITE_TOOBIG.
    (None, "SELECT rpad('a', 2000, 'x')", "rpad: result: longer than the length limit (1000 bytes)", TOOBIG),
    ("'US7ASCII'", "SELECT lpad('a', 1001)", "lpad: result: longer than the length limit", TOOBIG),
    (None, "SELECT replace(printf('%.600c', 'a'), 'a', 'bb')", "replace: result: longer than the length limit", TOOBIG),
    (None, "SELECT concat(printf('%.600c', 'a'), printf('%.600c', 'b'))", "concat: result: longer than the length limit", TOOBIG),
    ("'AL32UTF8', 'und'", "SELECT upper(printf('%.400c', 'ΐ'))", "upper: result: longer than the length limit", TOOBIG),
    ("'AL16UTF16', 'und'", "SELECT upper(printf('%.400c', 'ΐ'))", "upper: result: longer than the length limit", TOOBIG),
    # Within the limit as UTF-8, though not in the set's own bytes: no error.
    ("'AL16UTF16'", "SELECT upper(printf('%.700c', 'a'))", None, None),
    ("'UTF32'", "SELECT lpad('a', 900, 'b')", None, None),
]


def main():
    con = sqlite3.connect(":memory:")
    con.enable_load_extension(True)
    con.load_extension(sys.argv[1])
    con.setlimit(sqlite3.SQLITE_LIMIT_LENGTH, 1000)
    failures = 0
    for session, sql, want, kind in CASES:
        con.execute("SELECT nls_session(%s)" % (session or "'AL32UTF8'")).fetchall()
        try:
            got = con.execute(sql).fetchall()
            if want is not None:
                print("fail %s: no error, got %r" % (sql, got))
                failures += 1
            continue
        except Exception as e:  # any exception: the kind is checked below
            error = e
        name = sql.split()[1].split("(")[0] if "LIKE" not in sql else "like"
        message = str(error)
        problems = []
        if want is None:
            problems.append("unexpected error")
        else:
            if not isinstance(error, kind):
                problems.append("raised %s, not %s" % (type(error).__name__, kind.__name__))
            if not message.startswith(want):
                problems.append("message does not start with %r" % want)
            if not re.match(r"^%s: " % re.escape(name), message):
                problems.append("does not name %s" % name)
        if problems:
            print("fail %s: %s (%s: %r)" % (sql, "; ".join(problems), type(error).__name__, message))
            failures += 1
    print("done %d %d" % (len(CASES), failures))


main()
