#!/usr/bin/env bash
# Qt for 32- and 64-bit Windows, cross-built from Debian's own qt6-base source
# (the version installed on this machine) with Debian's mingw-w64 posix
# compilers, against the host's Qt tools (moc, rcc, uic).
#
#   tools/windows/qt-windows.sh [win32] [win64]      build what is missing (default: both)
#   tools/windows/qt-windows.sh --prefix win32|win64 print where that width's Qt lives
#
# Each width is installed into the cache folder (XDG_CACHE_HOME or ~/.cache),
# under linecam/qt-<Qt version>-<compiler and version>-<width>, so a second
# run finds it and returns at once. The install goes to a folder of its own
# and is renamed into place at the end: a killed build never looks complete.
# The two widths build side by side and share QT_JOBS jobs (default 8).
set -euo pipefail

cache=${XDG_CACHE_HOME:-$HOME/.cache}/linecam
jobs=${QT_JOBS:-8}
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo

qt_deb_version() { dpkg-query -W -f='${Version}' qt6-base-dev-tools; }

triple_of() {
    case $1 in
        win32) echo i686-w64-mingw32 ;;
        win64) echo x86_64-w64-mingw32 ;;
        *) echo "qt-windows: unknown width '$1' (win32 or win64)" >&2; return 1 ;;
    esac
}

compiler_package_of() {
    case $1 in
        win32) echo g++-mingw-w64-i686-posix ;;
        win64) echo g++-mingw-w64-x86-64-posix ;;
    esac
}

# What the program and its tests need, no more: Core, Gui, Widgets, Test and
# the windows and offscreen platform plugins. Debian's source has no wintab.h,
# which the tablet support of the windows plugin includes.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_network=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no
    -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF
)
recipe() { printf '%s\n' "qt6-base $(qt_deb_version)" "${qt_options[@]}"; }

prefix_of() {
    local width=$1 qtv pkg ver
    qtv=$(qt_deb_version)
    pkg=$(compiler_package_of "$width")
    ver=$(dpkg-query -W -f='${Version}' "$pkg")
    echo "$cache/qt-${qtv%%+*}-mingw-posix-${ver}-${width}"
}

# The cached build counts when its recipe is the one above.
is_built() {
    local prefix
    prefix=$(prefix_of "$1")
    [ -f "$prefix/linecam-qt-recipe" ] && [ "$(cat "$prefix/linecam-qt-recipe")" = "$(recipe)" ]
}

# A deb-src entry for Debian's main archive, named as this machine's own
# sources name it (its URI, release and keyring), when apt has none.
ensure_deb_src() {
    apt-get source --print-uris qt6-base >/dev/null 2>&1 && return 0
    # shellcheck source=/dev/null
    . /etc/os-release
    local suite=${VERSION_CODENAME:?no release name in /etc/os-release} out=/etc/apt/sources.list.d/linecam-deb-src.sources
    local entry=""
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -s "$f" ] || continue
        entry=$(awk -v suite="$suite" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && (" " comps " ") ~ / main /) {
                    print "Types: deb-src"; print "URIs: " uris; print "Suites: " suite
                    print "Components: main"; if (signed != "") print "Signed-By: " signed
                    found = 1; exit
                }
                types = uris = suites = comps = signed = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, "")
              if (key == "Types") types = $0; else if (key == "URIs") uris = $0
              else if (key == "Suites") suites = $0; else if (key == "Components") comps = $0
              else if (key == "Signed-By") signed = $0 }
            END { if (!found) flush() }' "$f")
        [ -n "$entry" ] && break
    done
    if [ -z "$entry" ]; then
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -s "$f" ] || continue
            entry=$(awk -v suite="$suite" '
                $1 == "deb" { i = 2; opts = ""
                    if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts $i " "; i++ } opts = opts $i " "; i++ }
                    if ($(i + 1) == suite) { for (j = i + 2; j <= NF; j++) if ($j == "main") {
                        print "deb-src " opts $i " " suite " main"; exit } } }' "$f")
            if [ -n "$entry" ]; then
                out=/etc/apt/sources.list.d/linecam-deb-src.list
                break
            fi
        done
    fi
    [ -n "$entry" ] || { echo "qt-windows: no entry for Debian's $suite main archive in the apt sources" >&2; return 1; }
    {
        echo "qt-windows: adding $out for Debian's source packages:"
        printf '%s\n' "$entry" | sed 's/^/  /'
    } >&2
    printf '%s\n' "$entry" | $sudo tee "$out" >/dev/null
    $sudo apt-get update -q >&2
}

# Debian's source, unpacked with Debian's patches, once per version.
fetch_source() {
    local version src tmp
    version=$(qt_deb_version)
    src=$cache/src/qt6-base-$version
    if [ ! -f "$src/CMakeLists.txt" ]; then
        ensure_deb_src
        mkdir -p "$cache/src"
        tmp=$(mktemp -d "$cache/src/.fetch.XXXXXX")
        (cd "$tmp" && apt-get source -q "qt6-base=$version" >fetch.log 2>&1) \
            || { cat "$tmp/fetch.log" >&2; rm -rf "$tmp"; return 1; }
        local dir
        dir=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base*' | head -n 1)
        [ -f "$dir/CMakeLists.txt" ] || { echo "qt-windows: no source tree in $tmp" >&2; return 1; }
        rm -rf "$src"
        mv "$dir" "$src"
        rm -rf "$tmp"
    fi
    echo "$src"
}

build_width() {
    local width=$1 src=$2 width_jobs=$3 prefix build stage log start
    prefix=$(prefix_of "$width")
    build=$cache/build/$(basename "$prefix")
    stage=$prefix.partial
    log=$cache/build/$(basename "$prefix").log
    mkdir -p "$cache/build"
    rm -rf "$build" "$stage"
    mkdir -p "$build"
    start=$(date +%s)
    echo "qt-windows: $width: building Qt in $build with $width_jobs jobs (log $log)"
    # The project's own toolchain files; the host's Qt gives the tools.
    if ! {
        cmake -G Ninja -S "$src" -B "$build" \
            --toolchain "$here/../../cmake/mingw-w64-$([ "$width" = win32 ] && echo i686 || echo x86_64).cmake" \
            -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            "${qt_options[@]}" &&
            cmake --build "$build" -j "$width_jobs" &&
            cmake --install "$build" --prefix "$stage"
    } >"$log" 2>&1; then
        echo "qt-windows: $width: the build failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
    recipe >"$stage/linecam-qt-recipe"
    rm -rf "$prefix"
    mv "$stage" "$prefix"
    rm -rf "$build"
    echo "qt-windows: $width: installed in $prefix ($(du -sh "$prefix" | cut -f1)) after $(( $(date +%s) - start )) s"
}

here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --prefix ]; then
    triple_of "${2:-}" >/dev/null
    prefix_of "$2"
    exit 0
fi

widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(win32 win64)
todo=()
for w in "${widths[@]}"; do
    triple_of "$w" >/dev/null
    if is_built "$w"; then
        echo "qt-windows: $w: $(prefix_of "$w") is there"
    else
        todo+=("$w")
    fi
done
[ ${#todo[@]} -gt 0 ] || exit 0

src=$(fetch_source)
per=$(( jobs / ${#todo[@]} ))
[ "$per" -ge 1 ] || per=1
pids=()
for w in "${todo[@]}"; do
    build_width "$w" "$src" "$per" &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do
    wait "$p" || status=1
done
exit $status
