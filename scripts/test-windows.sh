#!/usr/bin/env bash
# Runs the Windows program under Wine from ./build-windows (or $WIN_BUILD_DIR), built by
# scripts/build-windows.sh: every Windows test suite (ctest runs each .exe with Wine's
# 64-bit loader, with its GoogleTest summary), the tool's --version and --help, commands
# in Wine's console (a question, Ctrl-C), the journeys of a firmware update and of a
# stalled service in the simulator edition's window, and the installer.
# Wine keeps its prefix in the build folder; its first start there takes a while.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${WIN_BUILD_DIR:-build-windows}")
bin=$build_dir/bin
wine64=/usr/lib/wine/wine64

export WINEPREFIX=$build_dir/wine
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or a browser engine, and Wine would offer
# to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

fail() { echo "test-windows: $*" >&2; exit 1; }
# Every Wine program here ends on its own; a hung one fails the run instead of holding it.
wine_run() { timeout 300 "$wine64" "$@"; }
wine_settle() { timeout 300 wineserver -w; }

# The suites open no window, but Wine's user32 needs a display even for the hidden
# window JUCE's message loop posts to (without one, or with Wine's null driver, the
# suites that run that loop stall). Everything runs on one virtual X display, and with
# a Wine server started on it: a server left from an earlier run keeps its desktop on
# that run's display, which is gone, and the message loops stall again.
if [ "${KORVANE_WINE_SESSION:-}" != 1 ]; then
    wineserver -k 2>/dev/null || true
    KORVANE_WINE_SESSION=1 exec bash scripts/with-xvfb.sh bash "$0" "$@"
fi
trap 'wineserver -k 2>/dev/null || true' EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== Making the Wine prefix in $WINEPREFIX"
    wine_run wineboot --init >/dev/null 2>&1 || true
    wine_settle
fi

# The click suite reads an MP3 of its 1 kHz tone too; JUCE writes none, so Debian's
# encoder makes it here.
fixtures=$build_dir/test-fixtures
mkdir -p "$fixtures"
if [ ! -f "$fixtures/tone.mp3" ]; then
    sox -n -r 44100 -b 16 -c 1 "$fixtures/tone.wav" synth 1 sine 1000 vol 0.5
    lame --quiet "$fixtures/tone.wav" "$fixtures/tone.mp3"
fi
KORVANE_TEST_MP3=$(winepath -w "$fixtures/tone.mp3" 2>/dev/null)
export KORVANE_TEST_MP3

echo "== The Windows test suites under Wine"
ctest --test-dir "$build_dir" --timeout 600 --output-on-failure -j "${WIN_TEST_JOBS:-2}" "$@"

echo "== korvane-config-tool.exe --version and --help under Wine"
version=$(sed -n 's/^project(KorvaneConfigTool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
printed=$(wine_run "$bin/korvane-config-tool.exe" --version | tr -d '\r') || fail "--version failed"
[ "$(head -n 1 <<<"$printed")" = "korvane-config-tool $version" ] ||
    fail "--version printed '$(head -n 1 <<<"$printed")', not 'korvane-config-tool $version'"
printed=$(wine_run "$bin/korvane-config-tool.exe" --help | tr -d '\r') || fail "--help failed"
grep -q "^Usage: korvane-config-tool " <<<"$printed" || fail "--help printed no usage line: $printed"
grep -q "WinUSB" <<<"$printed" || fail "--help does not tell about WinUSB: $printed"
echo "--version and --help: fine"

echo "== Commands in Wine's console: a question answered and interrupted, an update interrupted"
# script(1) gives the command a terminal, which Wine makes its console. Once the console
# shows $1, the keys $2 are typed; prints what the console showed (Wine draws it with
# cursor moves, a space as a step right) and the exit code. The keyboard stays open until
# the command has ended, so no end of input reaches its console while it runs; the exit
# code comes through a file, and the shell lingers a moment after the command, because
# script(1) may miss what a terminal showed just before its command ended. Ctrl-C reaches
# the shell script(1) starts as well as the command; the shell (whichever $SHELL names,
# dash when none) traps it so it lives on to pass the command's exit code.
# Wine's console may show what the command printed a moment before it takes the terminal
# over (raw, Enter as a carriage return); keys typed in that moment are read as a line
# of the terminal's own and Enter arrives as a line feed, which the console does not
# take for Enter. So an Enter waits until the terminal is raw (Ctrl-C is a signal either
# way, and a command that reads nothing may never make it raw).
in_console() {
    local wait_for=$1 keys=$2 keyboard=$build_dir/console-keys shown=$build_dir/console.txt
    local ended=$build_dir/console-exit terminal=$build_dir/console-tty started=$SECONDS
    shift 2
    rm -f "$keyboard" "$ended" "$terminal"
    mkfifo "$keyboard"
    timeout 120 script -qec "tty >$(printf '%q' "$terminal"); trap : INT; $wine64 $(printf '%q ' "$@");
        echo \$? >$(printf '%q' "$ended"); sleep 0.5" /dev/null <"$keyboard" >"$shown" &
    local pid=$!
    exec 7>"$keyboard"
    for _ in $(seq 600); do console_text "$shown" | grep -qF -- "$wait_for" && break; sleep 0.1; done
    [[ $keys != *'\r'* ]] || for _ in $(seq 100); do
        stty -F "$(cat "$terminal")" -a 2>/dev/null | grep -qw -- -icanon && break
        sleep 0.1
    done
    printf "$keys" >&7
    wait "$pid" || true
    exec 7>&-
    console_text "$shown"
    if [ -s "$ended" ]; then
        echo "exit=$(cat "$ended")"
    else
        echo "(the command had not ended after $((SECONDS - started)) s)"
    fi
}
console_text() {
    sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[a-zA-Z]//g' "$1" | tr -d '\r'
}
sim_exe=$bin/korvane-config-sim.exe
printed=$(in_console "[y/N]" 'y\r' "$sim_exe" factory-reset)
grep -q "successfully reset to factory settings" <<<"$printed" && grep -q "^exit=0$" <<<"$printed" ||
    fail "factory-reset answered 'y' in the console printed: $printed"
printed=$(in_console "[y/N]" '\003' "$sim_exe" factory-reset)
grep -q "Interrupted. Nothing was changed on the device." <<<"$printed" && grep -q "^exit=130$" <<<"$printed" ||
    fail "factory-reset interrupted at its question printed: $printed"
printed=$(in_console "%" '\003' "$sim_exe" firmware update --yes)
grep -q "Interrupted. The job stopped after the exchange in flight." <<<"$printed" &&
    grep -q "^exit=130$" <<<"$printed" || fail "an update interrupted with Ctrl-C printed: $printed"
echo "commands in the console: fine"

echo "== Journeys in the simulator edition's window under Wine"
# The journeys drive whatever program they are given; this one starts the .exe with Wine.
wine_sim=$build_dir/korvane-config-sim-under-wine
printf '#!/bin/sh\nexec %s %s "$@"\n' "$wine64" "$bin/korvane-config-sim.exe" >"$wine_sim"
chmod +x "$wine_sim"
# Hiding a window costs Wine 2 s on a bare X server (it waits for a window manager to
# withdraw it; 2050 ms measured for a close with nothing pending), so "Close" with a
# hanging request may take that long more than on Linux. A request that did not stop
# at once would hold the tool until its 15 s deadline.
export JOURNEY_CLOSE_LIMIT_MS=3500
# The firmware service answering (the update), silent and trickling.
for journey in firmware-update stalled-service; do
    bash "tests/journeys/$journey.sh" "$wine_sim" "$build_dir/journeys/$journey" ||
        fail "the journey $journey failed under Wine (screenshots in $build_dir/journeys/$journey)"
done

echo "== The installer under Wine: silent install, the installed tool, silent removal"
installer=$(ls "$build_dir"/installer/korvane-config-tool-*-setup.exe)
wine_run "$installer" /S || fail "the installer failed"
wine_settle
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Korvane Config Tool"
for file in korvane-config-tool.exe libcurl-4.dll korvane-config-tool.ico LICENSE.txt Uninstall.exe; do
    [ -f "$installed/$file" ] || fail "the installer put no $file in $installed"
done
start_menu=$(find "$drive_c" -path '*Start Menu*' -name 'Korvane Config Tool.lnk' | head -n1)
[ -n "$start_menu" ] || fail "the installer made no Start-menu entry"
printed=$(wine_run "$installed/korvane-config-tool.exe" --version | tr -d '\r') || fail "the installed tool failed"
[ "$(head -n 1 <<<"$printed")" = "korvane-config-tool $version" ] || fail "the installed tool printed '$printed'"
# The uninstaller copies itself away and returns at once; wait for what it started.
wine_run "$installed/Uninstall.exe" /S || fail "the uninstaller failed"
wine_settle
[ ! -e "$installed/korvane-config-tool.exe" ] || fail "the uninstaller left the tool in $installed"
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start-menu entry"
echo "install and removal: fine"
