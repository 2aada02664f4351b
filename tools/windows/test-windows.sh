#!/usr/bin/env bash
# The Windows builds of `make windows` under Wine: for each width the whole
# suite (ctest of build-windows/<width>, offscreen) and the driver sessions,
# loader check and hand-over check (build-windows/sessions-<width>), then a
# summary line per width. Fails when any test failed.
#
#   tools/windows/test-windows.sh BUILD_DIR [win32] [win64]
#   tools/windows/test-windows.sh --env BUILD_DIR WIDTH    print the environment a
#                                                  program of that width needs
#
# Wine gets a prefix of its own in BUILD_DIR/wine, made and settled before
# any test runs (its first start sets up the registry and services in the
# background, and a test that starts meanwhile can lose its server). One
# server is kept for the whole run and stopped at the end: nothing of Wine
# outlives the run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
print_env=0
if [ "${1:-}" = --env ]; then
    print_env=1
    shift
fi
build=$(realpath -m "${1:?usage: test-windows.sh BUILD_DIR [win32] [win64]}")
shift
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(win32 win64)
jobs=${JOBS:-4}

triple_of() { case $1 in win32) echo i686-w64-mingw32 ;; win64) echo x86_64-w64-mingw32 ;; esac; }

# Windows paths of this system's folders: Wine shows / as drive Z:.
winpath() { printf 'Z:%s' "$1"; }

# What a program of this width needs beside it on Windows, here on Wine's
# search path: Qt's DLLs, the compiler's runtime and the simulated driver.
width_env() {
    local width=$1 triple qt gcc_dir
    triple=$(triple_of "$width")
    qt=$("$here/qt-windows.sh" --prefix "$width")
    gcc_dir=$(dirname "$("$triple-g++-posix" -print-libgcc-file-name)")
    echo "WINEPATH=$(winpath "$qt/bin");$(winpath "$gcc_dir");$(winpath "/usr/$triple/lib");$(winpath "$build/$width/bin")"
    # Wine hides the Unix variables named QT_* from Windows programs and
    # gives them WINEQT_* as QT_* instead.
    echo "WINEQT_PLUGIN_PATH=$(winpath "$qt/plugins")"
}

export WINEPREFIX=$build/wine
# Quiet, but for the loader's errors: a program that Wine cannot start for a
# missing DLL otherwise ends with code 53 and says nothing at all.
export WINEDEBUG=-all,err+module
# No prompt for Wine's .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The suite's platform (ctest's QT_QPA_PLATFORM would not reach the tests),
# and QtTest's output on stdout: a program Wine starts from here has no
# console window, and Qt then writes its log to the debugger.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
# On Windows the offscreen platform takes its fonts from one folder, not
# from the system: the forms' Tahoma (Wine's own, fonts-wine) beside the
# Liberation faces that the suite has on Linux.
fonts=$build/fonts
mkdir -p "$fonts"
for f in /usr/share/wine/fonts/tahoma*.ttf /usr/share/fonts/truetype/liberation2/*.ttf; do
    [ -e "$f" ] || { echo "test-windows: $f is missing (fonts-wine, fonts-liberation2)" >&2; exit 1; }
    ln -sf "$f" "$fonts/"
done
export WINEQT_QPA_FONTDIR=$(winpath "$fonts")

if [ $print_env = 1 ]; then
    width_env "${widths[0]}"
    exit 0
fi

server=/usr/lib/wine/wineserver
stop_server() { "$server" -k 2>/dev/null || true; "$server" -w 2>/dev/null || true; }
trap stop_server EXIT

start=$(date +%s)
mkdir -p "$WINEPREFIX"
echo "test-windows: Wine prefix $WINEPREFIX"
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
"$server" -w
"$server" -p
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1
/usr/lib/wine/wine cmd /c exit >/dev/null 2>&1
echo "test-windows: prefix settled after $(( $(date +%s) - start )) s"

# The tests that failed without printing a line, which every test does
# first: Wine ended the program before it ran. That was seen once, in a fresh
# root, and not again in 800 starts in bursts of 20; a fault of the program
# fails its second run too.
silent_failures() {
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3; lines = 0; inside = 0 }
         /^Output:$/ { inside = 1; getline; next }
         /^<end of output>$/ { inside = 0 }
         inside { lines++ }
         /^Test Failed\.$/ && lines == 0 { print name }' "$1/Testing/Temporary/LastTest.log"
}

# ctest's own summary line, "N% tests passed, F tests failed out of T". Tests
# that never ran get one more run of their own, said as such; any other
# failure stands.
run_ctest() {
    local dir=$1 log=$2
    local status=0
    rm -f "$log.rerun" "$log.ran-twice"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure 2>&1 | tee "$log" || status=1
    grep -q "tests passed" "$log" || status=1
    if [ $status = 1 ] && grep -q "tests failed out of" "$log"; then
        local failed silent
        failed=$(grep -c '^Test Failed\.$' "$dir/Testing/Temporary/LastTest.log" || true)
        silent=$(silent_failures "$dir")
        if [ -n "$silent" ] && [ "$(wc -l <<<"$silent")" = "$failed" ]; then
            echo "test-windows: these failed before they printed anything, so they never ran: $(echo $silent); once more:"
            local names
            names=$(paste -sd'|' <<<"$silent")
            ctest --test-dir "$dir" -j "$jobs" --output-on-failure -R "^($names)\$" 2>&1 | tee "$log.rerun" &&
                grep -q "100% tests passed" "$log.rerun" && status=0
            # The suite passed as a whole in the end; the summary says which ran twice.
            if [ $status = 0 ]; then
                sed -i 's/^[0-9]*% tests passed, [0-9]* tests failed out of /100% tests passed, 0 tests failed out of /' "$log"
                echo "$silent" >"$log.ran-twice"
            fi
        fi
    fi
    return $status
}

status=0
summary=()
for w in "${widths[@]}"; do
    while IFS= read -r line; do export "${line?}"; done < <(width_env "$w")
    echo
    echo "==== $w: the suite (QT_QPA_PLATFORM=offscreen) ===="
    run_ctest "$build/$w" "$build/$w/test-windows.log" || status=1
    echo
    echo "==== $w: the driver sessions, the loader check and the hand-over check ===="
    run_ctest "$build/sessions-$w" "$build/sessions-$w/test-windows.log" || status=1
    suite=$(grep -h "tests passed" "$build/$w/test-windows.log" || echo "no result")
    sessions=$(grep -h "tests passed" "$build/sessions-$w/test-windows.log" || echo "no result")
    # "N% tests passed, F tests failed out of T", both added up.
    total=$(printf '%s\n%s\n' "$suite" "$sessions" |
        awk '/tests failed out of/ { f += $(NF - 5); t += $NF; n++ }
             END { if (n == 2) printf "%d of %d tests passed", t - f, t; else print "no result" }')
    twice=$(cat "$build/$w/test-windows.log.ran-twice" "$build/sessions-$w/test-windows.log.ran-twice" 2>/dev/null | paste -sd' ' || true)
    summary+=("$w: $total (the suite: $suite; the driver sessions: $sessions)${twice:+; never ran at first, passed when run again: $twice}")
done

echo
echo "==== test-windows: summary ($(( $(date +%s) - start )) s) ===="
printf '%s\n' "${summary[@]}"
[ $status = 0 ] && echo "test-windows: PASSED" || echo "test-windows: FAILED"
exit $status
