#!/usr/bin/env bash
# Tests of the PostgreSQL extension against a real server: installs the extension from the
# build directory into a private copy of the server's tree, starts a throwaway cluster
# there owned by the postgres user on a Unix socket only, runs pg_regress (host/postgres/sql,
# expected) and the differential against the SQLite extension, and stops the cluster
# whatever happens.
#   tests/postgres/run.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?usage: tests/postgres/run.sh BUILD_DIR}")
sysbin=$(pg_config --bindir)
pgxs=$(dirname "$(pg_config --pgxs)")/..
regress="$pgxs/test/regress/pg_regress"

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
tmp=$(mktemp -d /tmp/lxk-pg.XXXXXX)
data="$tmp/data"
root="$tmp/root"
bindir="$root$sysbin"
stop() {
  as_pg "$bindir/pg_ctl" -D "$data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap stop EXIT

# A private copy of the server's tree: the server finds its share and library directories
# relative to its own binary, so the extension is installed there (DESTDIR) and never into
# the system's directories, which other builds on the machine may be writing.
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
mkdir -p "$bindir"
cp "$sysbin/postgres" "$sysbin/initdb" "$sysbin/pg_ctl" "$bindir/"
for dir in "$(pg_config --sharedir)" "$(pg_config --pkglibdir)"; do
  mkdir -p "$root$dir"
  cp -rsn "$dir/." "$root$dir/"
done
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$tmp"
as_pg "$bindir/initdb" -D "$data" -E UTF8 --locale=C.UTF-8 -U postgres -A trust >/dev/null
as_pg "$bindir/pg_ctl" -D "$data" -l "$tmp/server.log" -w -o "-c listen_addresses='' -k $tmp" start >/dev/null
export PGHOST=$tmp PGUSER=postgres

out="$tmp/regress"; mkdir -p "$out"
if ! "$regress" --inputdir=host/postgres --outputdir="$out" --bindir="$sysbin" \
    --host="$tmp" --user=postgres --dbname=lxk_regress \
    $(ls host/postgres/sql/*.sql | xargs -n 1 basename | sed 's/\.sql$//'); then
  cat "$out/regression.diffs" >&2 || true
  rm -rf "$build/postgres-results" && cp -r "$out/results" "$build/postgres-results" || true
  exit 1
fi
/usr/bin/python3 tests/postgres/differential.py "$build/lxksqlite.so"
/usr/bin/python3 tests/postgres/interrupt.py
