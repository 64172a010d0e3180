#!/usr/bin/env bash
# Makes docs/main-window.png, the README's picture of the main window holding a small
# scene: builds the release editor (as scripts/run.sh does), starts it on a virtual X
# server, opens a scene written below with File > Open, switches the views to shaded
# drawing and takes a picture of the window.
# Usage: bash scripts/make_screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/main-window.png}
scripts/deps.sh xdotool imagemagick x11-utils
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --parallel "${J:-$(nproc)}" --target quillstone

work=$(mktemp -d)
trap 'kill "${editor:-}" "${xserver:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The scene: a few objects on the ground, the crate selected. Their meshes are written out
# with coloured vertices, so the shaded views show them in colour.
mesh() {  # kind (box, ball or post) r g b: a mesh block of unit size
  awk -v kind="$1" -v r="$2" -v g="$3" -v b="$4" 'function v(x, y, z, nx, ny, nz) {
      vx[nv] = x; vy[nv] = y; vz[nv] = z; wx[nv] = nx; wy[nv] = ny; wz[nv] = nz; return nv++ }
    function quad(a, b2, c, d) { f[nf++] = "4 " a " " b2 " " c " " d " 0 0 0 1 0 1 1 0 1" }
    function tri(a, b2, c) { f[nf++] = "3 " a " " b2 " " c " 0 0 0 1 0 1 1" }
    BEGIN {
      pi = atan2(0, -1); nv = 0; nf = 0
      if (kind == "box") {
        split("1 0 0 -1 0 0 0 1 0 0 -1 0 0 0 1 0 0 -1", n, " ")
        for (k = 0; k < 6; k++) {
          nx = n[3 * k + 1]; ny = n[3 * k + 2]; nz = n[3 * k + 3]
          ux = (nx != 0) ? 0 : (ny != 0 ? 0 : 1); uy = (nx != 0) ? 1 : 0; uz = (ny != 0) ? 1 : 0
          tx = ny * uz - nz * uy; ty = nz * ux - nx * uz; tz = nx * uy - ny * ux
          for (q = 0; q < 4; q++) {
            su = (q == 1 || q == 2) ? 0.5 : -0.5; sv = (q >= 2) ? 0.5 : -0.5
            i[q] = v(nx / 2 + su * ux + sv * tx, ny / 2 + su * uy + sv * ty, nz / 2 + su * uz + sv * tz, nx, ny, nz)
          }
          quad(i[0], i[1], i[2], i[3])
        }
      } else if (kind == "ball") {
        m = 12; s = 24
        for (a = 0; a <= m; a++) for (c = 0; c <= s; c++) {
          t = pi * a / m; p = 2 * pi * c / s
          x = sin(t) * cos(p); y = cos(t); z = sin(t) * sin(p); v(x / 2, y / 2, z / 2, x, y, z)
        }
        for (a = 0; a < m; a++) for (c = 0; c < s; c++) {
          p00 = a * (s + 1) + c; p01 = p00 + 1; p10 = p00 + s + 1; p11 = p10 + 1
          if (a == 0) tri(p00, p11, p10); else if (a == m - 1) tri(p00, p01, p10)
          else quad(p00, p01, p11, p10)
        }
      } else {
        s = 24
        for (c = 0; c <= s; c++) {
          p = 2 * pi * c / s; x = cos(p); z = sin(p)
          v(x / 2, -0.5, z / 2, x, 0, z); v(x / 2, 0.5, z / 2, x, 0, z)
        }
        for (c = 0; c < s; c++) quad(2 * c, 2 * c + 1, 2 * c + 3, 2 * c + 2)
        top = v(0, 0.5, 0, 0, 1, 0); bottom = v(0, -0.5, 0, 0, -1, 0)
        for (c = 0; c <= s; c++) {
          p = 2 * pi * c / s; x = cos(p) / 2; z = sin(p) / 2
          t0[c] = v(x, 0.5, z, 0, 1, 0); b0[c] = v(x, -0.5, z, 0, -1, 0)
        }
        for (c = 0; c < s; c++) { tri(top, t0[c + 1], t0[c]); tri(bottom, b0[c], b0[c + 1]) }
      }
      print nv
      for (k = 0; k < nv; k++) printf "%.4f %.4f %.4f %.4f %.4f %.4f %s %s %s 0 0\n", vx[k], vy[k], vz[k], wx[k], wy[k], wz[k], r, g, b
      print nf
      for (k = 0; k < nf; k++) print f[k]
    }'
}
node() {  # id name primitive x y z rotation-y sx sy sz selected, then the mesh block
  printf 'BEGINNODE\nID %s\nTYPE object\nPARENT 0\nNAME %s\nPOS %s %s %s\nROT 0 %s 0\n' "$1" "$2" "$4" "$5" "$6" "$7"
  printf 'SCL %s %s %s\nVIS 1\nLOCK 0\nPRIM %s\nCOLOR 1 1 1\nTEXID 0\nBLEND 0\nSEL %s\n' \
    "$8" "$9" "${10}" "$3" "${11}"
  cat
  printf 'ENDNODE\n'
}
{
  printf '#Quillstone\nVERSION 8\nNOENV\nNOTEX\nNODES 6\n'
  mesh box 0.42 0.5 0.42 | node 1 Ground 0 0 -0.1 0 0 8 0.2 8 0
  mesh box 0.85 0.55 0.3 | node 2 Crate 0 -1.6 0.5 0.4 20 1 1 1 1
  mesh ball 0.3 0.6 0.9 | node 3 Ball 1 0.4 0.6 -1.1 0 1.2 1.2 1.2 0
  mesh post 0.85 0.82 0.75 | node 4 Pillar 2 1.8 1 0.9 0 0.6 2 0.6 0
  mesh box 0.55 0.75 0.35 | node 5 Step 0 0.2 0.2 1.5 -15 1.6 0.4 0.8 0
  mesh ball 0.9 0.35 0.4 | node 6 Bead 1 -2.2 0.3 -1.6 0 0.6 0.6 0.6 0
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
sleep 3

# File > Open by its short-cut; the file dialog takes the path as typed.
xdotool windowfocus --sync "$window"
xdotool key ctrl+o
dialog=$(xdotool search --sync --onlyvisible --name '^Open' | head -1)
sleep 1
xdotool windowfocus --sync "$dialog"
xdotool type --delay 20 "$work/scene.qstn"
xdotool key Return
# The editor asks before it replaces its scene: yes.
sleep 1.5
question=$(xdotool search --onlyvisible --name '^Open' | head -1 || true)
if [ -n "$question" ]; then
  xdotool windowfocus --sync "$question"
  xdotool key Return
fi
for _ in $(seq 100); do
  xdotool search --onlyvisible --name '^Open' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 2
xdotool windowfocus --sync "$window"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The crate chosen in the hierarchy tree (its third row).
xdotool mousemove $((X + 57)) $((Y + 81)) click 1
sleep 0.5
# F frames the crate; the wheel takes the Perspective camera a step back from it and zooms
# the other views in.
xdotool mousemove $((X + 400)) $((Y + 200)) key f
sleep 0.5
xdotool click --repeat 2 --delay 50 5
xdotool mousemove $((X + 810)) $((Y + 200)) click --repeat 8 --delay 50 4
sleep 0.5
# View > Shaded: the menu bar's first title, four titles to the right, its first item.
xdotool mousemove $((X + 18)) $((Y + 8)) click 1
sleep 0.5
xdotool key Right Right Right Right Return
sleep 0.5
# The mouse off the views, so no crosshair shows.
xdotool mousemove $((X + 100)) $((Y + 400))
sleep 2
mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip -colors 256 "PNG8:$out"
echo "Wrote $out ($(stat -c %s "$out") bytes)"
