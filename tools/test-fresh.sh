#!/usr/bin/env bash
# Proves the README on a new machine: makes a fresh Debian root with
# mmdebstrap from this machine's own apt sources, clones the commit under
# test into it, and runs `make test` there as a new user would.
#
#   tools/test-fresh.sh [WORKDIR]
#   TARGETS="test test-windows" tools/test-fresh.sh    other make targets
#   EXTRA_PACKAGES="fonts-urw-base35" tools/test-fresh.sh
#                                  Debian packages in the root before make runs
#   RUNS=5 TARGETS=check tools/test-fresh.sh
#                                  make run that many times in the one root
#   QT_CACHE=/var/cache/linecam tools/test-fresh.sh    keep the Qt builds
#
# QT_CACHE names a folder of this machine that the root sees as its
# ~/.cache/linecam, where make qt-windows keeps Qt for Windows: the first run
# builds Qt into it, later runs find it there. Without it every run builds Qt.
#
# WORKDIR defaults to a folder of this checkout's own under /var/tmp, outside
# the tree, so that nothing that walks the tree walks into the root's mounts.
# Needs root (or sudo) for mmdebstrap, chroot and the mounts; installs what
# it uses where it is missing. The root is removed after passing runs and
# kept after a failing one, for a look.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
work=$(realpath -m "${1:-${TMPDIR:-/var/tmp}/linecam-fresh-$(printf %s "$src" | md5sum | cut -c1-8)}")
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
targets=${TARGETS:-test}
extra=${EXTRA_PACKAGES:-}
runs=${RUNS:-1}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "test-fresh: RUNS must be a count, not '$runs'" >&2; exit 2; }

# shellcheck source=/dev/null
. /etc/os-release
suite=${VERSION_CODENAME:?no release name in /etc/os-release}
commit=$(git -C "$src" rev-parse HEAD)
if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "test-fresh: uncommitted changes are not tested; testing $commit"
fi

root=$work/root
log=$work/fresh.log
mkdir -p "$work"
: >"$log"
echo "test-fresh: log in $log"

mounted=()
unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        $sudo umount -R "${mounted[i]}" 2>/dev/null || $sudo umount -lR "${mounted[i]}" || true
    done
    mounted=()
}
# Never delete through a mount into the host's /dev, /proc or /sys.
remove_root() {
    if [ -d "$root" ]; then
        if findmnt -rn -o TARGET | grep -q "^$root/"; then
            echo "test-fresh: $root still has mounts; not removed" >&2
            return 1
        fi
        $sudo rm -rf --one-file-system "$root"
    fi
}
trap unmount_all EXIT

# What this script runs, by the package that brings it: a minimal Debian
# has neither mount nor mmdebstrap.
missing=()
for need in mmdebstrap:mmdebstrap mount:mount umount:mount findmnt:util-linux git:git chroot:coreutils; do
    command -v "${need%%:*}" >/dev/null || missing+=("${need#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
    echo "test-fresh: installing ${missing[*]}"
    $sudo apt-get update -q >>"$log" 2>&1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >>"$log" 2>&1 \
        || { echo "test-fresh: could not install ${missing[*]}; see $log" >&2; exit 1; }
fi

remove_root
# This machine's own sources, as they are: no mirror is named here.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "test-fresh: no apt sources on this machine" >&2; exit 1; }

start=$(date +%s)
echo "test-fresh: making a fresh $suite root in $root" | tee -a "$log"
include=make,git,ca-certificates
for p in $extra; do
    [[ $p =~ ^[a-z0-9][a-z0-9.+-]*$ ]] || { echo "test-fresh: '$p' is no Debian package name" >&2; exit 2; }
    include+=,$p
done
[ -z "$extra" ] || echo "test-fresh: with $extra" | tee -a "$log"
$sudo mmdebstrap --variant=apt --include="$include" \
    "$suite" "$root" "${sources[@]}" >>"$log" 2>&1 \
    || { echo "test-fresh: mmdebstrap failed; see $log" >&2; exit 1; }
$sudo cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The clone holds the commit alone, as a new user's would.
$sudo git clone -q --no-local "$src" "$root/root/linecam" >>"$log" 2>&1
$sudo git -C "$root/root/linecam" -c advice.detachedHead=false checkout -q "$commit"

for d in proc sys dev; do
    case $d in
        proc) $sudo mount -t proc proc "$root/proc" ;;
        sys) $sudo mount --rbind /sys "$root/sys" && $sudo mount --make-rslave "$root/sys" ;;
        dev) $sudo mount --rbind /dev "$root/dev" && $sudo mount --make-rslave "$root/dev" ;;
    esac
    mounted+=("$root/$d")
done
if [ -n "${QT_CACHE:-}" ]; then
    $sudo mkdir -p "$QT_CACHE" "$root/root/.cache/linecam"
    $sudo mount --bind "$QT_CACHE" "$root/root/.cache/linecam"
    mounted+=("$root/root/.cache/linecam")
    echo "test-fresh: Qt for Windows cached in $QT_CACHE" | tee -a "$log"
fi

status=0
passed=0
for ((run = 1; run <= runs; run++)); do
    echo "test-fresh: make $targets in the fresh root (commit $commit), run $run of $runs" | tee -a "$log"
    $sudo chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${JOBS:+JOBS=$JOBS} ${QT_JOBS:+QT_JOBS=$QT_JOBS} \
        /bin/bash -c "cd /root/linecam && make $targets" >>"$log" 2>&1 || { status=$?; continue; }
    passed=$((passed + 1))
done
unmount_all

elapsed=$(($(date +%s) - start))
tail -n 15 "$log"
echo "test-fresh: the summaries of the runs in the fresh root:"
grep -E "^(Total Test time|[0-9]+% tests passed)|^Done [0-9]+ runs|^test-package: (PASSED|FAILED)|^win(32|64): |^test-windows: (PASSED|FAILED)|^test-windows-package: (PASSED|FAILED)|^qt-windows: " "$log" || true
echo "test-fresh: $passed of $runs runs passed"
if [ "$status" -ne 0 ]; then
    echo "test-fresh: FAILED (make $targets exited $status after ${elapsed} s); root kept in $root; log in $log" >&2
    exit "$status"
fi
remove_root
echo "test-fresh: passed in ${elapsed} s; log in $log"
