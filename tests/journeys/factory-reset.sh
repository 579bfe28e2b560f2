#!/usr/bin/env bash
# A user's factory reset, through the simulator edition's real window, on a device that
# holds custom clicks and presets: click "Factory reset device", confirm with "Yes",
# watch the progress window, close the success dialog and read the device's status line
# again, then close the tool and check in the virtual device's memory, which the
# simulator saves to <out-dir>/device.json on quit, that the four click slots and the
# presets are erased. The device is made by a first run that only saves it, with two
# click pages and a preset page then written into its file. Drives the windows with X
# input events (xdotool), reads them with OCR (tesseract) and saves a screenshot of
# each stage.
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <korvane-config-sim> <output-dir>" >&2; exit 2; }
sim=$1 out=$2
timeout=${JOURNEY_TIMEOUT:-25} # seconds for each wait
status_line=370x51+15+20       # the status label's bounds in the main window
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/progress"
rm -f "$out/device.json"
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

# The titles of all shown top-level windows, each in quotes.
shown_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        printf "'%s' " "$(xdotool getwindowname "$w" 2>/dev/null)"
    done
}

# Waits until a window titled $1 is shown and sets $window to its id.
wait_for_window() {
    for _ in $(seq $((timeout * 10))); do
        check_alive
        window=$(find_window "$1")
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    fail "no window titled '$1' appeared within ${timeout}s; shown: $(shown_windows)"
}

# Waits until a window titled one of $@ is shown and sets $window to its id and
# $title to its title; false when none was shown within the time-out.
wait_for_any_window() {
    local t
    for _ in $(seq $((timeout * 10))); do
        check_alive
        for t; do
            window=$(find_window "$t")
            [ -n "$window" ] && { title=$t; return 0; }
        done
        sleep 0.1
    done
    return 1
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

# Reads the screenshot of stage $1 ($out/$1.png), or only its region $2 (given as
# WxH+X+Y), into $out/$1.txt, the text line by line, and $out/$1.tsv, one word a line
# as "left top width height word" in window pixels. The light text on dark widgets
# reads best grey, inverted and doubled in size.
read_stage() {
    local base=$out/$1
    convert "$base.png" ${2:+-crop "$2" +repage} -colorspace Gray -negate -resize 200% "$base.ocr.png"
    tesseract "$base.ocr.png" "$base.ocr" txt tsv 2>/dev/null
    awk -F'\t' 'NR > 1 && $12 ~ /[^ ]/ { print $7 / 2, $8 / 2, $9 / 2, $10 / 2, $12 }' "$base.ocr.tsv" >"$base.tsv"
    tr -s ' \t' ' ' <"$base.ocr.txt" | sed '/^ *$/d' >"$base.txt"
    rm -f "$base".ocr.*
}

# Saves window $1 as stage $2 ($out/$2.png) and reads it, or only its region $3.
shoot() {
    import -window "$1" "$out/$2.png"
    read_stage "$2" "${3:-}"
}

# True when the text read in stage $1 holds the phrase $2.
ocr_contains() {
    grep -qF -- "$2" "$out/$1.txt"
}

# The text read in stage $1, its lines joined by '|'.
ocr_text() {
    tr '\n' '|' <"$out/$1.txt"
}

# True when the text read in stage $1, its lines joined by spaces, holds the phrase $2
# in any case: a long heading wraps.
ocr_contains_joined() {
    tr '\n' ' ' <"$out/$1.txt" | tr -s ' ' | grep -qiF -- "$2"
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
            fail "'$3' not seen within ${timeout}s; read instead: $(ocr_text "$2") (see $out/$2.png)"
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

# The dialog buttons read in stage $1, in reading order, separated by spaces.
buttons_read() {
    awk '$5 ~ /^(Yes|No|Cancel|Close|OK|Retry)$/ { print $5 }' "$out/$1.tsv" | xargs
}

# Starts the simulator on the device file and waits until its main window ($main)
# reads the connected Cadenzor with firmware 5.2 in stage $1.
start_tool() {
    "$sim" --device-state="$out/device.json" >"$out/simulator.log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    wait_for_window "Korvane Config Tool (Beta) (v0.5.0)"
    main=$window
    local size
    size=$(xdotool getwindowgeometry "$main" | awk '/Geometry/ { print $2 }')
    [ "$size" = 730x660 ] || fail "the main window is $size, not 730x660"
    wait_for_text "$main" "$1" "Cadenzor connected. Firmware version 5.2" $status_line
}

# Clicks the main window's "Close" button and waits until the simulator has exited,
# successfully.
close_tool() {
    click_at "$main" $((400 + 100 / 2)) $((599 + 34 / 2))
    for _ in $(seq $((timeout * 10))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the simulator was still running ${timeout}s after 'Close'; shown: $(shown_windows)"
    trap - EXIT
    local rc=0
    wait "$pid" || rc=$?
    [ $rc -eq 0 ] || fail "the simulator exited with code $rc after 'Close' (log: $out/simulator.log)"
    [ -f "$out/device.json" ] || fail "the simulator saved no $out/device.json (log: $out/simulator.log)"
}

start=$SECONDS
step="save a fresh device: start the simulator on a new device file and close it"
start_tool 0-fresh-device
close_tool

step="give the saved device a click page in U.1 and U.4 and a preset"
# Flash page 96 is the first of slot U.1, page 120 the first of U.4; EEPROM page 2 is
# the first preset page.
python3 - "$out/device.json" <<'PY' || fail "could not edit $out/device.json"
import json, sys
path = sys.argv[1]
device = json.load(open(path))
if device["flash"]:
    sys.exit(f"the fresh device already has flash pages {[p['page'] for p in device['flash']]}")
words = bytes(range(256)).hex() * 4  # 1024 bytes, no word all ff
device["flash"] = [{"page": p, "pageWord": p, "words": words} for p in (96, 120)]
device["eeprom"][2] = "5a" * 16
json.dump(device, open(path, "w"))
PY

step="start the simulator on the edited device"
start_tool 1-main-window
! grep -qF "Ignoring device state" "$out/simulator.log" ||
    fail "the simulator refused the edited device file (log: $out/simulator.log)"

step="click 'Factory reset device' and see the 'Factory Reset Confirmation' dialog"
click_at "$main" $((515 + 200 / 2)) $((599 + 34 / 2))
wait_for_window "Factory Reset Confirmation"
confirmation=$window
wait_for_text "$confirmation" 2-confirmation "This action cannot be undone."
ocr_contains 2-confirmation "Factory Reset Confirmation" ||
    fail "the dialog's heading reads otherwise: $(ocr_text 2-confirmation) (see $out/2-confirmation.png)"
buttons=$(buttons_read 2-confirmation)
[ "$buttons" = "Yes Cancel" ] || fail "buttons read: '$buttons', not 'Yes Cancel' (see $out/2-confirmation.png)"

step="click 'Yes' and see the 'Deleting custom audio clicks in progress' window"
click_word "$confirmation" 2-confirmation Yes
wait_for_any_window "Deleting custom audio clicks in progress" "Factory reset failed" "Factory reset successful" ||
    fail "no progress window within ${timeout}s of 'Yes'; shown: $(shown_windows)"
if [ "$title" = "Factory reset failed" ]; then
    wait_for_text "$window" reset-failed "Error:"
    fail "the dialog 'Factory reset failed' appeared, reading: $(ocr_text reset-failed) (see $out/reset-failed.png)"
fi
[ "$title" = "Deleting custom audio clicks in progress" ] || fail "'$title' appeared, but no progress window was seen before it"
progress=$window
# The window is shown for only a few seconds: its frames are saved while it is shown
# and read afterwards, the latest first. Its bold heading wraps after "in", which may
# read as "In".
mkdir -p "$out/progress"
frames=0
deadline=$((SECONDS + timeout))
while [ -n "$(find_window "Deleting custom audio clicks in progress")" ]; do
    check_alive
    [ $SECONDS -lt $deadline ] || fail "the progress window was still shown after ${timeout}s"
    import -window "$progress" "$out/progress/$(printf %03d $((frames + 1))).png" 2>/dev/null && frames=$((frames + 1))
    sleep 0.1
done
[ $frames -gt 0 ] || fail "the progress window closed before it could be captured"
for ((frame = frames; frame >= 1; frame--)); do
    cp "$out/progress/$(printf %03d $frame).png" "$out/3-reset-in-progress.png"
    read_stage 3-reset-in-progress
    ocr_contains_joined 3-reset-in-progress "Deleting custom audio clicks in progress" && break
done
ocr_contains_joined 3-reset-in-progress "Deleting custom audio clicks in progress" ||
    fail "none of the $frames frames of the progress window reads 'Deleting custom audio clicks in progress'; the earliest reads: $(ocr_text 3-reset-in-progress) (frames in $out/progress)"

step="see the 'Factory reset successful' dialog"
wait_for_any_window "Factory reset successful" "Factory reset failed" ||
    fail "no result dialog appeared within ${timeout}s of the progress window closing; shown: $(shown_windows)"
if [ "$title" = "Factory reset failed" ]; then
    wait_for_text "$window" reset-failed "Error:"
    fail "the dialog 'Factory reset failed' appeared, reading: $(ocr_text reset-failed) (see $out/reset-failed.png)"
fi
success=$window
wait_for_text "$success" 4-reset-successful "The device has been successfully reset to factory settings."
ocr_contains 4-reset-successful "Factory reset successful" ||
    fail "the dialog's heading reads otherwise: $(ocr_text 4-reset-successful) (see $out/4-reset-successful.png)"
buttons=$(buttons_read 4-reset-successful)
[ "$buttons" = Close ] || fail "buttons read: '$buttons', not one 'Close' (see $out/4-reset-successful.png)"

step="click 'Close' and read firmware 5.2 in the main window's status line again"
click_word "$success" 4-reset-successful Close
wait_until_gone "Factory reset successful"
# On a bare X server the main window repaints the area the dialog left only at its
# next input event; a user's pointer gives it one.
xdotool mousemove --window "$main" 365 340
wait_for_text "$main" 5-main-window-after-reset "Cadenzor connected. Firmware version 5.2" $status_line
check_alive

step="click the main window's 'Close' and find the saved device's clicks and presets erased"
close_tool
# The four slots U.1 to U.4 are flash pages 96 to 127, each written with only ff words;
# the presets are EEPROM pages 2 to 10.
python3 - "$out/device.json" <<'PY' || fail "the saved device is not reset (see $out/device.json)"
import json, re, sys
device = json.load(open(sys.argv[1]))
pages = sorted(p["page"] for p in device["flash"])
if pages != list(range(96, 128)):
    sys.exit(f"programmed flash pages are {pages}, not 96..127")
kept = [p["page"] for p in device["flash"] if not re.fullmatch(r"[fF]{2048}", p["words"])]
if kept:
    sys.exit(f"flash pages {kept} are not erased (2048 f digits)")
presets = [n for n in range(2, 11) if device["eeprom"][n].lower() != "ff" * 16]
if presets:
    sys.exit(f"EEPROM preset pages {presets} are not erased: {[device['eeprom'][n] for n in presets]}")
PY

echo "Factory reset journey passed in $((SECONDS - start))s; screenshots in $out"
