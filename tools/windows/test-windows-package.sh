#!/usr/bin/env bash
# The Windows setups as their users get them, in a fresh Wine prefix on a
# virtual display, for each width:
#   - a silent install (/S): the folder in Program Files (the 32-bit one in
#     Program Files (x86)), the same files as the zip, the Start-menu entry,
#     the installed-programs entry with version, uninstaller and size;
#   - the installed program started from its folder shows its window with
#     its icon, opens the simulated camera and streams: the simulated
#     driver's trace (KELVO32_SIM_TRACE) shows the calls; every DLL of the
#     folder is loaded and nothing but Windows' own DLLs comes from
#     elsewhere (Wine's loaddll channel);
#   - a user's own kelvo32.dll (the other width's, as a stand-in for the
#     maker's) survives a reinstall and the uninstall, and the program names
#     both widths on its status line;
#   - while the installed program runs, neither a silent setup over it nor
#     a silent uninstall changes anything (no file, no entry), and both end
#     with exit code 2;
#   - installed again and reinstalled over that, which replaces the
#     simulated driver, a silent uninstall leaves neither the folder, nor the
#     Start-menu entry, nor the installed-programs entry;
#   - an upgrade: the older setup (OLDER, the same tree built with a lower
#     version: OLDER-winN-setup.exe) installed, a maker's kelvo32.dll put in
#     its place, the newer setup run over it: one entry, with the newer
#     version, the maker's library untouched, the older files replaced.
# And on 32-bit Windows (a 32-bit prefix): the 64-bit setup refuses it, the
# 32-bit one installs into Program Files there, starts and is uninstalled.
#   [OLDER=PATH-PREFIX] tools/windows/test-windows-package.sh [32] [64]     (default: both)
# Run from the project's root after `make windows-package`. KEEP=1 keeps the
# prefix and the logs in build-windows/package-test.
set -euo pipefail
cd "$(dirname "$0")/../.."
widths=("$@")
[ ${#widths[@]} -gt 0 ] || widths=(32 64)

version=$(sed -n 's/^project(linecam VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$PWD/build-windows/package-test
prefix=$work/wine
wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\linecam'

say() { echo "test-windows-package: $*"; }
fail() {
    echo "test-windows-package: FAILED: $*" >&2
    [ -s "$work/app.log" ] && grep -v ':trace:loaddll:' "$work/app.log" | tail -n 20 | sed 's/^/  program: /' >&2
    exit 1
}

app="" xvfb=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    WINEPREFIX=$prefix $wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix $wineserver -w 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=tools/wait-for.sh
. tools/wait-for.sh

for w in "${widths[@]}"; do
    for f in "linecam-$version-win$w-setup.exe" "linecam-$version-win$w.zip"; do
        [ -f "$f" ] || fail "no $f: run make windows-package first"
    done
    if [ -n "${OLDER:-}" ]; then
        [ -f "$OLDER-win$w-setup.exe" ] || fail "no $OLDER-win$w-setup.exe: run make windows-package-older first"
    fi
done

rm -rf "$work"
mkdir -p "$work"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
wait_for "Xvfb did not start" test -s "$work/display"
# The prefix's server starts on the display, or Wine shows no window later.
# Wine's menu builder would copy the Start-menu entry into this machine's own
# menus (~/.local/share/applications), outside the prefix: it stays off.
export DISPLAY=:$(cat "$work/display") WINEPREFIX=$prefix WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
say "a fresh Wine prefix in $prefix"
$wine64 wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot: $(tail -n 5 "$work/wineboot.log")"
$wineserver -w

# The registry as the installed-programs list sees it, in this width's view.
reg_wine=$wine64
entry() {
    $reg_wine reg query "$uninstall_key" /v "$1" "/reg:$view" 2>/dev/null | tr -d '\r' |
        sed -n "s/^[[:space:]]*$1[[:space:]]\{1,\}REG_[A-Z_]*[[:space:]]\{1,\}//p"
}
has_entry() { $reg_wine reg query "$uninstall_key" "/reg:$view" >/dev/null 2>&1; }
# The list of installed programs as Wine's own uninstaller shows it.
listed() { $reg_wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -Fqx "linecam|||linecam $version ($w-bit)"; }
no_entry() { ! has_entry; }
# The trace of the current run (a Windows text file: lines end in CR LF).
calls() { tr -d '\r' <"$trace" 2>/dev/null | grep -cx "$1" || true; }
more_calls() { [ "$(calls "$1")" -ge "$2" ]; }
# Same files, same bytes, and nothing else but the uninstaller; with
# "but-driver" kelvo32.dll is left out of the comparison (a maker's is there).
same_as_zip() {
    local listed installed driver=()
    [ "${1:-}" = but-driver ] && driver=(! -path ./kelvo32.dll)
    listed=$(cd "$unzipped" && find . -type f "${driver[@]}" | sort)
    installed=$(cd "$folder" && find . -type f ! -name uninstall.exe "${driver[@]}" | sort)
    [ "$listed" = "$installed" ] || { diff <(echo "$listed") <(echo "$installed") | sed 's/^/  /' >&2; return 1; }
    (cd "$unzipped" && find . -type f "${driver[@]}" \( -exec cmp -s {} "$folder/{}" \; -o -print \)) | grep -q . && return 1
    [ -f "$folder/uninstall.exe" ]
}
install() { $wine32 "$setup" /S >>"$work/setup.log" 2>&1 || fail "$1: the setup ended with $?"; $wineserver -w; }
# What a setup or uninstaller may not change: every file of the folder with
# its bytes and time, the Start-menu entry, the installed-programs entry.
state() {
    (cd "$folder" && find . -type f -printf '%p %s %T@\n' | sort && find . -type f -exec md5sum {} + | sort)
    ls -l --time-style=+%s "$shortcut" 2>&1
    $reg_wine reg query "$uninstall_key" "/reg:$view" 2>&1 | tr -d '\r'
}
# The program's exit code: $1 the command (the rest its arguments); 0 when
# it failed to run at all is told apart by the log.
exit_code() { local code=0; "$@" >>"$work/setup.log" 2>&1 || code=$?; echo "$code"; }
# The uninstaller copies itself away and returns at once: its work is done
# when the entry is gone.
uninstall() {
    $wine32 "$folder/uninstall.exe" /S >>"$work/setup.log" 2>&1 || fail "$1: the uninstaller ended with $?"
    wait_for "$1: the installed-programs entry stays after the uninstall" no_entry
    $wineserver -w
}

# Runs the installed program from its folder with the trace on; $win is its window.
start_program() {
    trace=$prefix/drive_c/trace-$w.txt
    rm -f "$trace"
    (cd "$folder" && exec env KELVO32_SIM_TRACE="C:\\trace-$w.txt" WINEDEBUG=+loaddll \
        "$wine" "$windows_folder\\linecam.exe") >"$work/app.log" 2>&1 &
    app=$!
    win=$(timeout 120 xdotool search --sync --onlyvisible --name '^Quillet - Vandro Example$' | head -n 1) ||
        fail "$w-bit: the installed program shows no window"
}
stop_program() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
    $wineserver -w
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
program_ended() { ! kill -0 "$app" 2>/dev/null; }
# The setup's wizard and its message boxes share one title (the wizard's
# gains a blank at its end while it installs).
setup_title() { echo "linecam $version ($w-bit) Setup" | sed 's/[().]/\\&/g'; }
setup_windows() { xdotool search --onlyvisible --name "^$(setup_title) *\$" 2>/dev/null; }
# A message box of the setup's over its wizard $wizard: its window in $box.
setup_asks() { box=$(setup_windows | grep -vx "$wizard" | head -n 1); [ -n "$box" ]; }
# A key to a window of Wine's: it takes keys while it has the focus.
press() { xdotool windowfocus --sync "$1" && xdotool key "$2" && sleep 1; }

for w in "${widths[@]}"; do
    setup=$PWD/linecam-$version-win$w-setup.exe
    if [ "$w" = 64 ]; then
        view=64 wine=$wine64 windows_folder='C:\Program Files\linecam' folder=$prefix/drive_c/Program\ Files/linecam
        shortcut=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/linecam.lnk
        other=32
    else
        view=32 wine=$wine32 windows_folder='C:\Program Files (x86)\linecam' folder=$prefix/drive_c/Program\ Files\ \(x86\)/linecam
        shortcut=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/linecam\ \(32-bit\).lnk
        other=64
    fi
    unzipped=$work/zip-$w/linecam-$version-win$w
    mkdir -p "$work/zip-$w"
    (cd "$work/zip-$w" && unzip -q "$OLDPWD/linecam-$version-win$w.zip")
    [ -f "$unzipped/linecam.exe" ] || fail "$w-bit: the zip has no linecam-$version-win$w/linecam.exe"

    say "$w-bit: silent install of $(basename "$setup")"
    start=$(date +%s)
    install "$w-bit"
    [ -d "$folder" ] || fail "$w-bit: nothing in $windows_folder"
    same_as_zip || fail "$w-bit: $windows_folder differs from the zip"
    [ -f "$shortcut" ] || fail "$w-bit: no Start-menu entry $(basename "$shortcut")"
    listed || fail "$w-bit: not in the list of installed programs"
    [ "$(entry DisplayVersion)" = "$version" ] || fail "$w-bit: the installed-programs entry's version is '$(entry DisplayVersion)'"
    [ "$(entry UninstallString)" = "\"$windows_folder\\uninstall.exe\"" ] ||
        fail "$w-bit: the entry's uninstaller is '$(entry UninstallString)'"
    size=$(entry EstimatedSize)
    kib=$(du -sk --apparent-size "$folder" | cut -f1)
    [[ $size == 0x* ]] && [ $((size)) -gt $((kib / 2)) ] && [ $((size)) -le $((kib + 100)) ] ||
        fail "$w-bit: the entry's size is '$size' for a folder of $kib KiB"
    say "$w-bit: installed in $(($(date +%s) - start)) s: $(find "$folder" -type f | wc -l) files, $(($(entry EstimatedSize))) KiB; entry: $(entry DisplayName), version $(entry DisplayVersion)"

    say "$w-bit: the installed program, started from its folder"
    start_program
    wait_for "$w-bit: the driver was not initialised" more_calls "ls_initialize 1" 1
    # Its icon is a PNG, which Qt reads without an image plugin.
    xprop -id "$win" _NET_WM_ICON | grep -q "Icon (" || fail "$w-bit: the window has no icon"
    camera_session "$w-bit: " "$work/live-$w.png"
    say "$w-bit: enumerate, open, start, $session_lines lines, stop, close; the trace, the reader's calls left out:"
    tr -d '\r' <"$trace" | grep -v '^ls_getpipe \|^ls_waitforpipe ' | uniq -c | sed 's/^/    /'

    say "$w-bit: a silent setup and a silent uninstall while the program runs"
    before=$(state)
    code=$(exit_code $wine32 "$setup" /S)
    [ "$code" = 2 ] || fail "$w-bit: the setup over the running program ended with $code, not 2"
    [ "$(state)" = "$before" ] || fail "$w-bit: the setup over the running program changed: $(diff <(echo "$before") <(state) | head -n 5)"
    # The uninstaller run as the setup runs it, in place (_?=), from a copy
    # (NSIS's own way: run plainly, it copies itself away and ends at once
    # with 0, and its copy's exit code reaches no one).
    # A batch file passes _?= unquoted, as NSIS wants it (the rest of the line).
    cp "$folder/uninstall.exe" "$prefix/drive_c/uninstall-$w.exe"
    printf '@C:\\uninstall-%s.exe /S _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$w" "$windows_folder" >"$prefix/drive_c/uninstall-$w.bat"
    code=$(exit_code $wine32 cmd /c "C:\\uninstall-$w.bat")
    [ "$code" = 2 ] || fail "$w-bit: the uninstall of the running program ended with $code, not 2"
    [ "$(state)" = "$before" ] || fail "$w-bit: the uninstall of the running program changed: $(diff <(echo "$before") <(state) | head -n 5)"
    # A copy of the uninstaller working on another folder leaves the entry be.
    printf '@C:\\uninstall-%s.exe /S _?=C:\\\r\n@exit /b %%errorlevel%%\r\n' "$w" >"$prefix/drive_c/uninstall-$w.bat"
    code=$(exit_code $wine32 cmd /c "C:\\uninstall-$w.bat")
    [ "$code" = 2 ] || fail "$w-bit: the uninstaller run on C:\\ ended with $code, not 2"
    [ "$(state)" = "$before" ] || fail "$w-bit: the uninstaller run on C:\\ changed: $(diff <(echo "$before") <(state) | head -n 5)"
    rm "$prefix/drive_c/uninstall-$w.exe" "$prefix/drive_c/uninstall-$w.bat"
    say "$w-bit: all three ended with 2, no file and no entry changed (also the uninstaller run on another folder)"

    say "$w-bit: the setup asked while the program runs: it waits, the user closes the program, Retry installs"
    $wine32 "$setup" >>"$work/setup.log" 2>&1 &
    setup_pid=$!
    wizard=$(timeout 120 xdotool search --sync --onlyvisible --name "^$(setup_title) *\$" | head -n 1) ||
        fail "$w-bit: the setup shows no wizard"
    press "$wizard" Return   # the welcome page: Next
    press "$wizard" Return   # the folder: Install
    # Its question, a window of the setup's title beside the wizard.
    wait_for "$w-bit: the setup did not say that linecam runs" setup_asks
    import -window root "$work/running-$w.png"
    [ "$(state)" = "$before" ] || fail "$w-bit: the setup changed something while it asked"
    # As the program's close button does.
    $wine taskkill /IM linecam.exe >>"$work/setup.log" 2>&1 || fail "$w-bit: taskkill found no linecam.exe"
    wait_for "$w-bit: the program did not end when asked to close" program_ended
    app=""
    press "$box" Return      # Retry
    installed_anew() { [ "$(state)" != "$before" ] && same_as_zip; }
    wait_for "$w-bit: Retry did not install over the closed program" installed_anew
    # Finish, "Run linecam" on, once the finish page is up: until then the
    # wizard's buttons take no key.
    finish_started() { press "$wizard" Return; xdotool search --onlyvisible --name '^Quillet - Vandro Example$' >/dev/null 2>&1; }
    wait_for "$w-bit: Finish did not start the program" finish_started
    [ "$(entry DisplayVersion)" = "$version" ] || fail "$w-bit: after Retry the entry's version is '$(entry DisplayVersion)'"
    wait "$setup_pid" || fail "$w-bit: the setup ended with $? after Retry"
    $wine taskkill /IM linecam.exe >>"$work/setup.log" 2>&1 || fail "$w-bit: taskkill found no linecam.exe"
    $wineserver -w
    say "$w-bit: asked, the setup waited with nothing changed; after the program closed, Retry installed it, and Finish started it"

    # Every DLL that the program loaded, as Wine names it: native ones from
    # the folder only, and every DLL of the folder among them.
    loaded=$(sed -n 's/.*:trace:loaddll:[a-z_]* Loaded L"\(.*\)" at [0-9A-Fa-f]*: native$/\1/p' "$work/app.log" | sed 's/\\\\/\\/g' | sort -u)
    [ -n "$loaded" ] || fail "$w-bit: Wine reported no DLL loaded"
    outside=$(grep -Fiv "$windows_folder\\" <<<"$loaded" || true)
    [ -z "$outside" ] || fail "$w-bit: loaded from outside the folder: $outside"
    while IFS= read -r dll; do
        grep -Fqix "$windows_folder\\${dll//\//\\}" <<<"$loaded" || fail "$w-bit: the folder's $dll was never loaded"
    done < <(cd "$folder" && find . -type f -iname '*.dll' | sed 's|^\./||')
    say "$w-bit: the folder's $(wc -l <<<"$loaded") DLLs, all loaded, and none from elsewhere but Windows' own"

    say "$w-bit: a kelvo32.dll of the user's (the $other-bit one) through a reinstall and the uninstall"
    users=$work/zip-$other-driver.dll
    unzip -p "linecam-$version-win$other.zip" "linecam-$version-win$other/kelvo32.dll" >"$users" ||
        fail "$w-bit: no $other-bit kelvo32.dll in linecam-$version-win$other.zip for the user's library"
    cp "$users" "$folder/kelvo32.dll"
    install "$w-bit reinstall"
    cmp -s "$users" "$folder/kelvo32.dll" || fail "$w-bit: the reinstall replaced the user's kelvo32.dll"
    [ -f "$folder/linecam.exe" ] || fail "$w-bit: the reinstall left no linecam.exe"
    start_program
    # The status line, read off the screen, enlarged for OCR.
    status_reads() {
        import -window "$win" "$work/window.png" 2>/dev/null || return 1
        convert "$work/window.png" -gravity South -crop x20+0+0 +repage -resize 300% -colorspace Gray "$work/status.png"
        tesseract "$work/status.png" - --psm 7 2>/dev/null | tr -s ' ' >"$work/status.txt"
        grep -q "$other-bit library and this program is $w-bit" "$work/status.txt"
    }
    wait_for "$w-bit: the status line does not name both widths: $(cat "$work/status.txt" 2>/dev/null)" status_reads
    say "$w-bit: the status line reads: $(cat "$work/status.txt")"
    stop_program
    uninstall "$w-bit, with the user's kelvo32.dll"
    left=$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||')
    [ "$left" = kelvo32.dll ] || fail "$w-bit: the uninstall left '$left', not the user's kelvo32.dll alone"
    cmp -s "$users" "$folder/kelvo32.dll" || fail "$w-bit: the uninstall changed the user's kelvo32.dll"
    rm "$folder/kelvo32.dll"
    rmdir "$folder"

    say "$w-bit: install again, reinstall over it, then the silent uninstall"
    install "$w-bit, again"
    install "$w-bit, over the simulated driver"
    same_as_zip || fail "$w-bit: the reinstall over the simulated driver differs from the zip"
    uninstall "$w-bit"
    [ ! -e "$folder" ] || fail "$w-bit: $windows_folder is left: $(cd "$folder" && find . -mindepth 1 | tr '\n' ' ')"
    [ ! -e "$shortcut" ] || fail "$w-bit: the Start-menu entry is left"
    ! listed || fail "$w-bit: still in the list of installed programs"
    say "$w-bit: uninstalled: no folder, no Start-menu entry, no installed-programs entry"

    if [ -n "${OLDER:-}" ]; then
        older=$OLDER-win$w-setup.exe older_version=${OLDER##*linecam-}
        say "$w-bit: an upgrade from $(basename "$older") with a maker's kelvo32.dll (the $other-bit one)"
        newer=$setup setup=$older
        install "$w-bit, the older version"
        setup=$newer
        [ "$(entry DisplayVersion)" = "$older_version" ] ||
            fail "$w-bit: the older setup's entry has version '$(entry DisplayVersion)', not $older_version"
        # The upgrade must have something to replace.
        ! cmp -s "$folder/linecam.exe" "$unzipped/linecam.exe" || fail "$w-bit: the older linecam.exe is the newer one"
        cp "$users" "$folder/kelvo32.dll"
        install "$w-bit, the upgrade"
        entries=$($reg_wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -c '^linecam|' || true)
        [ "$entries" = 1 ] || fail "$w-bit: $entries linecam entries after the upgrade: $($reg_wine uninstaller --list 2>/dev/null | tr -d '\r')"
        listed || fail "$w-bit: after the upgrade the entry is not 'linecam $version ($w-bit)'"
        [ "$(entry DisplayVersion)" = "$version" ] || fail "$w-bit: after the upgrade the entry's version is '$(entry DisplayVersion)'"
        cmp -s "$users" "$folder/kelvo32.dll" || fail "$w-bit: the upgrade replaced the maker's kelvo32.dll"
        same_as_zip but-driver || fail "$w-bit: after the upgrade $windows_folder differs from the newer zip"
        say "$w-bit: upgraded from $older_version to $version: one entry, the maker's kelvo32.dll kept, the rest the newer files"
        uninstall "$w-bit, after the upgrade"
        left=$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||')
        [ "$left" = kelvo32.dll ] || fail "$w-bit: the uninstall after the upgrade left '$left', not the maker's kelvo32.dll alone"
        rm "$folder/kelvo32.dll"
        rmdir "$folder"
    fi
done
# 32-bit Windows: the 64-bit setup refuses it and leaves nothing; the 32-bit
# one installs into Program Files there, runs and goes again.
if [[ " ${widths[*]} " == *" 32 "* ]]; then
    $wineserver -k 2>/dev/null || true
    $wineserver -w
    prefix=$work/wine-win32
    export WINEPREFIX=$prefix
    say "32-bit Windows: a fresh 32-bit Wine prefix in $prefix"
    WINEARCH=win32 $wine32 wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot (32-bit): $(tail -n 5 "$work/wineboot.log")"
    $wineserver -w
    reg_wine=$wine32 w=32 view=32 wine=$wine32 windows_folder='C:\Program Files\linecam' folder=$prefix/drive_c/Program\ Files/linecam
    unzipped=$work/zip-32/linecam-$version-win32
    setup=$PWD/linecam-$version-win64-setup.exe
    if [ -f "$setup" ]; then
        if $wine32 "$setup" /S >>"$work/setup.log" 2>&1; then fail "the 64-bit setup ran on 32-bit Windows"; fi
        $wineserver -w
        [ ! -e "$folder" ] && no_entry || fail "the 64-bit setup left something on 32-bit Windows"
        say "32-bit Windows: the 64-bit setup refused, nothing installed"
    fi
    setup=$PWD/linecam-$version-win32-setup.exe
    install "32-bit on 32-bit Windows"
    same_as_zip || fail "32-bit on 32-bit Windows: $windows_folder differs from the zip"
    [ "$(entry DisplayVersion)" = "$version" ] || fail "32-bit on 32-bit Windows: no installed-programs entry"
    start_program
    wait_for "32-bit on 32-bit Windows: the driver was not initialised" more_calls "ls_initialize 1" 1
    stop_program
    uninstall "32-bit on 32-bit Windows"
    [ ! -e "$folder" ] || fail "32-bit on 32-bit Windows: $windows_folder is left"
    say "32-bit Windows: installed in $windows_folder, started, uninstalled without a trace"
fi
echo "test-windows-package: PASSED"
