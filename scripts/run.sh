#!/usr/bin/env bash
# Set-up and the guide: packages, a release build, then the bundled demo visit on the
# headless host, printing each screen change and log line as it happens.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target vesmara
exec build/release/vesmara --headless --echo --script examples/demo.visit \
  --prefs build/release/demo-prefs.xml --fresh-prefs "$@"
