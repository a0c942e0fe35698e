#!/usr/bin/env bash
# The main job: builds the SQLite extension, opens a sqlite3 session with it loaded, runs
# every examples/*.sql in order, then leaves the session open for your own queries.
# Usage: ./run.sh [database-file]   (default: an in-memory database; JOBS=n limits the build)
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target lxksqlite >/dev/null

init="build/run-init.sql"
{
  echo ".load ./build/lxksqlite"
  echo ".headers on"
  echo ".mode table"
  for f in examples/*.sql; do
    echo ".print"
    echo ".print ==== $f"
    echo ".read $f"
  done
  echo "SELECT nls_session('AL32UTF8') AS session;"
  echo ".print"
  echo ".print Ready: the session above is in force; change it with nls_session(charset, collation, semantics)."
} >"$init"

exec sqlite3 -init "$init" "${1:-:memory:}"
