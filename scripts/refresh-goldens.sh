#!/usr/bin/env bash
# Draws the golden screenshots (tests/render/golden/*.png) anew from the current renderer and
# screens, after an intended change to what the screens look like. Look at every picture it
# names before committing it: the golden test passes from then on whatever they show.
#
#   bash scripts/refresh-goldens.sh [BUILD_DIR]     # default build/debug (configured if need be)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/debug}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target test_render

# The golden test writes instead of comparing when asked to, and skips.
(cd "$build/tests" && VESMARA_REFRESH_GOLDENS=1 ./test_render --gtest_filter='Screens/GoldenTest.*' \
  --gtest_brief=1) | sed -n 's/.*\(wrote .*\)/\1/p'
# And compares once more, as ctest will.
(cd "$build/tests" && ./test_render --gtest_filter='Screens/GoldenTest.*' --gtest_brief=1)
