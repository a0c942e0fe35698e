#!/usr/bin/env bash
# The main job: builds the SQLite extension and opens a sqlite3 session with it loaded, at a
# prompt for your own queries. With --examples it first runs every examples/*.sql in order.
# Usage: ./run.sh [--examples] [database-file]   (default: an in-memory database; JOBS=n
# limits the build)
set -euo pipefail
cd "$(dirname "$0")"

examples=0
if [ "${1:-}" = "--examples" ]; then
  examples=1
  shift
fi

tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target lxksqlite >/dev/null

init="build/run-init.sql"
{
  echo ".load ./build/lxksqlite"
  echo ".headers on"
  echo ".mode table"
  if [ "$examples" = 1 ]; then
    for f in examples/*.sql; do
      echo ".print"
      echo ".print ==== $f"
      echo ".read $f"
    done
  fi
  echo "SELECT nls_session('AL32UTF8') AS session;"
  echo ".print lxk is loaded: like, instr, substr, replace, translate, upper, lower, initcap,"
  echo ".print trim, lpad, rpad, concat, ascii, chr and the others now work in the session above."
  echo ".print Change it with nls_session(charset [, collation [, semantics]]); list the sets with"
  echo ".print SELECT value FROM json_each(nls_charsets()); ./run.sh --examples shows worked examples."
} >"$init"

exec sqlite3 -init "$init" "${1:-:memory:}"
