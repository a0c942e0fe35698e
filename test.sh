#!/usr/bin/env bash
# Builds everything and runs every test twice: in a normal build (build/, benchmarks built
# but not run) and in an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/).
# Each test program runs whole, in parts over the cores (ctest -L shard); for one test
# case at a time, use the per-case entries: ctest --test-dir build -LE shard -R <name>.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
jobs="${JOBS:-$(nproc)}"  # JOBS overrides the parallel level

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLXK_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build -L shard --output-on-failure -j "$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLXK_SANITIZE=ON -DLXK_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --test-dir build-asan -L shard --output-on-failure -j "$jobs"

# Formatting is reported, not enforced.
files=$(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || true)
if [ -n "$files" ] && command -v clang-format >/dev/null; then
  unformatted=$(for f in $files; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done)
  [ -n "$unformatted" ] && printf 'Not clang-formatted:\n%s\n' "$unformatted" >&2
fi
echo "All tests passed in both builds."
