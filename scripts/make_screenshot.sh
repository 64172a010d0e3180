#!/usr/bin/env bash
# Makes docs/main-window.png, the README's picture of the main window holding a small
# scene: builds the release editor (as scripts/run.sh does), starts it on a virtual X
# server, opens a scene written below with File > Open, switches the views to shaded
# drawing and takes a picture of the screen.
# Usage: bash scripts/make_screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/main-window.png}
scripts/deps.sh xdotool imagemagick
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --parallel "${J:-$(nproc)}" --target quillstone

work=$(mktemp -d)
trap 'kill "${editor:-}" "${xserver:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The scene: a few primitives on the ground, the first of them selected. An object's mesh
# count of 0 keeps the mesh its primitive type builds.
node() {  # id name type x y z ry sx sy sz r g b selected
  printf 'BEGINNODE\nID %s\nTYPE object\nPARENT 0\nNAME %s\nPOS %s %s %s\nROT 0 %s 0\n' "$1" "$2" "$4" "$5" "$6" "$7"
  printf 'SCL %s %s %s\nVIS 1\nLOCK 0\nPRIM %s\nCOLOR %s %s %s\nTEXID 0\nBLEND 0\nSEL %s\n0\nENDNODE\n' \
    "$8" "$9" "${10}" "$3" "${11}" "${12}" "${13}" "${14}"
}
{
  printf '#Quillstone\nVERSION 8\nNOENV\nNOTEX\nNODES 5\n'
  node 1 Ground 5 0 0 0 0 8 1 8 0.45 0.5 0.45 0
  node 2 Crate 0 -1.6 0.5 0.4 20 1 1 1 0.85 0.55 0.3 1
  node 3 Ball 1 0.2 0.6 -0.9 0 0.6 0.6 0.6 0.3 0.6 0.9 0
  node 4 Pillar 2 1.7 0.9 0.6 0 0.4 0.9 0.4 0.8 0.8 0.75 0
  node 5 Ring 4 -0.2 0.25 1.4 0 0.7 0.7 0.7 0.9 0.35 0.4 0
} >"$work/scene.qstn"

# A display of its own, the size of a common laptop screen.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1366x800x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
# The program folder of the release build is where autosaves go: keep them apart.
cp build-release/app/quillstone "$work/"
"$work/quillstone" >/dev/null 2>&1 &
editor=$!
window=$(xdotool search --sync --onlyvisible --name '^Quillstone$' | head -1)
sleep 2

# File > Open by its short-cut; the file dialog takes the path as typed.
xdotool windowfocus --sync "$window" key ctrl+o
sleep 1.5
xdotool type --delay 20 "$work/scene.qstn"
xdotool key Return
sleep 2
# View > Shaded: the menu bar's first title, then four titles to the right.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 18)) $((Y + 10)) click 1
sleep 0.5
xdotool key Right Right Right Right Return
sleep 0.5
# The mouse off the views, so no crosshair shows.
xdotool mousemove $((X + 100)) $((Y + 200))
sleep 2
mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip -colors 256 "PNG8:$out"
echo "Wrote $out ($(stat -c %s "$out") bytes)"
