#!/usr/bin/env bash
# fuzz/run.sh TARGET SECONDS [BUILD_DIR]: runs one fuzz target for SECONDS seconds on a
# scratch copy of its seed corpus (new inputs land in BUILD_DIR/fuzz-work/TARGET, not in
# the repository). A failing input is written to BUILD_DIR/fuzz-work/TARGET-crashes; keep
# it in fuzz/regressions/TARGET/ once it is mended, so that every build replays it.
# The build is the clang ASan+UBSan one with -DLXK_FUZZ=ON (default dir: build-fuzz,
# configured and built here when it holds no fuzz_TARGET).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target=${1:?usage: fuzz/run.sh TARGET SECONDS [BUILD_DIR]}
seconds=${2:?usage: fuzz/run.sh TARGET SECONDS [BUILD_DIR]}
build=${3:-$here/../build-fuzz}
if [ ! -x "$build/fuzz/fuzz_$target" ]; then
  cmake -S "$here/.." -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLXK_SANITIZE=ON -DLXK_FUZZ=ON -DLXK_BENCH=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-6}" --target "fuzz_$target"
fi
work="$build/fuzz-work/$target"
crashes="$build/fuzz-work/$target-crashes"
mkdir -p "$work" "$crashes"
cp -n "$here/corpus/$target"/* "$work"/ 2>/dev/null || true
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
dirs=("$work")
[ -d "$here/regressions/$target" ] && dirs+=("$here/regressions/$target")
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=2048 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "${dirs[@]}"
