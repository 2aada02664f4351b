#!/usr/bin/env bash
# The Windows program under Wine on a virtual display, with Qt's windows
# platform, gone through as a user goes: start-up, EnumDevice, Start, the
# line-scan image, the chart's menu, Info, Stop, Close Device; at 100 % and
# at 150 % (Windows' display scale, Wine's LogPixels 144), for each width
# given. A screenshot of each step goes to OUT/WIDTH-SCALE; windows.png and
# windows-150.png there are the ones streaming with the image shown.
#   tools/windows/screenshot-windows.sh [WIDTH...] [--out OUT]   (after make windows;
#                                                         WIDTH win32, win64; default both)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
widths=() out=$root/build-windows/screenshots
while [ $# -gt 0 ]; do
    case $1 in
    --out) out=$(realpath -m "$2"); shift 2 ;;
    *) widths+=("$1"); shift ;;
    esac
done
[ ${#widths[@]} -gt 0 ] || widths=(win32 win64)
build=$root/build-windows

for width in "${widths[@]}"; do
for scale in 100 150; do
(
dir=$out/$width-$scale
mkdir -p "$dir"

wine=/usr/lib/wine/wine64
[ "$width" = win32 ] && wine=/usr/lib/wine/wine
while IFS= read -r line; do export "${line?}"; done < <("$here/test-windows.sh" --env "$build" "$width")
# A prefix apart from the suite's, which runs without a display.
export WINEPREFIX=$build/wine-display WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=:${SCREENSHOT_DISPLAY:-96}
unset WINEQT_QPA_PLATFORM

Xvfb "$DISPLAY" -screen 0 $((800 * scale / 100))x$((560 * scale / 100))x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
stop() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$WINEPREFIX"
# Made before any of the width's folders is on its search path.
env -u WINEPATH /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
env -u WINEPATH /usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d $((96 * scale / 100)) /f >/dev/null 2>&1
/usr/lib/wine/wineserver -w

(cd "$build/$width/bin" && exec $wine linecam.exe) >"$dir/linecam.log" 2>&1 &
app=$!
win=$(xdotool search --sync --onlyvisible --name "Quillet - Vandro Example" | head -n 1)
sleep 2
shot() { import -window root "$dir/$1.png"; echo "  $dir/$1.png"; }
# Places on the window in its own (100 %) pixels.
at() { echo $(($1 * scale / 100)) $(($2 * scale / 100)); }
click() { xdotool mousemove --window "$win" $(at "$1" "$2") click 1; sleep "${3:-0.8}"; }

echo "screenshots, $width at $scale %:"
shot 1-start
click 44 20 1.5      # EnumDevice: lists the cameras and opens the first
shot 2-enum
click 413 20 2       # Start
xdotool mousemove --window "$win" $(at 346 172)
sleep 1
shot 3-streaming
xdotool key --window "$win" alt+i   # the line-scan image under the line
sleep 2.5
xdotool mousemove --window "$win" $(at 400 290)
sleep 1
shot 4-image
cp "$dir/4-image.png" "$out/$([ "$scale" = 100 ] && echo windows || echo windows-150).png"
click 230 140 0
xdotool click 3      # the chart's menu
sleep 1
shot 5-menu
xdotool key Escape
sleep 0.5
click 616 20 1.5     # Info
shot 6-info
# Its Close button; (92, 140) is on it whether or not the caption Wine draws
# without a window manager is part of the window.
info=$(xdotool search --sync --onlyvisible --name "^Info$" | head -n 1)
xdotool mousemove --window "$info" $(at 92 140) click 1
sleep 0.8
click 413 20 1.5     # Stop
shot 7-stopped
click 333 20 1.5     # Close Device
shot 8-closed
stop
trap - EXIT
)
done
done
