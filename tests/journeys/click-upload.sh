#!/usr/bin/env bash
# A user's custom click upload, through the simulator edition's real window: type an
# audio file's path into the file box, choose slot U.3, upload, watch the progress
# window, close the success dialog and read the device's status line again, then close
# the tool and find the click in the virtual device's memory, which the simulator saves
# to <out-dir>/device.json on quit. Drives the windows with X input events (xdotool),
# reads them with OCR (tesseract) and saves a screenshot of each stage. The audio file
# is a short tone made with sox.
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <korvane-config-sim> <output-dir>" >&2; exit 2; }
sim=$1 out=$2
timeout=${JOURNEY_TIMEOUT:-25} # seconds for each wait
status_line=370x51+15+20       # the status label's bounds in the main window
file_box=700x34+15+419         # the audio file box: a text box, then the browse button
slot_box=200x34+15+463         # the slot combo box
upload_result=485x34+230+507   # the label beside the upload button
mkdir -p "$out"
out=$(cd "$out" && pwd) # the file box wants a full path
rm -rf "$out/progress"
rm -f "$out/device.json"
step="make the audio file"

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
}

# Fails the step with the text of the failure dialog shown as window $1.
fail_with_failure_dialog() {
    wait_for_text "$1" upload-failed "Error:"
    fail "the dialog 'Custom click upload failed' appeared, reading: $(ocr_text upload-failed) (see $out/upload-failed.png)"
}

command -v sox >/dev/null || fail "sox is not installed"
sox -n -r 44100 -c 1 "$out/click.wav" synth 0.05 sine 1000 || fail "sox could not write $out/click.wav"

start=$SECONDS
step="start the simulator"
"$sim" --device-state="$out/device.json" >"$out/simulator.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

step="main window shows the connected Cadenzor with firmware 5.2"
wait_for_window "Korvane Config Tool (Beta) (v0.5.0)"
main=$window
size=$(xdotool getwindowgeometry "$main" | awk '/Geometry/ { print $2 }')
[ "$size" = 730x660 ] || fail "the main window is $size, not 730x660"
wait_for_text "$main" 1-main-window "Cadenzor connected. Firmware version 5.2" $status_line

step="type the audio file's path into the file box"
# Into the text, clear of the box's arrow and of the browse button at its right end.
click_at "$main" $((15 + 100)) $((419 + 34 / 2))
xdotool key ctrl+a
xdotool type --delay 20 "$out/click.wav"
xdotool key Return
wait_for_text "$main" 2-file-chosen "$out/click.wav" $file_box

step="choose 'User Click U.3' in the slot box's menu"
click_at "$main" $((15 + 200 / 2)) $((463 + 34 / 2))
wait_for_window menu
menu=$window
wait_for_text "$menu" 3-slot-menu "User Click U.4" # the last item: the whole menu is painted
click_word "$menu" 3-slot-menu U.3
wait_until_gone menu
xdotool mousemove --window "$main" 365 340 # repaints the area the menu left (see the end)
wait_for_text "$main" 4-slot-chosen "User Click U.3" $slot_box

step="click 'Upload click to device' and see the 'Click upload in progress' window"
click_at "$main" $((15 + 200 / 2)) $((507 + 34 / 2))
if ! wait_for_any_window "Click upload in progress" "Custom click upload failed" "Custom click upload successful"; then
    shoot "$main" upload-not-started $upload_result
    fail "no progress window within ${timeout}s; shown: $(shown_windows); beside the upload button: '$(ocr_text upload-not-started)' (see $out/upload-not-started.png)"
fi
[ "$title" != "Custom click upload failed" ] || fail_with_failure_dialog "$window"
[ "$title" = "Click upload in progress" ] || fail "'$title' appeared, but no progress window was seen before it"
progress=$window
# The window is shown for only a few seconds: its frames are saved while it is shown
# and read afterwards, the latest first. Its bold heading's "in" reads as "In".
mkdir -p "$out/progress"
frames=0
deadline=$((SECONDS + timeout))
while [ -n "$(find_window "Click upload in progress")" ]; do
    check_alive
    [ $SECONDS -lt $deadline ] || fail "the progress window was still shown after ${timeout}s"
    import -window "$progress" "$out/progress/$(printf %03d $((frames + 1))).png" 2>/dev/null && frames=$((frames + 1))
    sleep 0.1
done
[ $frames -gt 0 ] || fail "the progress window closed before it could be captured"
for ((frame = frames; frame >= 1; frame--)); do
    cp "$out/progress/$(printf %03d $frame).png" "$out/5-upload-in-progress.png"
    read_stage 5-upload-in-progress
    grep -qiF "Click upload in progress" "$out/5-upload-in-progress.txt" && break
done
grep -qiF "Click upload in progress" "$out/5-upload-in-progress.txt" ||
    fail "none of the $frames frames of the progress window reads 'Click upload in progress'; the earliest reads: $(ocr_text 5-upload-in-progress) (frames in $out/progress)"

step="see the 'Custom click upload successful' dialog"
wait_for_any_window "Custom click upload successful" "Custom click upload failed" ||
    fail "no result dialog appeared within ${timeout}s of the progress window closing; shown: $(shown_windows)"
[ "$title" != "Custom click upload failed" ] || fail_with_failure_dialog "$window"
success=$window
wait_for_text "$success" 6-upload-successful "The custom click has been successfully uploaded to your device."
ocr_contains 6-upload-successful "Custom click upload successful" ||
    fail "the dialog's heading reads otherwise: $(ocr_text 6-upload-successful) (see $out/6-upload-successful.png)"
buttons=$(awk '$5 ~ /^(Close|Upgrade|See|Changelog|OK|Cancel|Retry)$/ { print $5 }' "$out/6-upload-successful.tsv" | xargs)
[ "$buttons" = Close ] || fail "buttons read: '$buttons', not one 'Close' (see $out/6-upload-successful.png)"

step="click 'Close' and read firmware 5.2 in the main window's status line again"
click_word "$success" 6-upload-successful Close
wait_until_gone "Custom click upload successful"
# On a bare X server the main window repaints the area the dialog left only at its
# next input event; a user's pointer gives it one.
xdotool mousemove --window "$main" 365 340
wait_for_text "$main" 7-main-window-after-upload "Cadenzor connected. Firmware version 5.2" $status_line
check_alive

step="click the main window's 'Close' and find the click in the saved device's slot U.3"
close_tool
[ -f "$out/device.json" ] || fail "the simulator saved no $out/device.json (log: $out/simulator.log)"
# U.3 is flash pages 112 to 119; a page of only ff digits is erased, not written.
python3 - "$out/device.json" <<'PY' || fail "the saved device does not hold the click in slot U.3 alone (see $out/device.json)"
import json, re, sys
flash = json.load(open(sys.argv[1]))["flash"]
pages = sorted(p["page"] for p in flash)
if pages != list(range(112, 120)):
    sys.exit(f"programmed flash pages are {pages}, not 112..119")
for p in flash:
    if not re.fullmatch(r"[0-9a-fA-F]{2048}", p["words"]):
        sys.exit(f"page {p['page']} does not hold 2048 hex digits")
if all(re.fullmatch(r"[fF]*", p["words"]) for p in flash):
    sys.exit("pages 112..119 are all erased (only ff), not a click")
PY

echo "Click upload journey passed in $((SECONDS - start))s; screenshots in $out"
