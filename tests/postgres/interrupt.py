#!/usr/bin/env python3
"""Long calls stopped in the middle, against the running server of tests/postgres/run.sh.

statement_timeout and pg_cancel_backend stop a LIKE over a value of 256 MiB (every start of
the string tried by a pattern of '_') and a catastrophic regular expression under a time
limit it would not reach for days; each is stopped within a few seconds where the call would
run for much longer, with PostgreSQL's own error, and the same backend answers the next query.
Translate, lpad and the conversion of a long argument are stopped by statement_timeout the
same way. LXK_PG_TEST_1GIB=1 also runs the LIKE cases over a value of 1 GiB (PostgreSQL's
largest).
    interrupt.py        (PGHOST, PGUSER as for psql)
"""
import os
import subprocess
import sys
import time

APP = "lxk_interrupt"
# Stopped calls end this soon after the interrupt; uninterrupted they take at least twice as
# long (the LIKE a minute, translate and lpad several seconds, the regular expression days).
LATENCY = 3.0


def value(size):
    """SQL for a text value of size bytes of 'a', built from 1 KiB pieces."""
    return f"repeat(repeat('a', 1024), {size // 1024}) || repeat('a', {size % 1024})"


def like(size):
    # Every start of the second segment matches 60 units before its 'b' fails: run to its
    # end, the call takes about a minute for 256 MiB here.
    return f"SELECT lxk.like({value(size)}, '%a%' || repeat('a_', 30) || 'b%')"


# Other long walks: translate walks the from-list for each of 256 Mi characters, lpad copies
# its two-character pad 250 million times, and a session in SHIFT_JIS converts 256 MiB of
# text into its set and back.
OTHERS = {
    "translate": f"SELECT length(lxk.translate({value(256 << 20)}, 'ba', 'dc'))",
    "lpad": "SELECT length(lxk.lpad('x', 500000000, 'xy'))",
    "upper in SHIFT_JIS": f"SET lxk.charset = 'SHIFT_JIS';\nSELECT length(lxk.upper({value(256 << 20)}))",
}

REGEXP = ("SET lxk.regexp_time_limit = 2000000000;\n"
          "SELECT lxk.regexp_like(repeat('a', 40) || 'b', '^(a+)+$')")


def session(long_query, before=""):
    """A psql session: its pid, the long query, then its pid and a call again."""
    script = f"""\\set VERBOSITY terse
SET application_name = '{APP}';
SELECT 'pid', pg_backend_pid();
{before}
{long_query};
RESET statement_timeout;
SELECT 'after', pg_backend_pid(), lxk.upper('ok');
"""
    return subprocess.Popen(["psql", "-X", "-At", "-F", " ", "-d", "postgres"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True), script


def check(name, proc, out, err, started, expected):
    elapsed = time.monotonic() - started
    lines = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    ok = (expected in err and "pid" in lines and
          lines.get("after") == f"{lines['pid']} OK" and elapsed < LATENCY)
    print(f"{name}: stopped {elapsed:.2f} s after the interrupt")
    if not ok:
        raise SystemExit(f"{name} failed ({elapsed:.2f} s):\n{out}\n{err}")


def timeout_case(name, long_query, ms=500):
    proc, script = session(long_query, f"SET statement_timeout = '{ms}ms';")
    started = time.monotonic()
    out, err = proc.communicate(script)
    # The interrupt comes ms after the statement starts.
    check(name, proc, out, err, started + ms / 1000, "canceling statement due to statement timeout")


def cancel_case(name, long_query, after=1.0):
    """Cancels the statement once it has run for `after` seconds (past building its value)."""
    proc, script = session(long_query)
    proc.stdin.write(script)
    proc.stdin.close()
    query = (f"SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE application_name = '{APP}'"
             f" AND state = 'active' AND now() - query_start > interval '{after} s'")
    deadline = time.monotonic() + 60
    while True:
        r = subprocess.run(["psql", "-X", "-At", "-d", "postgres", "-c", query], capture_output=True,
                           text=True, check=True)
        if r.stdout.strip() == "t":
            break
        if proc.poll() is not None or time.monotonic() > deadline:
            raise SystemExit(f"{name}: the statement ended before it was cancelled\n"
                             f"{proc.stdout.read()}\n{proc.stderr.read()}")
        time.sleep(0.05)
    started = time.monotonic()
    out, err = proc.stdout.read(), proc.stderr.read()
    proc.wait()
    check(name, proc, out, err, started, "canceling statement due to user request")


def main():
    subprocess.run(["psql", "-X", "-q", "-d", "postgres", "-c", "CREATE EXTENSION IF NOT EXISTS lxk"],
                   check=True)
    sizes = [256 << 20]
    if os.environ.get("LXK_PG_TEST_1GIB") == "1":
        sizes.append((1 << 30) - 5)  # the largest text value: MaxAllocSize less the header
    for size in sizes:
        timeout_case(f"like over {size} bytes, statement_timeout", like(size), ms=1500 if size > 1 << 28 else 500)
        cancel_case(f"like over {size} bytes, pg_cancel_backend", like(size), after=2.0 if size > 1 << 28 else 1.0)
    for name, query in OTHERS.items():
        timeout_case(f"{name}, statement_timeout", query)
    timeout_case("catastrophic regexp, statement_timeout", REGEXP)
    cancel_case("catastrophic regexp, pg_cancel_backend", REGEXP, after=0.5)


if __name__ == "__main__":
    sys.exit(main())
