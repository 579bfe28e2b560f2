#!/usr/bin/env bash
# A user's whole firmware update, through the simulator edition's real window:
# check for updates, choose "Upgrade", watch the progress window, close the success
# dialog and read the new version in the status line. Drives the windows with X input
# events (xdotool), reads them with OCR (tesseract) and saves a screenshot of each stage.
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <korvane-config-sim> <output-dir>" >&2; exit 2; }
sim=$1 out=$2
timeout=${JOURNEY_TIMEOUT:-25} # seconds for each wait
status_line=370x51+15+20       # the status label's bounds in the main window
mkdir -p "$out"
step="start the simulator"

fail() {
    import -window root "$out/failed-screen.png" 2>/dev/null || true
    echo "FAILED at step '$step': $*" >&2
    echo "(the whole screen at that moment: $out/failed-screen.png)" >&2
    exit 1
}

# Fails the step when the simulator has exited (e.g. crashed).
check_alive() {
    if ! kill -0 "$pid" 2>/dev/null; then
        local rc=0
        wait "$pid" || rc=$?
        fail "the simulator exited with code $rc (log: $out/simulator.log)"
    fi
}

# Prints the id of the shown top-level window whose title is exactly $1, if any.
find_window() {
    local w
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    return 0
}

# Waits until a window titled $1 is shown and sets $window to its id.
wait_for_window() {
    for _ in $(seq $((timeout * 10))); do
        check_alive
        window=$(find_window "$1")
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    fail "no window titled '$1' appeared within ${timeout}s"
}

# Waits until the window titled $1 is no longer shown.
wait_until_gone() {
    for _ in $(seq $((timeout * 10))); do
        check_alive
        [ -z "$(find_window "$1")" ] && return 0
        sleep 0.1
    done
    fail "the window titled '$1' was still shown after ${timeout}s"
}

# Saves window $1 as stage $2 ($out/$2.png) and reads it, or only its region $3 (given
# as WxH+X+Y), into $out/$2.txt, the text line by line, and $out/$2.tsv, one word a line
# as "left top width height word" in window pixels. The light text on dark widgets
# reads best grey, inverted and doubled in size.
shoot() {
    local base=$out/$2
    import -window "$1" "$base.png"
    convert "$base.png" ${3:+-crop "$3" +repage} -colorspace Gray -negate -resize 200% "$base.ocr.png"
    tesseract "$base.ocr.png" "$base.ocr" txt tsv 2>/dev/null
    awk -F'\t' 'NR > 1 && $12 ~ /[^ ]/ { print $7 / 2, $8 / 2, $9 / 2, $10 / 2, $12 }' "$base.ocr.tsv" >"$base.tsv"
    tr -s ' \t' ' ' <"$base.ocr.txt" | sed '/^ *$/d' >"$base.txt"
    rm -f "$base".ocr.*
}

# True when the text read in stage $1 holds the phrase $2.
ocr_contains() {
    grep -qF -- "$2" "$out/$1.txt"
}

# Shoots window $1 as stage $2, reading only its region $4 if given, until the phrase
# $3 is read (the first paint may lag the window's mapping).
wait_for_text() {
    local deadline=$((SECONDS + timeout))
    while :; do
        check_alive
        shoot "$1" "$2" "${4:-}"
        ocr_contains "$2" "$3" && return 0
        [ $SECONDS -lt $deadline ] ||
            fail "'$3' not seen within ${timeout}s; read instead: $(tr '\n' '|' <"$out/$2.txt") (see $out/$2.png)"
        sleep 0.5
    done
}

# Clicks at $2,$3 inside window $1. The pointer moves first and rests a moment, so
# the window sees it arrive before the button goes down.
click_at() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.05
    xdotool mouseup 1
}

# Clicks the centre of the first word $3 read in stage $2 of window $1.
click_word() {
    local xy
    xy=$(awk -v w="$3" '$5 == w { printf "%d %d", $1 + $3 / 2, $2 + $4 / 2; exit }' "$out/$2.tsv")
    [ -n "$xy" ] || fail "no '$3' read in the window (see $out/$2.png)"
    click_at "$1" $xy
}

start=$SECONDS
"$sim" >"$out/simulator.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

step="main window shows the connected Cadenzor with firmware 5.2"
wait_for_window "Korvane Config Tool (Beta) (v0.5.0)"
main=$window
size=$(xdotool getwindowgeometry "$main" | awk '/Geometry/ { print $2 }')
[ "$size" = 730x660 ] || fail "the main window is $size, not 730x660"
wait_for_text "$main" 1-main-window "Cadenzor connected. Firmware version 5.2" $status_line

step="click 'Check for FW Updates' and see the 'New firmware available' dialog"
click_at "$main" $((515 + 200 / 2)) $((28 + 34 / 2))
wait_for_window "New firmware available"
offer=$window
wait_for_text "$offer" 2-new-firmware-available "New firmware available: FW 5.3"
for button in Upgrade "See Changelog" Close; do
    ocr_contains 2-new-firmware-available "$button" || fail "no '$button' button (see $out/2-new-firmware-available.png)"
done

step="click 'Upgrade' and see the 'Firmware update in progress' window"
click_word "$offer" 2-new-firmware-available Upgrade
wait_for_window "Firmware update in progress"
import -window "$window" "$out/3-update-in-progress.png"

step="see the 'Firmware update successful' dialog"
wait_for_window "Firmware update successful"
success=$window
wait_for_text "$success" 4-update-successful "Your Cadenzor has been successfully updated to FW 5.3."
buttons=$(awk '$5 ~ /^(Close|Upgrade|See|Changelog|OK|Cancel)$/ { print $5 }' "$out/4-update-successful.tsv" | xargs)
[ "$buttons" = Close ] || fail "buttons read: '$buttons', not one 'Close' (see $out/4-update-successful.png)"

step="click 'Close' and read firmware 5.3 in the main window's status line"
click_word "$success" 4-update-successful Close
wait_until_gone "Firmware update successful"
# On a bare X server the main window repaints the area the dialog left only at its
# next input event; a user's pointer gives it one.
xdotool mousemove --window "$main" 365 340
wait_for_text "$main" 5-main-window-updated "Cadenzor connected. Firmware version 5.3" $status_line
check_alive

echo "Firmware update journey passed in $((SECONDS - start))s; screenshots in $out"
