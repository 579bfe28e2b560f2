#!/usr/bin/env bash
# A user starts the tool with no metronome attached, plugs one in and unplugs it again,
# through the simulator edition's real window and its control pipe: the status line
# follows each change within 1.5 s, with no click. The time is taken from the line
# sent to the moment the status line's pixels change; OCR then reads what it says.
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
source "$(dirname "$0")/journey-lib.sh"
out=$(cd "$out" && pwd)
control=$out/control
rm -f "$control"

# The status line's pixels, as a checksum.
status_pixels() {
    grab "$main" -crop $status_line +repage rgb:- 2>/dev/null | md5sum
}

# Sends a line to the simulator's control, waits until the status line changes (within
# 1.5 s) and reads $3, in stage $2.
change_and_wait() {
    local sent before changed_ms=
    before=$(status_pixels)
    sent=$(now_ms)
    echo "$1" >"$control"
    while [ $(($(now_ms) - sent)) -lt $((timeout * 1000)) ]; do
        check_alive
        [ "$(status_pixels)" != "$before" ] && { changed_ms=$(($(now_ms) - sent)); break; }
        sleep 0.02
    done
    [ -n "$changed_ms" ] || fail "the status line did not change within ${timeout}s of '$1'"
    wait_for_text "$main" "$2" "$3" $status_line
    echo "'$1': the status line changed ${changed_ms} ms after the line was sent, and reads '$3'"
    [ "$changed_ms" -le 1500 ] || fail "the status line changed ${changed_ms} ms after '$1', not within 1500 ms"
}

step="start the simulator with no device"
"$sim" --devices=0 --control="$control" >"$out/simulator.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
wait_for_window "$main_title"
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
