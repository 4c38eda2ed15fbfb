#!/usr/bin/env bash
# Set-up and every test: packages, then a GCC build under ASan + UBSan (warnings as errors)
# with all tests and visits, the Clang fuzz build (warnings as errors) with a short run of each
# fuzz target on its corpus, and a GCC release build with one quick pass of each benchmark.
# (`cmake --preset debug && cmake --build build/debug && ctest --preset debug` is the quick
# local loop.)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

step() { printf '\n=== %s\n' "$*"; }

step "ASan + UBSan build (GCC, warnings as errors) and tests"
cmake --preset asan -DVESMARA_WERROR=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" ctest --preset asan -j "$JOBS"

step "fuzz build (Clang, libFuzzer, warnings as errors) and short fuzz runs"
cmake --preset fuzz -DVESMARA_WERROR=ON >/dev/null
cmake --build build/fuzz -j "$JOBS"
for target in build/fuzz/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  corpus="fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
  echo "-- $name (${FUZZ_SECONDS}s)"
  "$target" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$work" 2>"$work.log" ||
    { tail -n 60 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done

step "benchmarks (one quick pass each)"
cmake --preset release -DVESMARA_WERROR=ON -DVESMARA_TESTS=OFF >/dev/null
cmake --build build/release -j "$JOBS"
for bench in build/release/bench/bench_*; do
  [[ -x "$bench" ]] || continue
  "$bench" --benchmark_min_time=0.05
done

step "all tests passed"
