#!/usr/bin/env bash
# The Debian package as its user gets it: installed with apt from the file
# alone, started by the desktop entry's command from the PATH on a virtual
# display, driven through one camera session with clicks, given another driver
# library through dpkg-divert, and purged without a file of it left.
#   tools/test-package.sh OTHER-DRIVER
# OTHER-DRIVER: a driver library that says when it is loaded (the tests'
# autopilot fake prints "closed in N ms" once it has closed the window).
# The session is watched through the simulated driver's trace
# (KELVO32_SIM_TRACE): what the installed program really called, with what
# result. Needs root (or sudo): it installs and removes the package linecam.
# KEEP=1 keeps its folder (the trace, the screenshots, the program's output).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# = 1 ] && [ -f "$1" ] || { echo "usage: $0 OTHER-DRIVER" >&2; exit 2; }
other=$(realpath "$1")
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive

version=$(sed -n 's/^project(linecam VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$PWD/linecam_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
private=/usr/lib/linecam
driver=$private/libkelvo32.so
work=$(mktemp -d "${TMPDIR:-/tmp}/linecam-package.XXXXXX")
trace=$work/trace.txt

say() { echo "test-package: $*"; }
fail() {
    echo "test-package: FAILED: $*" >&2
    [ -s "$work/app.log" ] && sed 's/^/  program: /' "$work/app.log" >&2
    exit 1
}

app="" xvfb=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    # Never leave the machine with the driver diverted.
    if dpkg-divert --list "$driver" | grep -q .; then
        $sudo rm -f "$driver"
        $sudo dpkg-divert --quiet --rename --remove "$driver"
    fi
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tools/wait-for.sh
. tools/wait-for.sh
calls() { grep -cx "$1" "$trace" 2>/dev/null || true; }
more_calls() { [ "$(calls "$1")" -ge "$2" ]; }

say "installing $(basename "$deb") with apt"
if dpkg-query -W -f='${Status}' linecam 2>/dev/null | grep -q "install ok installed"; then
    $sudo apt-get remove --purge -y -q linecam >/dev/null
fi
$sudo apt-get install -y -q --no-install-recommends "$deb"

[ "$(command -v linecam)" = /usr/bin/linecam ] || fail "linecam is not /usr/bin/linecam on the PATH"
[ "$(readlink -f /usr/bin/linecam)" = $private/linecam ] || fail "/usr/bin/linecam does not lead to $private/linecam"
[ -f "$driver" ] || fail "no $driver"
desktop=/usr/share/applications/linecam.desktop
desktop-file-validate "$desktop"
appstreamcli validate --no-net /usr/share/metainfo/org.example.linecam.metainfo.xml
command=$(sed -n 's/^Exec=//p' "$desktop")
say "the desktop entry's command: $command"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
wait_for "Xvfb did not start" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")

# From a folder of its own, as from a menu: nothing of the tree is near it.
(cd "$work" && exec env KELVO32_SIM_TRACE="$trace" sh -c "exec $command") >"$work/app.log" 2>&1 &
app=$!
win=$(timeout 60 xdotool search --sync --onlyvisible --pid "$app" | head -n 1) || fail "no window"
[ "$(readlink "/proc/$app/exe")" = $private/linecam ] || fail "the program runs as $(readlink "/proc/$app/exe")"
grep -q " $driver\$" "/proc/$app/maps" || fail "$driver is not loaded"
xprop -id "$win" _NET_WM_ICON | grep -q "Icon (" || fail "the window has no icon"

# The status line, read off the screen: the bottom of the window, enlarged for OCR.
status_reads() {
    import -window "$win" "$work/window.png" 2>/dev/null || return 1
    convert "$work/window.png" -gravity South -crop x20+0+0 +repage -resize 300% \
        -colorspace Gray "$work/status.png"
    tesseract "$work/status.png" - --psm 7 2>/dev/null | tr -s ' ' >"$work/status.txt"
    grep -q "$1" "$work/status.txt"
}
wait_for "the status line does not say APPLICATION INITIALIZED" status_reads "APPLICATION INITIALIZED"
say "window $win: the status line reads: $(cat "$work/status.txt")"
more_calls "ls_initialize 1" 1 || fail "the driver was not initialised"

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
camera_session "" "$work/live.png"
say "session through the installed driver: enumerate, open, start, $session_lines lines, stop, close"
kill "$app"
wait "$app" 2>/dev/null || true
app=""
say "the driver's trace, the reader's calls left out:"
grep -v '^ls_getpipe \|^ls_waitforpipe ' "$trace" | uniq -c

say "the maker's library in the driver's place, through dpkg-divert"
$sudo dpkg-divert --divert $driver.simulated --rename --add "$driver"
$sudo cp "$other" "$driver"
# An upgrade must leave it there and put the simulated one aside.
$sudo dpkg -i "$deb" >/dev/null
cmp -s "$other" "$driver" || fail "reinstalling the package replaced the diverted driver"
[ -f $driver.simulated ] || fail "no $driver.simulated"
(cd "$work" && timeout 120 linecam) >"$work/app.log" 2>&1 || fail "linecam with the other driver"
grep -q "^closed in " "$work/app.log" || fail "the installed program did not load the other driver"
say "the installed program loaded it: $(grep "^closed in " "$work/app.log")"
$sudo rm "$driver"
$sudo dpkg-divert --rename --remove "$driver"
$sudo dpkg --verify linecam || fail "the package's files differ from the package after the divert"

say "removing the package"
dpkg -L linecam | grep -vx '/\.' >"$work/files"
$sudo apt-get remove --purge -y -q linecam
left=0
while IFS= read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        # A folder that another package also ships stays, as it should.
        if [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then
            continue
        fi
        echo "test-package: left behind: $path" >&2
        left=1
    fi
done <"$work/files"
[ "$left" = 0 ] || fail "files of the package are left after apt-get remove --purge"
say "none of its $(wc -l <"$work/files") paths left but folders other packages share"
echo "test-package: PASSED"
