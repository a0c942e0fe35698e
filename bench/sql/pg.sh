#!/bin/sh
# bench_sql beside PostgreSQL 15: the same tables and queries in a throwaway cluster
# (initdb'd and started as the postgres user, reachable only on a Unix socket in a temporary
# directory, stopped and removed at the end), then one table with both.
#
#   bench/sql/pg.sh [BENCH_SQL] [bench_sql options: --rows N --docs N --reps N --cpu N]
#
# Needs postgresql-15 (apt-get install postgresql-15) and root, to run as postgres.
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

WORK=$(mktemp -d /tmp/lxk_pg.XXXXXX)
stop() {
  runuser -u postgres -- "$PGBIN/pg_ctl" -D "$WORK/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap stop EXIT INT TERM

"$BENCH" "$@" --dump "$WORK"
chown -R postgres "$WORK"
chmod 700 "$WORK"
runuser -u postgres -- "$PGBIN/initdb" -D "$WORK/data" --encoding=UTF8 --locale=C.UTF-8 \
  --auth=trust >/dev/null
PIN=
[ -n "$CPU" ] && PIN="taskset -c $CPU"
runuser -u postgres -- $PIN "$PGBIN/pg_ctl" -D "$WORK/data" -l "$WORK/log" -w \
  -o "-c listen_addresses='' -k $WORK -c max_parallel_workers_per_gather=0 -c jit=off -c shared_buffers=2GB -c work_mem=256MB" \
  start >/dev/null
psql() { runuser -u postgres -- /usr/bin/psql -X -q -v ON_ERROR_STOP=1 -h "$WORK" -d postgres "$@"; }

# The documents are stored uncompressed, as SQLite stores them.
psql <<SQL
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

# Each query REPS times, timed by psql; the median of each into pg.tsv.
awk -F '\t' -v reps="$REPS" '{ for (r = 0; r < reps; r++) print $3 ";" }' "$WORK/queries.tsv" \
  >"$WORK/run.sql"
{ printf '%s\n' '\timing on'; cat "$WORK/run.sql"; } | psql -t -A 2>&1 | sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p' \
  >"$WORK/times"
awk -F '\t' -v reps="$REPS" '
  NR == FNR { t[NR] = $1; next }
  {
    n = 0
    for (r = 0; r < reps; r++) v[n++] = t[++i]
    for (a = 0; a < n; a++) for (b = a + 1; b < n; b++) if (v[b] < v[a]) { x = v[a]; v[a] = v[b]; v[b] = x }
    printf "%s\t%s\t%s\n", $1, $2, v[int(n / 2)]
  }' "$WORK/times" "$WORK/queries.tsv" >"$WORK/pg.tsv"

"$BENCH" "$@" --pg "$WORK/pg.tsv"
