#!/usr/bin/env bash
# Installs the Debian packages lxk builds and runs with, only those that are missing.
# --ci adds what CI needs beyond that: clang (clang-14 on Debian 12), for its clang builds,
# with its sanitizer and libFuzzer runtimes (libclang-rt-dev, only recommended by clang).
# --pg adds the PostgreSQL server and its headers (--ci adds them too).
# Uses sudo only when not running as root.
set -euo pipefail

# unicode-data and bzip2: Unicode's own test files (/usr/share/unicode) for the conformance tests.
packages=(cmake g++ make pkgconf libicu-dev libsqlite3-dev sqlite3 libgtest-dev
          libbenchmark-dev libpcre2-dev clang-format python3 git unicode-data bzip2)
[ "${1:-}" = --ci ] && packages+=(clang libclang-rt-dev)
# The PostgreSQL 15 server and headers, for the extension (host/postgres) and its tests.
case "${1:-}" in --ci | --pg) packages+=(postgresql-15 postgresql-server-dev-15) ;; esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
