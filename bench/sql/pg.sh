#!/bin/sh
# bench_sql beside PostgreSQL 15: the same tables and queries in a throwaway cluster
# (initdb'd and started as the postgres user, reachable only on a Unix socket in a temporary
# directory, stopped and removed at the end), each query both with PostgreSQL's built-in and
# with lxk's PostgreSQL functions on the same rows. Prints two tables: PostgreSQL's
# built-ins beside lxk's functions in PostgreSQL (after checking, row by row, that both give
# the same answers), then bench_sql's own table with the built-ins' times added.
#
#   bench/sql/pg.sh [BENCH_SQL] [bench_sql options: --rows N --docs N --reps N --cpu N]
#
# Needs postgresql-15 (apt-get install postgresql-15), the extension built in the same build
# directory as BENCH_SQL (LXK_HOST_POSTGRES), and root, to run as postgres. The extension is
# installed into a private copy of the server's tree, never into the system's directories.
set -eu
BENCH=${1:-build/bench/sql/bench_sql}
[ $# -gt 0 ] && shift
PGBIN=/usr/lib/postgresql/15/bin
REPS=5
CPU=
prev=
for a in "$@"; do
  case $prev in
    --reps) REPS=$a ;;
    --cpu) CPU=$a ;;
  esac
  prev=$a
done
[ -x "$BENCH" ] || { echo "pg.sh: no $BENCH (build with -DLXK_BENCH=ON)" >&2; exit 2; }
[ -x "$PGBIN/initdb" ] || { echo "pg.sh: no $PGBIN/initdb (apt-get install postgresql-15)" >&2; exit 2; }
BUILD=$(cd "$(dirname "$BENCH")/../.." && pwd)
[ -f "$BUILD/postgres/lxk.so" ] ||
  { echo "pg.sh: no $BUILD/postgres/lxk.so (build the PostgreSQL extension)" >&2; exit 2; }

WORK=$(mktemp -d /tmp/lxk_pg.XXXXXX)
ROOT=$WORK/root
BIN=$ROOT$PGBIN
stop() {
  runuser -u postgres -- "$BIN/pg_ctl" -D "$WORK/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap stop EXIT INT TERM

# The server finds its share and library directories relative to its own binary: a copy of
# the binaries with the system's files linked beside the extension's.
DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr/local >/dev/null
mkdir -p "$BIN"
cp "$PGBIN/postgres" "$PGBIN/initdb" "$PGBIN/pg_ctl" "$BIN/"
for dir in "$(pg_config --sharedir)" "$(pg_config --pkglibdir)"; do
  mkdir -p "$ROOT$dir"
  cp -rsn "$dir/." "$ROOT$dir/"
done

"$BENCH" "$@" --dump "$WORK"
chown -R postgres "$WORK"
chmod 700 "$WORK"
runuser -u postgres -- "$BIN/initdb" -D "$WORK/data" --encoding=UTF8 --locale=C.UTF-8 \
  --auth=trust >/dev/null
PIN=
[ -n "$CPU" ] && PIN="taskset -c $CPU"
runuser -u postgres -- $PIN "$BIN/pg_ctl" -D "$WORK/data" -l "$WORK/log" -w \
  -o "-c listen_addresses='' -k $WORK -c max_parallel_workers_per_gather=0 -c jit=off -c shared_buffers=2GB -c work_mem=256MB" \
  start >/dev/null
psql() { runuser -u postgres -- /usr/bin/psql -X -q -v ON_ERROR_STOP=1 -h "$WORK" -d postgres "$@"; }

# The documents are stored uncompressed, as SQLite stores them.
psql <<SQL
CREATE EXTENSION lxk;
CREATE TABLE names (s text);
CREATE TABLE text (s text);
CREATE TABLE docs (s text);
ALTER TABLE docs ALTER COLUMN s SET STORAGE EXTERNAL;
\\copy names FROM '$WORK/names.tsv'
\\copy text FROM '$WORK/text.tsv'
\\copy docs FROM '$WORK/docs.tsv'
VACUUM ANALYZE;
SELECT count(*) FROM names; SELECT count(*) FROM text; SELECT count(length(s)) FROM docs;
SQL

# One script: per query and table, the rows where the built-in and lxk differ (once), then
# REPS runs of each, alternating which goes first; per table, REPS runs of the floor (a
# built-in C function that detoasts its argument and does nothing with it: the least a
# function call over the column costs). Each timed statement follows a marker line.
awk -F '\t' -v reps="$REPS" '
  function q(mark, setup, sql) {
    if (setup != "") print setup ";"
    print "\\echo @" mark
    print sql ";"
    if (setup != "") print "RESET ALL;"
  }
  {
    if ($3 != "")
      q(NR " diff", $7, "SELECT count(*) FROM " $2 " WHERE (" $6 ") IS DISTINCT FROM (" $5 ")")
    for (r = 0; r < reps; r++) {
      if ($3 != "" && r % 2 == 0) q(NR " pg", "", $3)
      q(NR " lxk", $7, $4)
      if ($3 != "" && r % 2 == 1) q(NR " pg", "", $3)
    }
    if (!($2 in seen)) {
      seen[$2] = 1
      for (r = 0; r < reps; r++) q($2 " floor", "", "SELECT count(*) FROM " $2 " WHERE s COLLATE \"C\" < \x27\x27")
    }
  }' "$WORK/queries.tsv" >"$WORK/run.sql"
{ printf '%s\n' '\timing on'; cat "$WORK/run.sql"; } | psql -t -A >"$WORK/out" 2>&1 ||
  { cat "$WORK/out" >&2; exit 1; }

# The medians; pg.tsv (the built-ins' medians) for bench_sql's table.
awk -F '\t' '
  function median(key,   n, a, b, x, v) {
    n = cnt[key]
    if (n == 0) return 0
    for (a = 0; a < n; a++) v[a] = t[key, a]
    for (a = 0; a < n; a++) for (b = a + 1; b < n; b++) if (v[b] < v[a]) { x = v[a]; v[a] = v[b]; v[b] = x }
    return v[int(n / 2)]
  }
  function fmt(ms) { return ms >= 100 ? sprintf("%.0f", ms) : ms >= 10 ? sprintf("%.1f", ms) : sprintf("%.2f", ms) }
  NR == FNR {
    if ($0 ~ /^@/) { key = substr($0, 2); answer = 1; next }
    if (key == "") next
    if ($0 ~ /^Time: /) { split($0, w, " "); t[key, cnt[key]++] = w[2]; key = ""; next }
    if (answer) { ans[key] = $0; answer = 0 }
    next
  }
  {
    label[FNR] = $1; table[FNR] = $2; haspg[FNR] = ($3 != ""); lines = FNR
    if (length($1) > width) width = length($1)
  }
  END {
    if (width < 5) width = 5
    row = "%-" width "s %-5s %9s %9s %8s %9s %8s %8s\n"
    printf row, "query", "table", "pg ms", "lxk ms", "lxk/pg", "floor ms", "floor %", "differ"
    for (i = 1; i <= lines; i++) {
      p = median(i " pg"); l = median(i " lxk"); f = median(table[i] " floor")
      if (haspg[i]) printf "%s\t%s\t%s\n", label[i], table[i], p >out
      ratio = (haspg[i] && l > 0 && p > 0) ? sprintf("%.2f", l / p) : "-"
      share = (l > 0) ? sprintf("%.0f", 100 * f / l) : "-"
      printf row, label[i], table[i], (haspg[i] ? fmt(p) : "-"), fmt(l), ratio, fmt(f), share,
        (haspg[i] ? ans[i " diff"] : "-")
    }
  }' out="$WORK/pg.tsv" "$WORK/out" "$WORK/queries.tsv"
echo

"$BENCH" "$@" --pg "$WORK/pg.tsv"
