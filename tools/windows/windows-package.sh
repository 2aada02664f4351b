#!/usr/bin/env bash
# One width's Windows folder, its zip and its setup, in OUT:
#   tools/windows/windows-package.sh WIDTH BIN QT OUT
#     WIDTH  32 or 64
#     BIN    the folder with linecam.exe and the simulated kelvo32.dll
#     QT     the Qt for Windows they were built against (its bin/, plugins/)
#     OUT    where linecam-VERSION-winWIDTH.zip and -setup.exe go
# The folder holds what the program really loads: linecam.exe, the simulated
# driver, the Qt plugins Qt loads by name on Windows (the platform, the
# styles), and every DLL that any of these imports, followed through the
# imports of each DLL taken, found in Qt's bin/ or the cross compiler's
# runtime. An import found in neither must be one of Windows' own (one that
# Wine also brings), or the folder is refused.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# = 4 ] || { echo "usage: $0 WIDTH BIN QT OUT" >&2; exit 2; }
width=$1 bin=$(realpath "$2") qt=$(realpath "$3") out=$(realpath "$4")
case $width in
32) triple=i686-w64-mingw32 format=pei-i386 wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows ;;
64) triple=x86_64-w64-mingw32 format=pei-x86-64 wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows ;;
*) echo "$0: WIDTH is 32 or 64, not $width" >&2; exit 2 ;;
esac
fail() { echo "windows-package: $*" >&2; exit 1; }
[ -d "$wine_dlls" ] || fail "no $wine_dlls: Wine ($width-bit) is not installed"

# The version the program was built with (its build's LINECAM_VERSION).
version=$(sed -n 's/^LINECAM_VERSION:STRING=//p' "$bin/../CMakeCache.txt" 2>/dev/null)
[ -n "$version" ] || fail "no LINECAM_VERSION in $bin/../CMakeCache.txt: not a build folder's bin"
name=linecam-$version-win$width
work=$PWD/build-windows/package/$width
stage=$work/$name
rm -rf "$work"
mkdir -p "$stage" "$out"

# Where an import may come from, in this order.
gcc_runtime=$(dirname "$("$triple-g++-posix" -print-libgcc-file-name)")
search=("$qt/bin" "$gcc_runtime" "/usr/$triple/lib" "/usr/$triple/bin")

for f in linecam.exe kelvo32.dll; do
    [ -f "$bin/$f" ] || fail "no $bin/$f"
    cp "$bin/$f" "$stage/"
done
# Plugins are not imports: Qt loads them by name from these folders. No
# image plugins: the one picture the program reads, its PNG icon, Qt reads
# itself (Qt would load them at start if they were there, unused).
plugins=("platforms/qwindows.dll")
for style in "$qt"/plugins/styles/*.dll; do
    [ -e "$style" ] && plugins+=("styles/$(basename "$style")")
done
for p in "${plugins[@]}"; do
    [ -f "$qt/plugins/$p" ] || fail "no Qt plugin $qt/plugins/$p"
    mkdir -p "$stage/$(dirname "$p")"
    cp "$qt/plugins/$p" "$stage/$p"
done

# The DLLs a file imports; it must be an image of this width.
imports() {
    local dump
    dump=$("$triple-objdump" -p "$1") || fail "cannot read the imports of $1"
    grep -q "file format $format\$" <<<"$dump" || fail "$1 is not a $width-bit Windows image"
    sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr -d '\r'
}
find_dll() {
    local dir hit
    for dir in "${search[@]}"; do
        hit=$(find "$dir" -maxdepth 1 -iname "$1" -print -quit 2>/dev/null)
        [ -n "$hit" ] && { echo "$hit"; return 0; }
    done
    return 1
}

# Breadth first from what is staged; names are compared as Windows does, without case.
declare -A seen=()
queue=()
while IFS= read -r f; do queue+=("$f"); done < <(find "$stage" -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort)
system=()
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    list=$(imports "$file") || exit 1
    while IFS= read -r dll; do
        [ -n "$dll" ] || continue
        key=${dll,,}
        [ -n "${seen[$key]:-}" ] && continue
        seen[$key]=1
        [ -e "$stage/$dll" ] && continue
        if hit=$(find_dll "$dll"); then
            cp "$hit" "$stage/$(basename "$hit")"
            queue+=("$stage/$(basename "$hit")")
        # api-ms-win-*: API sets, names that Windows' loader maps to its own
        # DLLs, never files.
        elif [ -e "$wine_dlls/$key" ] || [[ $key == api-ms-win-* ]]; then
            system+=("$dll")
        else
            fail "$(basename "$file") imports $dll, which is neither in ${search[*]} nor one of Windows' own"
        fi
    done <<<"$list"
done

# The executables and DLLs come out without their symbols: the folder is for
# running, and the mingw runtime's debug sections are most of its size.
find "$stage" -type f \( -iname '*.dll' -o -iname '*.exe' \) -exec "$triple-strip" --strip-unneeded {} +

echo "windows-package: $name: $(cd "$stage" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
echo "windows-package: Windows' own: $(printf '%s\n' "${system[@]}" | sort -f | tr '\n' ' ')"

# The setup's file list, from the folder itself (kelvo32.dll is the setup's own case).
nsh=$work/files.nsh
{
    echo '!macro InstallFiles'
    (cd "$stage" && find . -type d | sed 's|^\./\?||' | sort) | while IFS= read -r dir; do
        win=${dir//\//\\}
        echo "  SetOutPath \"\$INSTDIR${win:+\\$win}\""
        (cd "$stage/${dir:-.}" && find . -maxdepth 1 -type f ! -name kelvo32.dll | sed 's|^\./||' | sort) |
            while IFS= read -r f; do echo "  File \"$stage/${dir:+$dir/}$f\""; done
    done
    echo '!macroend'
    echo '!macro RemoveFiles'
    (cd "$stage" && find . -type f ! -path ./kelvo32.dll | sed 's|^\./||' | sort) |
        while IFS= read -r f; do echo "  Delete \"\$INSTDIR\\${f//\//\\}\""; done
    echo '!macroend'
    echo '!macro RemoveFolders'
    (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) |
        while IFS= read -r d; do echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""; done
    echo '!macroend'
} >"$nsh"

# The welcome and finish pages' picture (164 by 314, a plain BMP as the
# wizard wants it): the icon on white.
convert -size 164x314 xc:white \( packaging/icons/linecam-128.png \) -gravity North -geometry +0+40 -composite \
    -type TrueColor BMP3:"$work/wizard.bmp"

zip=$out/$name.zip
setup=$out/$name-setup.exe
rm -f "$zip" "$setup"
# Same order and no extra fields each time.
(cd "$work" && find "$name" | sort | zip -q -X -D "$zip" -@)
makensis -V2 -NOCD -DVERSION="$version" -DWIDTH="$width" -DFILES="$nsh" -DDRIVER_FILE="$stage/kelvo32.dll" \
    -DOUTFILE="$setup" -DICON=packaging/icons/linecam.ico -DWIZARD_BITMAP="$work/wizard.bmp" packaging/windows/linecam.nsi
echo "windows-package: $(basename "$zip") $(stat -c %s "$zip") bytes, $(basename "$setup") $(stat -c %s "$setup") bytes"
