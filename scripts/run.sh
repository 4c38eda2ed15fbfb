#!/usr/bin/env bash
# Set-up and the guide: packages, a release build, then
# - with a display ($DISPLAY or $WAYLAND_DISPLAY set): the guide in a window (the desktop host;
#   keys and mouse in README.md), with its preferences in build/release/vesmara-prefs.xml;
# - without one: the bundled demo visit on the headless host, printing each screen change and
#   log line as it happens and writing its screenshots into screenshots/.
# Extra arguments go to the program (e.g. --gpx examples/tracks/vesmara-walk.gpx --speed 4).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target vesmara

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/release/vesmara --prefs build/release/vesmara-prefs.xml "$@"
fi

echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set): running the demo visit."
mkdir -p screenshots
status=0
(cd screenshots && ../build/release/vesmara --headless --echo --script ../examples/demo.visit \
  --assets ../assets --prefs ../build/release/demo-prefs.xml --fresh-prefs "$@") || status=$?
echo "Screenshots of the visit are in $PWD/screenshots/:"
ls -1 screenshots/demo-*.png 2>/dev/null | sed 's/^/  /'
exit "$status"
