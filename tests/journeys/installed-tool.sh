#!/usr/bin/env bash
# The Debian package as a user meets it: install it with apt-get, find its files where
# the desktop and udev look for them, ask the installed tool for --version, --help and
# `devices --json` without a display, start it the way the desktop entry does and read "No device
# connected." in its window (a screenshot of it stays in <out-dir>), close it, and
# remove the package again, also when a step fails, so that a rerun starts clean.
# Needs root and a prepared display:
#   bash scripts/with-xvfb.sh bash <this> <package.deb> <out-dir>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <package.deb> <out-dir>" >&2; exit 2; }
deb=$(realpath "$1")
package=$(dpkg-deb --field "$deb" Package)
version=$(dpkg-deb --field "$deb" Version)
version=${version%-*} # the tool's own version, without the package revision
tool=/usr/bin/$package
set -- "$tool" "$2"
source "$(dirname "$0")/journey-lib.sh"
out=$(cd "$out" && pwd)
pid=

# The waits of journey-lib.sh fail through this when the tool has exited.
check_alive() {
    kill -0 "$pid" 2>/dev/null && return 0
    local rc=0
    wait "$pid" || rc=$?
    pid=
    fail "the installed tool exited with code $rc (log: $out/tool.log)"
}

cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    apt-get purge -y -q "$package" >"$out/apt-remove.log" 2>&1 ||
        echo "could not remove $package (log: $out/apt-remove.log)" >&2
}

step="install the package"
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$out/apt-install.log" 2>&1 ||
    fail "apt-get could not install $deb (log: $out/apt-install.log)"

step="find the installed files where the desktop and udev look for them"
desktop=$(dpkg -L "$package" | grep '^/usr/share/applications/.*\.desktop$') ||
    fail "the package installs no desktop entry in /usr/share/applications"
app_id=$(basename "$desktop" .desktop)
for file in "$tool" "/usr/share/metainfo/$app_id.metainfo.xml" \
    "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    /usr/share/icons/hicolor/{48x48,64x64,128x128,256x256}/apps/"$app_id.png" \
    /usr/lib/udev/rules.d/70-korvane-config-tool.rules \
    "/usr/share/man/man1/$package.1.gz" "/usr/share/doc/$package/copyright" \
    "/usr/share/bash-completion/completions/$package"; do
    [ -f "$file" ] || fail "$file is not installed"
done
grep -q "^Icon=$app_id$" "$desktop" || fail "the desktop entry does not name the icon $app_id"

step="--version and --help without a display"
printed=$(env -u DISPLAY "$tool" --version) || fail "--version failed"
[ "$(head -n 1 <<<"$printed")" = "$package $version" ] ||
    fail "--version printed '$(head -n 1 <<<"$printed")', not '$package $version'"
printed=$(env -u DISPLAY "$tool" --help) || fail "--help failed"
grep -q "^Usage: $package " <<<"$printed" || fail "--help printed no usage line: $printed"
rc=0
env -u DISPLAY "$tool" --no-such-option 2>/dev/null || rc=$?
[ $rc -eq 2 ] || fail "an unknown option ended with code $rc, not 2"

step="a command without a display: devices --json on this machine without a metronome"
rc=0
printed=$(env -u DISPLAY "$tool" devices --json 2>"$out/devices.err") || rc=$?
[ $rc -eq 3 ] || fail "'devices --json' ended with code $rc, not 3 (no device): $printed $(cat "$out/devices.err")"
python3 -c 'import json, sys
d = json.loads(sys.argv[1])
sys.exit(not (d["ok"] is False and d["exitCode"] == 3 and d["error"] == "No device connected."))' "$printed" ||
    fail "'devices --json' printed $printed, not the 'No device connected.' error"

step="start the installed tool as its desktop entry does"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
$exec_line >"$out/tool.log" 2>&1 &
pid=$!
wait_for_window "Korvane Config Tool (Beta) (v$version)"
main=$window
wait_for_text "$main" no-device "No device connected." $status_line

step="close the tool"
click_close_and_wait
pid=
[ $rc -eq 0 ] || fail "the tool exited with code $rc after 'Close' (log: $out/tool.log)"

step="remove the package"
trap - EXIT
cleanup
[ ! -e "$tool" ] || fail "$tool is still there after the package's removal"
echo "installed tool: installed, started, showed 'No device connected.' and removed (screenshot: $out/no-device.png)"
