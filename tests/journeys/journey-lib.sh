# The helpers the journeys share, sourced by each journey after `set -euo pipefail`.
# It takes the journey's two arguments, <korvane-config-sim> <output-dir>, as $sim
# and $out, and makes the output folder. The journey sets $step before each stage,
# which a failure names, and $pid is the running simulator.
[ $# -eq 2 ] || { echo "usage: $0 <korvane-config-sim> <output-dir>" >&2; exit 2; }
sim=$1 out=$2
timeout=${JOURNEY_TIMEOUT:-25} # seconds for each wait
status_line=370x51+15+20       # the status label's bounds in the main window
main_title="Korvane Config Tool (Beta) (v0.5.0)"
mkdir -p "$out"
step="start the simulator"

fail() {
    grab root "$out/failed-screen.png" 2>/dev/null || true
    echo "FAILED at step '$step': $*" >&2
    echo "(the whole screen at that moment: $out/failed-screen.png)" >&2
    exit 1
}

# Makes $out a full path and clears the device file and frames an earlier run left.
use_device_dir() {
    out=$(cd "$out" && pwd)
    rm -rf "$out/progress"
    rm -f "$out/device.json"
}

# Fails the step when the simulator has exited (e.g. crashed).
check_alive() {
    if ! kill -0 "$pid" 2>/dev/null; then
        local rc=0
        wait "$pid" || rc=$?
        fail "the simulator exited with code $rc (log: $out/simulator.log)"
    fi
}

# --- Windows -------------------------------------------------------------------------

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

# --- Reading windows -----------------------------------------------------------------

# Reads the screenshot of stage $1 ($out/$1.png), or only its region $2 (given as
# WxH+X+Y), into $out/$1.txt, the text line by line, and $out/$1.tsv, one word a line
# as "left top width height word" in window pixels. The light text on dark widgets
# reads best grey, inverted and doubled in size. A light window (Windows' own message
# boxes, under Wine) is not inverted but softened, so that a focused button's dotted
# frame does not hide its word.
read_stage() {
    local base=$out/$1 look=(-negate -resize 200%)
    [ "$(convert "$base.png" ${2:+-crop "$2" +repage} -colorspace Gray -format '%[fx:mean > 0.5]' info:)" = 1 ] &&
        look=(-resize 200% -blur 0x1)
    convert "$base.png" ${2:+-crop "$2" +repage} -colorspace Gray "${look[@]}" "$base.ocr.png"
    tesseract "$base.ocr.png" "$base.ocr" txt tsv 2>/dev/null
    awk -F'\t' 'NR > 1 && $12 ~ /[^ ]/ { print $7 / 2, $8 / 2, $9 / 2, $10 / 2, $12 }' "$base.ocr.tsv" >"$base.tsv"
    tr -s ' \t' ' ' <"$base.ocr.txt" | sed '/^ *$/d' >"$base.txt"
    rm -f "$base".ocr.*
}

# Saves a picture of window $1 as $2 (import's options may follow). Given a window that
# is gone (a dialog closing as it is taken), import waits for a click to choose another;
# the time limit ends that wait as a failure.
grab() {
    timeout 20 import -window "$@"
}

# Saves window $1 as stage $2 ($out/$2.png) and reads it, or only its region $3.
shoot() {
    grab "$1" "$out/$2.png" ||
        fail "no picture of the window for stage $2 (gone?); shown: $(shown_windows)"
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
# in any case: a long heading wraps, and a bold "in" may read as "In".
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

# Shoots dialog $1 as stage $2 until both its phrase $3 and its buttons $4 (in reading
# order) are read: Windows' own message boxes, under Wine on a busy machine, may draw
# their text a while before their buttons.
wait_for_dialog() {
    wait_for_text "$1" "$2" "$3"
    local deadline=$((SECONDS + timeout))
    until [ "$(buttons_read "$2")" = "$4" ]; do
        [ $SECONDS -lt $deadline ] || expect_buttons "$2" "$4"
        sleep 0.5
        check_alive
        shoot "$1" "$2"
    done
}

# Waits until the main window's status line reads the connected Cadenzor with
# firmware $2, in stage $1.
wait_for_status() {
    wait_for_text "$main" "$1" "Cadenzor connected. Firmware version $2" $status_line
}

# Fails unless the dialog read in stage $1 holds its heading $2.
expect_heading() {
    ocr_contains "$1" "$2" ||
        fail "the dialog's heading reads otherwise: $(ocr_text "$1") (see $out/$1.png)"
}

# The dialog buttons' words read in stage $1, in reading order.
buttons_read() {
    awk '$5 ~ /^(Yes|No|Cancel|Close|OK|Retry|Upgrade|See|Changelog)$/ { print $5 }' "$out/$1.tsv" | xargs
}

# Fails unless the dialog buttons read in stage $1, in reading order, are $2.
expect_buttons() {
    local buttons
    buttons=$(buttons_read "$1")
    [ "$buttons" = "$2" ] && return 0
    if [ "$2" = "${2% *}" ]; then
        fail "buttons read: '$buttons', not one '$2' (see $out/$1.png)"
    fi
    fail "buttons read: '$buttons', not '$2' (see $out/$1.png)"
}

# --- Input ---------------------------------------------------------------------------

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

# On a bare X server the main window repaints the area a closed dialog or menu left
# only at its next input event; a user's pointer gives it one.
nudge_main() {
    xdotool mousemove --window "$main" 365 340
}

# Clicks 'Close' read in stage $2 of the dialog $1 titled $3, waits until the dialog
# is gone and lets the main window repaint.
close_dialog() {
    click_word "$1" "$2" Close
    wait_until_gone "$3"
    nudge_main
}

# --- The tool and its tasks ----------------------------------------------------------

# Starts the simulator with the options $2... and waits until its main window ($main)
# reads the connected Cadenzor with firmware 5.2 in stage $1.
start_tool() {
    local stage=$1 size
    shift
    # A tool killed at the end of an earlier journey may take a moment to go (under
    # Wine, loaded, long enough to be taken for this one's window).
    for _ in $(seq $((timeout * 10))); do
        [ -z "$(find_window "$main_title")" ] && break
        sleep 0.1
    done
    [ -z "$(find_window "$main_title")" ] || fail "an earlier tool's window is still shown"
    "$sim" "$@" >"$out/simulator.log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    wait_for_window "$main_title"
    main=$window
    # The window is mapped before it takes its size; on a loaded machine (a sanitizer
    # build) the name can be found in between.
    for _ in $(seq $((timeout * 10))); do
        size=$(xdotool getwindowgeometry "$main" | awk '/Geometry/ { print $2 }')
        [ "$size" = 730x660 ] && break
        sleep 0.1
    done
    [ "$size" = 730x660 ] || fail "the main window is $size, not 730x660"
    wait_for_status "$stage" 5.2
}

# Milliseconds since the epoch.
now_ms() {
    echo $(($(date +%s%N) / 1000000))
}

# Writes the stacks of the running simulator's threads to $out/threads.txt, to tell
# where a tool that does not end is waiting.
dump_threads() {
    command -v gdb >/dev/null || { echo "gdb is not installed" >"$out/threads.txt"; return 0; }
    timeout 120 gdb -p "$pid" -batch -ex "thread apply all bt" >"$out/threads.txt" 2>&1 || true
}

# Clicks the main window's "Close" button and waits until the tool has exited. Sets $rc
# to its exit code and $closed_ms to the milliseconds from the button's release to the
# exit.
click_close_and_wait() {
    local released
    xdotool mousemove --window "$main" $((400 + 100 / 2)) $((599 + 34 / 2))
    sleep 0.2
    xdotool mousedown 1
    sleep 0.05
    released=$(now_ms)
    xdotool mouseup 1
    while kill -0 "$pid" 2>/dev/null; do
        [ $(($(now_ms) - released)) -lt $((timeout * 1000)) ] || {
            dump_threads
            fail "the tool was still running ${timeout}s after 'Close'; shown: $(shown_windows); its threads: $out/threads.txt"
        }
        sleep 0.01
    done
    closed_ms=$(($(now_ms) - released))
    rc=0
    wait "$pid" || rc=$?
}

# Clicks the main window's "Close" button, waits until the simulator has exited,
# successfully, and checks that it saved its device to $out/device.json (unless $1 is
# --no-device-file: it was started without one).
close_tool() {
    click_close_and_wait
    trap - EXIT
    [ $rc -eq 0 ] || fail "the simulator exited with code $rc after 'Close' (log: $out/simulator.log)"
    [ "${1:-}" = --no-device-file ] || [ -f "$out/device.json" ] ||
        fail "the simulator saved no $out/device.json (log: $out/simulator.log)"
}

# Fails the step with the text of the failure dialog titled $2, shown as window $1,
# read in stage $3.
fail_with_dialog() {
    wait_for_text "$1" "$3" "Error:"
    fail "the dialog '$2' appeared, reading: $(ocr_text "$3") (see $out/$3.png)"
}

# After a task was started, waits for its progress window titled $1 and sets $window
# to its id; false when neither it nor the task's failure dialog $2 (read in stage $4
# and failed with) nor its success dialog $3 was shown within the time-out.
wait_for_progress() {
    wait_for_any_window "$1" "$2" "$3" || return 1
    [ "$title" != "$2" ] || fail_with_dialog "$window" "$2" "$4"
    [ "$title" = "$1" ] || fail "'$title' appeared, but no progress window was seen before it"
}

# Saves the frames of the progress window $1, titled $2, while it is shown (only a few
# seconds) into $out/progress, then reads them, the latest first, as stage $3 until
# one reads the title.
capture_progress() {
    local frames=0 frame deadline=$((SECONDS + timeout))
    mkdir -p "$out/progress"
    while [ -n "$(find_window "$2")" ]; do
        check_alive
        [ $SECONDS -lt $deadline ] || fail "the progress window was still shown after ${timeout}s"
        grab "$1" "$out/progress/$(printf %03d $((frames + 1))).png" 2>/dev/null && frames=$((frames + 1))
        sleep 0.1
    done
    [ $frames -gt 0 ] || fail "the progress window closed before it could be captured"
    for ((frame = frames; frame >= 1; frame--)); do
        cp "$out/progress/$(printf %03d $frame).png" "$out/$3.png"
        read_stage "$3"
        ocr_contains_joined "$3" "$2" && return 0
    done
    fail "none of the $frames frames of the progress window reads '$2'; the earliest reads: $(ocr_text "$3") (frames in $out/progress)"
}

# Waits for the task's success dialog titled $1 and sets $window to its id; fails
# with the failure dialog $2, read in stage $3, if that is shown instead.
wait_for_result() {
    wait_for_any_window "$1" "$2" ||
        fail "no result dialog appeared within ${timeout}s of the progress window closing; shown: $(shown_windows)"
    [ "$title" != "$2" ] || fail_with_dialog "$window" "$2" "$3"
}
