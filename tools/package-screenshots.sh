#!/usr/bin/env bash
# The Debian package as a new user meets it: installed with apt, and nothing
# else, in a fresh Debian root made with mmdebstrap from this machine's own
# apt sources; its window shown on a virtual display of this machine's
# (the root reaches it through the X socket), driven by clicks at the
# controls' fixed positions, and photographed: the main window with the image
# on, and the Info window. For a look at what that machine's fonts make of
# the forms.
#   tools/package-screenshots.sh DEB [OUTPUT-DIR]
# NO_RECOMMENDS=1 installs the package without its dependencies' recommended
# packages (apt's --no-install-recommends). Needs root (or sudo), Xvfb,
# xdotool and ImageMagick's import here.
set -euo pipefail
if [ $# -lt 1 ] || [ ! -f "$1" ]; then echo "usage: $0 DEB [OUTPUT-DIR]" >&2; exit 2; fi
deb=$(realpath "$1")
out=$(realpath -m "${2:-shots-package}")
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
for tool in mmdebstrap Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "package-screenshots: $tool is missing" >&2; exit 1; }
done
# shellcheck source=/dev/null
. /etc/os-release
work=$(mktemp -d "${TMPDIR:-/var/tmp}/linecam-shots.XXXXXX")
root=$work/root
log=$work/log.txt
mkdir -p "$out"

xvfb="" app=""
mounted=()
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        $sudo umount -R "${mounted[i]}" 2>/dev/null || $sudo umount -lR "${mounted[i]}" || true
    done
    if ! findmnt -rn -o TARGET | grep -q "^$root/"; then
        $sudo rm -rf --one-file-system "$work"
    fi
}
trap cleanup EXIT

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sources+=("$f")
done
echo "package-screenshots: a fresh $VERSION_CODENAME root in $root"
$sudo mmdebstrap --variant=apt "$VERSION_CODENAME" "$root" "${sources[@]}" >>"$log" 2>&1 \
    || { echo "package-screenshots: mmdebstrap failed; see $log" >&2; cat "$log" >&2; exit 1; }
$sudo cp "$deb" "$root/root/"
for d in proc dev; do
    $sudo mount --rbind "/$d" "$root/$d" && $sudo mount --make-rslave "$root/$d"
    mounted+=("$root/$d")
done
in_root() { $sudo chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
recommends=()
[ -z "${NO_RECOMMENDS:-}" ] || recommends=(--no-install-recommends)
echo "package-screenshots: apt-get install ${recommends[*]} ./$(basename "$deb")"
in_root apt-get update -q >>"$log" 2>&1
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${recommends[@]}" "./root/$(basename "$deb")" >>"$log" 2>&1 \
    || { echo "package-screenshots: the install failed" >&2; tail -20 "$log" >&2; exit 1; }
echo "package-screenshots: fonts in the root: $(in_root fc-list : family | sort -u | paste -sd ';')"

# The display: this machine's, its socket shown inside the root.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
$sudo mkdir -p "$root/tmp/.X11-unix"
$sudo mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mounted+=("$root/tmp/.X11-unix")

in_root DISPLAY="$display" linecam >"$work/app.log" 2>&1 &
app=$!
export DISPLAY=$display
win=$(timeout 60 xdotool search --sync --onlyvisible --name "Quillet - Vandro Example" | head -n 1) \
    || { echo "package-screenshots: no window" >&2; cat "$work/app.log" >&2; exit 1; }
sleep 1
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep "${3:-0.5}"; }
click 44 20 1      # EnumDevice: lists the cameras and opens the first
click 413 20 2     # Start
xdotool key --window "$win" alt+i   # the image, under the line
sleep 2
import -window root "$out/main-image.png"
click 413 20 1     # Stop
click 616 20 1     # Info
import -window root "$out/info.png"
echo "package-screenshots: the program said:"
sed 's/^/  /' "$work/app.log"
echo "package-screenshots: $out/main-image.png $out/info.png"
