#!/usr/bin/env bash
# Runs the benchmark the ways BENCHMARKS.md quotes it.
#   tools/bench.sh [--image] [--x11] [--cores LIST] [--busy] [build-dir] [-- bench arguments]
# --image  the line-scan image's benchmark (bench_image) instead of bench_linecam
# --x11    on an X display: a fresh Xvfb (through xvfb-run), pinned like the bench
# --cores  pin the bench (and its X server) to these cores, e.g. 0,1
# --busy   with a busy loop of normal priority on those cores (tools/busy-cores.sh),
#          as a small machine with another job on it
set -euo pipefail
X11=0 CORES= BUSY=0 BUILD=build PROGRAM=bench_linecam
while [ $# -gt 0 ]; do
  case "$1" in
    --image) PROGRAM=bench_image ;;
    --x11) X11=1 ;;
    --cores) CORES=$2; shift ;;
    --busy) BUSY=1 ;;
    --) shift; break ;;
    *) BUILD=$1 ;;
  esac
  shift
done

RUN=()
if [ "$BUSY" = 1 ]; then
  [ -n "$CORES" ] || { echo "--busy needs --cores" >&2; exit 2; }
  RUN=("$(dirname "$0")/busy-cores.sh" -c "$CORES" -l 1)
elif [ -n "$CORES" ]; then
  RUN=(taskset -c "$CORES")
fi
BENCH=("$BUILD/bench/$PROGRAM" "$@")
if [ "$X11" = 1 ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
  QT_QPA_PLATFORM=xcb "${RUN[@]}" xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "${BENCH[@]}"
else
  QT_QPA_PLATFORM=offscreen "${RUN[@]}" "${BENCH[@]}"
fi
