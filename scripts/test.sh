#!/usr/bin/env bash
# Set-up and every test: packages, then GCC debug (warnings as errors) with all tests and
# visits, the same under ASan + UBSan, the Clang fuzz build with a short run of each fuzz
# target on its corpus, and one quick pass of each benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-20}

step() { printf '\n=== %s\n' "$*"; }

step "debug build (GCC, warnings as errors) and tests"
cmake --preset debug -DVESMARA_WERROR=ON >/dev/null
cmake --build build/debug -j "$JOBS"
ctest --preset debug -j "$JOBS"

step "ASan + UBSan build and tests"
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
