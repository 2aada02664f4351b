#!/usr/bin/env bash
# Runs a command the way a small busy machine would: pinned to two cores
# that busy loops of normal priority load at the same time.
#   tools/busy-cores.sh [-c CORES] [-l LOOPS] [-n RUNS] COMMAND...
# CORES defaults to 0,1, LOOPS to 2; RUNS (default 1) repeats the command and
# stops at the first failure. The command sees LOOPS in BUSY_LOOPS: the
# benches judge the no-loss target only where it is stated, on busy cores.
set -euo pipefail
cores=0,1 loops=2 runs=1
while getopts "c:l:n:" opt; do
    case $opt in
        c) cores=$OPTARG ;;
        l) loops=$OPTARG ;;
        n) runs=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-c CORES] [-l LOOPS] [-n RUNS] COMMAND..." >&2; exit 2; }

busy=()
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT
for ((i = 0; i < loops; i++)); do
    taskset -c "$cores" sh -c 'while :; do :; done' &
    busy+=($!)
done
export BUSY_LOOPS=$loops
for ((r = 1; r <= runs; r++)); do
    echo "busy-cores: run $r of $runs on cores $cores with $loops busy loops"
    taskset -c "$cores" "$@" || { echo "busy-cores: run $r failed" >&2; exit 1; }
done
echo "busy-cores: $runs of $runs runs passed"
