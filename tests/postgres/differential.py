#!/usr/bin/python3
"""Every function of the PostgreSQL extension against the SQLite extension, on the same
generated rows, in several character sets, collations and semantics. Both hosts run the
same kernels, so any difference is a fault of one host's argument conversion, sizing,
NULL handling or result conversion.

    differential.py LXKSQLITE_SO        (PGHOST, PGUSER as for psql)
"""
import random
import sqlite3
import subprocess
import sys

# Sets, collations, semantics; the alphabet each row is drawn from (all of it in the set).
SESSIONS = [
    ("AL32UTF8", "", "char", "abcABC xyz%_\\éßİı日本語€😀ǅ"),
    ("AL32UTF8", "de", "char", "abcABC xyzäöüßẞ%_"),
    ("AL32UTF8", "fr-u-ks-level1", "char", "aAeEéÉèçÇ xyz%_"),
    ("AL32UTF8", "", "byte", "abc é日本%_"),
    ("AL32UTF8", "", "codepoint", "ab e\u0301 한글%_😀"),
    ("ISO-8859-1", "", "char", "abcABC xyzàéîõüßÿ%_"),
    ("WINDOWS-1252", "de", "char", "abc ABC€äöüß%_"),
    ("SHIFT_JIS", "", "char", "abcABC 日本語テキストｱｲｳ%_"),
    ("EUC-KR", "", "char", "abc 한국어%_"),
    ("IBM037", "", "char", "abcABC xyz%_"),
    ("AL16UTF16", "", "char", "abcAB 日本😀%_"),
]

SEP = "\x1f"
NULL = "\x1e"

# name, SQL arguments over the row's columns s, t, u and integers i, j; the same text
# calls lxk.NAME in PostgreSQL and NAME in SQLite.
CALLS = [
    ("upper", "s"), ("lower", "s"), ("initcap", "s"),
    ("like", "s, t"), ("like", "s, u"), ("like", "s, u, '#'"),
    ("instr", "s, t"), ("instr", "s, v, i"), ("instr", "s, v, i, j + 1"),
    ("substr", "s, i"), ("substr", "s, i, j"),
    ("replace", "s, v, t"), ("replace", "s, v"),
    ("translate", "s, v, t"),
    ("trim", "s"), ("ltrim", "s, v"), ("rtrim", "s, v"),
    ("lpad", "s, j, t"), ("rpad", "s, j"), ("rpad", "s, j, v"),
    ("concat", "s, t, v"),
    ("ascii", "s"),
    ("asciistr", "s"), ("asciistr", "s, 'AL16UTF16'"), ("unistr", "asciistr(s)"),
    ("convert_check", "s, 'US7ASCII'"), ("convert_check", "s, 'ISO-8859-1', 'ignore_trailing'"),
    ("convert_check_at", "s, 'US7ASCII'"), ("convert_check_at", "s, 'SHIFT_JIS'"),
    ("regexp_like", "s, v"), ("regexp_like", "s, v, 'i'"), ("regexp_count", "s, v, j + 1"),
    ("regexp_instr", "s, v, j + 1, 1, 1"), ("regexp_substr", "s, v || '.?', 1, 2"),
    ("regexp_replace", "s, v, t"), ("regexp_replace", "s, v || '+', t, 2, 0, 'i'"),
]


def rows_for(rng, alphabet, n):
    out = []
    for _ in range(n):
        s = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 12)))
        t = "".join(rng.choice(alphabet) for _ in range(rng.randint(0, 3)))
        # A pattern: pieces of s with wildcards between.
        u = "".join(c if rng.random() < 0.6 else rng.choice("%_") for c in s[: rng.randint(0, 8)])
        if rng.random() < 0.5:
            u += "%"
        v = s[rng.randint(0, len(s)) :][: rng.randint(1, 2)] if s else "a"
        i = rng.randint(-6, 14)
        j = rng.randint(0, 8)
        out.append((s, t, u, v, i, j))
    return out


def sql_literal(x):
    if isinstance(x, int):
        return str(x)
    return "'" + x.replace("'", "''") + "'"


def norm(x):
    if x is None:
        return NULL
    if isinstance(x, bool):
        return "1" if x else "0"
    return str(x)


def sqlite_call(name, args):
    # SQLite's like() takes the pattern first (x LIKE p calls like(p, x)).
    if name == "like":
        a = [x.strip() for x in args.split(",")]
        a[0], a[1] = a[1], a[0]
        args = ", ".join(a)
    return f"{name}({args})"


def sqlite_answers(so, charset, collation, semantics, rows):
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(so)
    db.execute("SELECT nls_session(?, ?, ?)", (charset, collation, semantics))
    answers = []
    for name, args in CALLS:
        col = []
        q = f"SELECT {sqlite_call(name, args)} FROM (SELECT ? AS s, ? AS t, ? AS u, ? AS v, ? AS i, ? AS j)"
        for r in rows:
            try:
                (value,) = db.execute(q, r).fetchone()
                col.append(norm(value))
            except sqlite3.Error:
                col.append("ERR")
        answers.append(col)
    return answers


PG_PREAMBLE = """
CREATE FUNCTION pg_temp.ev(q text) RETURNS text LANGUAGE plpgsql AS $f$
DECLARE r text;
BEGIN
  EXECUTE q INTO r;
  RETURN coalesce(r, E'\\x1e');
EXCEPTION WHEN OTHERS THEN
  RETURN 'ERR: ' || SQLSTATE || ' ' || SQLERRM;
END $f$;
"""


def pg_answers(charset, collation, semantics, rows):
    lines = [
        PG_PREAMBLE,
        f"SET lxk.charset = {sql_literal(charset)};",
        f"SET lxk.\"collation\" = {sql_literal(collation)};",
        f"SET lxk.semantics = {sql_literal(semantics)};",
    ]
    for name, args in CALLS:
        # A call nested in the arguments is lxk's too.
        e = f"lxk.{name}({args.replace('asciistr(', 'lxk.asciistr(')})"
        if name in ("like", "regexp_like"):
            e = f"CASE WHEN {e} THEN 1 ELSE 0 END"
        for r in rows:
            values = ", ".join(sql_literal(x) for x in r)
            q = f"SELECT ({e})::text FROM (VALUES ({values})) AS r(s, t, u, v, i, j)"
            lines.append(f"SELECT pg_temp.ev({sql_literal(q)});")
    p = subprocess.run(
        ["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-d", "postgres"],
        input="\n".join(lines) + "\n", capture_output=True, text=True,
    )
    if p.returncode != 0:
        raise SystemExit(f"psql failed in {charset}/{collation}/{semantics}:\n{p.stderr}")
    out = p.stdout.split("\n")[:-1]
    if len(out) != len(CALLS) * len(rows):
        raise SystemExit(f"psql gave {len(out)} answers for {len(CALLS) * len(rows)} calls")
    return [out[c * len(rows) : (c + 1) * len(rows)] for c in range(len(CALLS))]


def main():
    so = sys.argv[1]
    subprocess.run(["psql", "-X", "-q", "-d", "postgres", "-c", "CREATE EXTENSION IF NOT EXISTS lxk"],
                   check=True)
    rng = random.Random(20270103)
    failures = 0
    compared = 0
    for charset, collation, semantics, alphabet in SESSIONS:
        rows = rows_for(rng, alphabet, 60)
        want = sqlite_answers(so, charset, collation, semantics, rows)
        got = pg_answers(charset, collation, semantics, rows)
        for c, (name, args) in enumerate(CALLS):
            for k, row in enumerate(rows):
                compared += 1
                if want[c][k] != (got[c][k][:3] if got[c][k].startswith("ERR") else got[c][k]):
                    failures += 1
                    if failures <= 20:
                        print(f"{charset}/{collation or 'binary'}/{semantics}: {name}({args}) on "
                              f"{row!r}: sqlite {want[c][k]!r}, postgres {got[c][k]!r}")
    print(f"differential: {compared} answers compared, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
