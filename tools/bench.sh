#!/usr/bin/env bash
# Runs the benchmark the ways BENCHMARKS.md quotes it.
#   tools/bench.sh [--image] [--x11] [--cores LIST] [--busy] [--loops N] [--bench NAME] [build-dir] [-- bench arguments]
# --image  the line-scan image's benchmark (bench_image), as --bench bench_image
# --x11    on an X display: a fresh Xvfb (through xvfb-run), pinned like the bench
# --cores  pin the bench (and its X server) to these cores, e.g. 0,1
# --busy   with a busy loop of normal priority on those cores (tools/busy-cores.sh),
#          as a small machine with another job on it
# --loops  how many busy loops (default 1)
# --bench  which program of build-dir/bench to run (default bench_linecam)
# The exit status is the bench's.
set -euo pipefail
X11=0 CORES= BUSY=0 LOOPS=1 NAME=bench_linecam BUILD=build
while [ $# -gt 0 ]; do
  case "$1" in
    --image) NAME=bench_image ;;
    --x11) X11=1 ;;
    --cores) CORES=$2; shift ;;
    --busy) BUSY=1 ;;
    --loops) LOOPS=$2; shift ;;
    --bench) NAME=$2; shift ;;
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
BENCH=("$BUILD/bench/$NAME" "$@")
if [ "$X11" = 1 ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
  QT_QPA_PLATFORM=xcb "${RUN[@]}" xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "${BENCH[@]}"
else
  QT_QPA_PLATFORM=offscreen "${RUN[@]}" "${BENCH[@]}"
fi
