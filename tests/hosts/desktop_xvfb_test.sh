#!/usr/bin/env bash
# The desktop guide in a real window on a virtual X display: it opens, reaches the home screen,
# walks the keyboard fix with the arrow keys, saves a screenshot with F12, opens a screen with a
# mouse tap, opens the heritage web page from there through the desktop's opener and quits with
# Esc; the deployment settings and the analytics outbox are the ones given, and the analytics
# key is printed nowhere. A second, short start with refused settings says so in one line.
#
#   desktop_xvfb_test.sh VESMARA ASSETS WORKDIR
#
# Exits 77 (skipped) only when there is no Xvfb to run; xdotool and python3 are required.
set -euo pipefail

vesmara=$1
assets=$2
work=$3

fail() {
  echo "FAIL: $*" >&2
  if [[ -f "$work/out.txt" ]]; then
    echo "--- the guide's output:" >&2
    tail -n 40 "$work/out.txt" >&2
  fi
  if [[ -f "$work/err.txt" ]]; then
    echo "--- its errors:" >&2
    grep -v '^ALSA lib' "$work/err.txt" | tail -n 40 >&2 || true
  fi
  exit 1
}

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: no Xvfb (Debian package xvfb)"
  exit 77
fi
command -v xdotool >/dev/null || fail "no xdotool (Debian package xdotool)"
command -v python3 >/dev/null || fail "no python3"

rm -rf "$work"
mkdir -p "$work"
cd "$work"

xvfb_pid=""
guide_pid=""
cleanup() {
  [[ -n "$guide_pid" ]] && kill "$guide_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Under the sanitizers the window's process is checked for memory errors but not for leaks: the
# X and GL libraries are unloaded before the leak check runs, and what they keep then shows with
# stacks that name no module, which no suppression can match.
if [[ -n "${ASAN_OPTIONS:-}" || -n "${LSAN_OPTIONS:-}" ]]; then
  guide_asan="${ASAN_OPTIONS:-}:detect_leaks=0"
else
  guide_asan="${ASAN_OPTIONS:-}"
fi

# A virtual display on a free number; Xvfb writes the number it took.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display.txt" 2>"$work/xvfb.txt" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display.txt" ]] && break
  sleep 0.1
done
[[ -s "$work/display.txt" ]] || fail "Xvfb did not start: $(cat "$work/xvfb.txt")"
export DISPLAY=":$(head -n1 "$work/display.txt")"

# A language already chosen, so the start screen moves on to the home screen.
printf 'launch\npref-int LanguageType 10\nquit\n' >"$work/seed.visit"
"$vesmara" --headless --script "$work/seed.visit" --assets "$assets" --prefs "$work/prefs.xml" \
  --fresh-prefs >/dev/null || fail "the preference file could not be seeded"

# The settings: a collector on this machine that nobody answers, a key, and a web page whose
# address holds characters a shell would act on.
key="k3y-never-printed-51f0"
cat >"$work/deployment.json" <<JSON
{
  "heritageWebUrl": "https://heritage.example.org/vesmara/?from=guide;x=\$(id)&y='z'",
  "analyticsEndpoint": "http://127.0.0.1:9/v1/batch",
  "analyticsKey": "$key"
}
JSON
# An opener of the test's own in place of the desktop's: it writes its argument count and its
# arguments, one a line.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$#" "\$@" >"$work/opened.txt"
SH
chmod +x "$work/bin/xdg-open"

PATH="$work/bin:$PATH" ASAN_OPTIONS="$guide_asan" "$vesmara" --assets "$assets" \
  --prefs "$work/prefs.xml" --deployment "$work/deployment.json" --print-fixes \
  >"$work/out.txt" 2>"$work/err.txt" &
guide_pid=$!

# Waits up to $2 seconds for a line of the guide's output matching the pattern $1.
wait_for() {
  for _ in $(seq $(($2 * 10))); do
    grep -q -- "$1" "$work/out.txt" && return 0
    kill -0 "$guide_pid" 2>/dev/null || fail "the guide ended while waiting for \"$1\""
    sleep 0.1
  done
  fail "no line \"$1\" within $2 s"
}

wait_for "screen: Resources/Scenes/HomeScene" 60
window=$(timeout 20 xdotool search --sync --name "Vesmara guide" | head -n1) ||
  fail "no window named \"Vesmara guide\""
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p')
[[ -n "$geometry" ]] || fail "the window's size cannot be read"

# Three steps north and one east, then the screenshot.
xdotool windowfocus --sync "$window"
xdotool key --delay 100 Up Up Up Right
for _ in $(seq 100); do
  (($(grep -c "fix: " "$work/out.txt") >= 5)) && break
  sleep 0.1
done
xdotool key F12
wait_for "screenshot .*\.png" 20
shot=$(sed -n 's/.*screenshot \(.*\.png\) ([0-9]*x[0-9]*)$/\1/p' "$work/out.txt" | tail -n1)
[[ -f "$shot" ]] || fail "the screenshot $shot was not written"
[[ "$(dirname "$shot")" == "$work" ]] || fail "the screenshot $shot is not in the working folder"

# The left button is a finger: a tap on the footer's right-hand button (settings), whose
# centre lies 3.6 % of the screen's height above its bottom edge, opens another screen.
screens=$(grep -c "screen: " "$work/out.txt")
width=${geometry%x*}
height=${geometry#*x}
phone=$((height - 28))
xdotool mousemove --window "$window" $((width * 73 / 100)) $((phone - phone * 36 / 1000)) click 1
for _ in $(seq 100); do
  (($(grep -c "screen: " "$work/out.txt") > screens)) && break
  sleep 0.1
done
(($(grep -c "screen: " "$work/out.txt") > screens)) || fail "a tap on the footer opened no screen"
grep "screen: " "$work/out.txt" | tail -n1 | grep -q "SettingScene" || fail "the tap did not open the settings"

# The heritage website button, across the middle 39 % of the screen's height from its top.
sleep 0.5
xdotool mousemove --window "$window" $((width / 2)) $((phone * 39 / 100)) click 1
wait_for "open address: " 20
for _ in $(seq 100); do
  [[ -s "$work/opened.txt" ]] && break
  sleep 0.1
done
[[ -s "$work/opened.txt" ]] || fail "the opener was not started"
printf '1\nhttps://heritage.example.org/vesmara/?from=guide;x=$(id)&y='"'z'"'\n' >"$work/want-opened.txt"
cmp -s "$work/opened.txt" "$work/want-opened.txt" ||
  fail "the opener got $(cat "$work/opened.txt"), not the one address as one argument"

xdotool key Escape
for _ in $(seq 200); do
  kill -0 "$guide_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$guide_pid" 2>/dev/null && fail "Esc did not end the guide within 20 s"
status=0
wait "$guide_pid" || status=$?
guide_pid=""
((status == 0)) || fail "the guide ended with status $status"

# The screenshot: the window's size, and a picture rather than one flat colour.
python3 - "$shot" "$geometry" <<'PY' || fail "the screenshot does not hold the window"
import struct, sys, zlib
path, geometry = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
pos, idat, header = 8, b"", None
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", body)
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
width, height, depth, colour = header[:4]
want = tuple(int(v) for v in geometry.split("x"))
print(f"screenshot {width}x{height}, window {want[0]}x{want[1]}")
assert (width, height) == want, "the screenshot is not the window's size"
assert depth == 8 and colour in (2, 6), f"unexpected PNG form {depth}/{colour}"
channels = 3 if colour == 2 else 4
raw = zlib.decompress(idat)
stride = width * channels
rows, prev, at = [], bytearray(stride), 0
for _ in range(height):
    kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for i in range(stride):
        a = line[i - channels] if i >= channels else 0
        b = prev[i]
        c = prev[i - channels] if i >= channels else 0
        if kind == 1: line[i] = (line[i] + a) & 255
        elif kind == 2: line[i] = (line[i] + b) & 255
        elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line))
    prev = line
colours = {row[i:i + 3] for row in rows for i in range(0, stride, channels)}
print(f"{len(colours)} distinct colours")
assert len(colours) >= 32, "the screenshot is (nearly) one flat colour"
# The status band at the bottom is dark; the home screen above it is light paper.
def brightness(y):
    row = rows[y]
    return sum(row[i] + row[i + 1] + row[i + 2] for i in range(0, stride, channels)) / (3 * width)
assert brightness(height - 3) < 80, "no dark status band at the bottom"
assert brightness(height // 2) > 120, "the guide's screen is not drawn above the band"
PY

# The walked fix: three 3 m steps north and one east of where it started.
python3 - "$work/out.txt" <<'PY' || fail "the walked fix did not move as the keys said"
import math, re, sys
fixes = [tuple(map(float, m.groups())) for m in
         re.finditer(r"fix: lon (-?[0-9.]+)  lat (-?[0-9.]+)  \S+ m  keyboard", open(sys.argv[1]).read())]
assert len(fixes) >= 5, f"{len(fixes)} keyboard fixes printed, expected the start and four steps"
(lon0, lat0), (lon1, lat1) = fixes[0], fixes[-1]
north = (lat1 - lat0) * math.pi / 180 * 6371008.8
east = (lon1 - lon0) * math.pi / 180 * 6371008.8 * math.cos(math.radians(lat0))
print(f"walked {north:.2f} m north and {east:.2f} m east from {lon0}, {lat0}")
# The guide keeps fixes in single precision: near 130 degrees east neighbouring longitudes are
# 1.5e-5 degrees (1.4 m) apart, latitudes near 33.5 degrees 0.4 m.
assert abs(north - 9.0) < 0.6 and abs(east - 3.0) < 1.0, "not 9 m north and 3 m east"
PY

grep -q 'name="LanguageType" value="10"' "$work/prefs.xml" || fail "the preferences were lost"

# Analytics: the outbox beside the preference file holds the screens' reports; the key shows in
# no output and no record.
grep -qF "analytics outbox $work/prefs.xml.outbox, collector http://127.0.0.1:9/v1/batch" \
  "$work/out.txt" || fail "the analytics outbox and collector were not announced"
[[ -s "$work/prefs.xml.outbox" ]] || fail "no analytics outbox beside the preference file"
grep -q '"call":"screen"' "$work/prefs.xml.outbox" || fail "the outbox holds no screen report"
for f in out.txt err.txt prefs.xml.outbox; do
  grep -qF "$key" "$work/$f" && fail "the analytics key shows in $f"
done

# Refused settings: one line naming the file and line at the start, the built-in ones apply,
# and the outbox named on the command line is the one used. SIGTERM quits as closing does.
printf '{\n  "heritageWebUrl": "https://heritage.example.org/",\n  "outboxCap": "many"\n}\n' \
  >"$work/refused.json"
ASAN_OPTIONS="$guide_asan" "$vesmara" --assets "$assets" --prefs "$work/prefs.xml" \
  --deployment "$work/refused.json" --outbox "$work/named.outbox" \
  >"$work/out.txt" 2>"$work/err.txt" &
guide_pid=$!
wait_for "screen: Resources/Scenes/HomeScene" 60
refused="deployment settings refused, the built-in ones apply: $work/refused.json:3:"
(($(grep -cF "$refused" "$work/out.txt") == 1)) || fail "not one line \"$refused\""
grep -qF "analytics outbox $work/named.outbox, collector none" "$work/out.txt" ||
  fail "the named outbox and the built-in settings were not announced"
kill -TERM "$guide_pid"
status=0
wait "$guide_pid" || status=$?
guide_pid=""
((status == 0)) || fail "the guide ended with status $status after SIGTERM"
grep -q '"call":"screen"' "$work/named.outbox" || fail "the named outbox holds no screen report"
echo "PASS"
