#!/usr/bin/env bash
# Runs the benchmark the ways BENCHMARKS.md quotes it.
#   tools/bench.sh [--image] [--x11] [--cores LIST] [--busy] [--loops N] [--bench NAME] [--wine WIDTH] [build-dir] [-- bench arguments]
# --image  the line-scan image's benchmark (bench_image), as --bench bench_image
# --x11    on an X display: a fresh Xvfb (through xvfb-run), pinned like the bench
# --cores  pin the bench (and its X server) to these cores, e.g. 0,1
# --busy   with a busy loop of normal priority on those cores (tools/busy-cores.sh),
#          as a small machine with another job on it
# --loops  how many busy loops (default 1)
# --bench  which program of build-dir/bench to run (default bench_linecam)
# --wine   the Windows build of that width (win32, win64) under Wine, build-dir
#          then `make windows`'s folder (default build-windows); --x11 runs it
#          on Qt's Windows platform, which Wine draws on the X display. Its
#          Wine prefix is build-dir/wine-bench, or BENCH_WINEPREFIX: runs at
#          the same time need one each, as each stops its prefix's server
# The exit status is the bench's.
set -euo pipefail
X11=0 CORES= BUSY=0 LOOPS=1 NAME=bench_linecam BUILD= WINE=
while [ $# -gt 0 ]; do
  case "$1" in
    --image) NAME=bench_image ;;
    --x11) X11=1 ;;
    --cores) CORES=$2; shift ;;
    --busy) BUSY=1 ;;
    --loops) LOOPS=$2; shift ;;
    --bench) NAME=$2; shift ;;
    --wine) WINE=$2; shift ;;
    --) shift; break ;;
    *) BUILD=$1 ;;
  esac
  shift
done

RUN=()
if [ "$BUSY" = 1 ]; then
  [ -n "$CORES" ] || { echo "--busy needs --cores" >&2; exit 2; }
  RUN=("$(dirname "$0")/busy-cores.sh" -c "$CORES" -l "$LOOPS")
elif [ -n "$CORES" ]; then
  RUN=(taskset -c "$CORES")
fi
if [ -n "$WINE" ]; then
  # The suite's environment (Qt's and the runtime's DLLs, fonts) in a Wine
  # prefix of the bench's own, whose server starts pinned with the bench.
  BUILD=$(realpath -m "${BUILD:-build-windows}")
  while IFS= read -r line; do export "${line?}"; done < <("$(dirname "$0")/windows/test-windows.sh" --env "$BUILD" "$WINE")
  export WINEPREFIX=${BENCH_WINEPREFIX:-$BUILD/wine-bench} WINEDEBUG=-all,err+module WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEQT_QPA_FONTDIR="Z:$BUILD/fonts" WINEQT_FORCE_STDERR_LOGGING=1
  loader=/usr/lib/wine/wine64
  [ "$WINE" = win32 ] && loader=/usr/lib/wine/wine
  # Made without the width's WINEPATH: Wine's own DLLs would load the zlib1.dll
  # of Qt's folder there, and a prefix made so cannot load a 32-bit program.
  [ -d "$WINEPREFIX" ] || { env -u WINEPATH /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1; /usr/lib/wine/wineserver -w; }
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
  BENCH=("$loader" "$BUILD/$WINE/bench/$NAME.exe" "$@")
  if [ "$X11" = 1 ]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
    WINEQT_QPA_PLATFORM=windows "${RUN[@]}" xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "${BENCH[@]}"
  else
    unset DISPLAY WAYLAND_DISPLAY
    WINEQT_QPA_PLATFORM=offscreen "${RUN[@]}" "${BENCH[@]}"
  fi
  exit
fi
BUILD=${BUILD:-build}
BENCH=("$BUILD/bench/$NAME" "$@")
if [ "$X11" = 1 ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
  QT_QPA_PLATFORM=xcb "${RUN[@]}" xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "${BENCH[@]}"
else
  QT_QPA_PLATFORM=offscreen "${RUN[@]}" "${BENCH[@]}"
fi
