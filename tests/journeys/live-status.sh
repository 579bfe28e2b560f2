#!/usr/bin/env bash
# A user starts the tool with no metronome attached, plugs one in and unplugs it again,
# through the simulator edition's real window and its control pipe: the status line
# follows each change with no click. Reports how long after each change the status was
# read (an upper bound: a screenshot and its OCR take a few hundred milliseconds).
# Reads the window with OCR (tesseract).
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
source "$(dirname "$0")/journey-lib.sh"
out=$(cd "$out" && pwd)
control=$out/control
rm -f "$control"

# Sends a line to the simulator's control and waits until the status line reads $3,
# in stage $2; prints the milliseconds from the line to the reading.
change_and_wait() {
    local sent
    sent=$(now_ms)
    echo "$1" >"$control"
    wait_for_text "$main" "$2" "$3" $status_line
    echo "'$1': the status read '$3' $(($(now_ms) - sent)) ms after the change"
}

step="start the simulator with no device"
"$sim" --devices=0 --control="$control" >"$out/simulator.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wait_for_window "Korvane Config Tool (Beta) (v0.5.0)"
main=$window
wait_for_text "$main" 0-no-device "No device connected." $status_line
[ -p "$control" ] || fail "the simulator made no control pipe at $control"

step="plug a metronome in through the control"
change_and_wait plug 1-plugged "Cadenzor connected. Firmware version 5.2"

step="unplug it"
change_and_wait unplug 2-unplugged "The device was disconnected."

step="plug it into its bootloader"
change_and_wait bootloader 3-bootloader "(connected in bootloader mode)"

step="close the tool"
click_close_and_wait
trap - EXIT
[ $rc -eq 0 ] || fail "the tool exited with code $rc after 'Close' (log: $out/simulator.log)"
echo "journey passed"
