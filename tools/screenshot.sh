#!/usr/bin/env bash
# The README's screenshots: the real program on the simulated camera, under a
# virtual display, driven by clicks at the controls' fixed positions.
#   tools/screenshot.sh [build-dir] [output-dir]
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-docs}
mkdir -p "$OUT"

export DISPLAY=:${SCREENSHOT_DISPLAY:-97}
Xvfb "$DISPLAY" -screen 0 760x520x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
APP=
trap 'kill $APP $XVFB 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$BUILD/bin/linecam" &
APP=$!
WIN=$(xdotool search --sync --onlyvisible --name "Quillet - Vandro Example" | head -n 1)
sleep 1

click() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; sleep "${3:-0.5}"; }

import -window root "$OUT/start.png"
click 44 20          # EnumDevice: lists the cameras and opens the first
click 413 20 2       # Start at the start-up settings: the line runs
# The pointer near the top of the strongest line (mercury 546 nm, pixel 620):
# its read-out, and the rates in the corner.
xdotool mousemove --window "$WIN" 346 172
sleep 1
import -window root "$OUT/live.png"

# The line-scan image under the line (Alt+I), in colour, the pointer on it.
xdotool key --window "$WIN" alt+i
sleep 1
click 417 226 0.5    # the palette list
xdotool key Down Return
sleep 2.5
xdotool mousemove --window "$WIN" 400 290
sleep 1
import -window root "$OUT/image.png"
xdotool key --window "$WIN" alt+i   # off again, as the window opens
sleep 0.5

xdotool mousemove --window "$WIN" 76 123 click 1 key ctrl+a type 20000   # exposure field
sleep 0.3
click 53 149         # Set ExpTime: the strongest line now clips
# Six wheel steps around pixel 690, then the pointer on the clipped line.
xdotool mousemove --window "$WIN" 360 250
for _ in 1 2 3 4 5 6; do xdotool click 4; sleep 0.1; done
xdotool mousemove --window "$WIN" 305 64
sleep 1.5
import -window root "$OUT/zoomed.png"
click 400 250 0.2    # the chart takes the keyboard (a click is no zoom)
xdotool key --window "$WIN" Home   # back to the full range
sleep 0.3

# The chart's menu (right click), with the statistics (S) of the mean of 16
# lines (Ctrl+3) in the corner.
xdotool key --window "$WIN" s ctrl+3
sleep 1.5
click 230 140 0      # so that the menu opens at the pointer
xdotool click 3
sleep 1
import -window root "$OUT/tools.png"
xdotool key Escape
sleep 0.3

# Peaks found (P) on the lamp's lines, the clipped one marked saturated,
# over a max hold (M) of the pulsing lines; statistics off, no mean.
click 400 250 0.2
xdotool key --window "$WIN" s ctrl+1 p m
sleep 3
xdotool mousemove --window "$WIN" 700 500
sleep 0.5
import -window root "$OUT/peaks.png"
xdotool key --window "$WIN" p m
sleep 0.3

# Pixel over time for the pixel under the pointer on the image, from the
# image's menu (its entry near the bottom of the menu the screen's height
# holds at the top), below the image; the pointer on it for the read-out.
xdotool key --window "$WIN" alt+i
sleep 2
xdotool mousemove --window "$WIN" 346 380 click 3
sleep 1
xdotool key Up Return   # Pixel over time (pixel N): the menu's last entry that is enabled
sleep 3
xdotool mousemove 520 400   # on the screen, as the menu's entry: the view then follows the pointer
sleep 0.3
xdotool mousemove 525 405
sleep 1
import -window root "$OUT/pixeltime.png"
xdotool key --window "$WIN" Escape alt+i
sleep 0.5

# The pixel axis calibrated: five of the lamp's lines (README) pasted into
# the calibration window (Ctrl+V) and applied (Return), peaks found (P) on a
# mean of 16 lines (Ctrl+3) labelled in nm, the pointer on the green line.
xdotool mousemove --window "$WIN" 76 123 click 1 key ctrl+a type 10000   # exposure field
sleep 0.3
click 53 149         # Set ExpTime: the strongest line below full scale again
click 400 250 0.2
xdotool key --window "$WIN" ctrl+3 p
sleep 1
xdotool mousemove --window "$WIN" 230 140 click 3
sleep 1
xdotool key Up Up Return   # Calibrate pixel axis..., the enabled entry before Image, the last
CAL=$(xdotool search --sync --onlyvisible --name "Pixel axis calibration" | head -n 1)
printf 'Pixel\tWavelength (nm)\n212.2\t404.66\n620.1\t546.07\n1279.8\t763.51\n1431.4\t811.53\n1757.6\t912.30\n' |
  xclip -selection clipboard
xdotool key --window "$CAL" ctrl+v
sleep 0.5
xdotool key --window "$CAL" Return
sleep 0.5
xdotool key Escape   # the calibration window closes; the calibration stays in force
sleep 1
xdotool mousemove --window "$WIN" 348 285   # low on the green line: its label stays in sight
sleep 1.5
import -window root "$OUT/calibrated.png"

click 616 20 1       # Info
import -window root "$OUT/info.png"
xdotool key Escape
sleep 0.3

exposure() {         # the exposure field, then its Set button
    xdotool mousemove --window "$WIN" 76 123 click 1 key ctrl+a type "$1"
    sleep 0.3
    click 53 149 "${2:-1}"
}
# The program anew on the simulated camera's scene $1, its line running.
restart() {
    kill $APP
    wait $APP 2>/dev/null || true
    KELVO32_SIM_SCENE=$1 "$BUILD/bin/linecam" &
    APP=$!
    WIN=$(xdotool search --sync --onlyvisible --name "Quillet - Vandro Example" | head -n 1)
    sleep 1
    click 44 20
    click 413 20 1
}
# A dark at the shortest exposure (D, Shift+D), then the reference (R) at
# $1 µs, each the mean of 64 lines (Ctrl+4), as a user takes them: a
# single line's noise would stay in every line divided by it.
dark_and_reference() {
    click 400 250 0.2
    xdotool key --window "$WIN" ctrl+4
    exposure 10
    click 400 250 0.2
    xdotool key --window "$WIN" d shift+d
    exposure "$1" "$2"
    click 400 250 0.2
    xdotool key --window "$WIN" r ctrl+1
}

# A transmittance line (T): the lamp against itself at 10 ms taken a moment
# before, now at 7 ms: about 70 %, the pulsing lines off it by their drift.
restart spectrum
dark_and_reference 10000 2
exposure 7000 1.5
click 400 250 0.2
xdotool key --window "$WIN" t f
sleep 1
xdotool mousemove --window "$WIN" 346 150
sleep 1
import -window root "$OUT/transmittance.png"

# The flat scene: the raw image (its light falling off towards the ends,
# the pixels' own pattern in its columns), then the same lines flat-field
# corrected (Shift+F) against the dark and the reference.
restart flat
dark_and_reference 30000 4
xdotool key --window "$WIN" alt+i
sleep 6
click 400 150 0.2
xdotool key --window "$WIN" f
xdotool mousemove --window "$WIN" 700 500
sleep 1
import -window root "$OUT/flat-raw.png"
click 400 150 0.2
xdotool key --window "$WIN" shift+f f
xdotool mousemove --window "$WIN" 700 500
sleep 2
import -window root "$OUT/flat-field.png"
echo "screenshots in $OUT/"
