#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds the consumer against it twice: with
# find_package(lxk) and with pkg-config. Both must run and report the build's version.
# Usage: run.sh BUILD_DIR WORK_DIR VERSION C_COMPILER
set -euo pipefail
build=$1 work=$2 version=$3 cc=$4
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
want="lxk $version: "

cmake -S "$here/consumer" -B "$work/cmake" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DLXK_VERSION="$version" >/dev/null
cmake --build "$work/cmake" >/dev/null
out=$("$work/cmake/consumer")
[[ $out == "$want"* ]] || { echo "find_package consumer printed: $out" >&2; exit 1; }

pc=$(find "$prefix" -name lxk.pc -print -quit)
export PKG_CONFIG_PATH="$(dirname "$pc")"
[ "$(pkg-config --modversion lxk)" = "$version" ] || { echo "pkg-config version differs" >&2; exit 1; }
libdir=$(pkg-config --variable=libdir lxk)
# shellcheck disable=SC2046
"$cc" -o "$work/pc-consumer" "$here/consumer/consumer.c" $(pkg-config --cflags --libs lxk) \
  -Wl,-rpath,"$libdir"
out=$("$work/pc-consumer")
[[ $out == "$want"* ]] || { echo "pkg-config consumer printed: $out" >&2; exit 1; }
echo "$out"
