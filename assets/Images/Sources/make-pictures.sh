#!/usr/bin/env bash
# Redraws the help pictures (Images/Help/Help1_<lang>[-N].png) and the offline maps
# (Images/Title/StaticMap_<lang>.png) from the page screens in this folder, with the renderer of
# a built vesmara program:
#   bash assets/Images/Sources/make-pictures.sh [path/to/vesmara]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
images="$(dirname "$here")"
assets="$(dirname "$images")"
program="$(realpath "${1:-$(dirname "$assets")/build/release/vesmara}")"
prefs="$(mktemp -d)"
trap 'rm -rf "$prefs"' EXIT
mkdir -p "$images/Help" "$images/Title"
cd "$images"
"$program" --headless --script "$here/pictures.visit" --assets "$assets" \
    --prefs "$prefs/prefs.xml" --fresh-prefs
