#!/usr/bin/env bash
# A user on a network where the firmware service accepts connections and then stalls,
# through the simulator edition's real window. With a service that never answers,
# the window comes up at once although the tool version question hangs; "Check for FW
# Updates" leaves the window responsive, and "Close" while the list request hangs ends
# the tool within a second. With a service that trickles a byte every 2 s, the check
# ends with the "Failed to download firmware list" dialog within 15 s.
# Drives the windows with X input events (xdotool), reads them with OCR (tesseract).
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
source "$(dirname "$0")/journey-lib.sh"
use_device_dir
# How soon after "Close" the tool must have ended. Wine on a bare X server adds its own
# wait to hiding a window (it waits up to 2 s for a window manager that is not there),
# so the Windows run allows for that.
close_limit_ms=${JOURNEY_CLOSE_LIMIT_MS:-1000}

click_check_for_updates() {
    click_at "$main" $((515 + 200 / 2)) $((28 + 34 / 2))
}

step="start the simulator on a silent service"
start_tool 0-main-window --service-stall=silent --device-state="$out/device.json"

step="click 'Check for FW Updates' while the service stays silent"
click_check_for_updates
sleep 1
check_alive
[ -z "$(find_window "Failed to download firmware list")" ] || fail "the list failed at once; the service only stalls"
shoot "$main" 1-list-pending $status_line
ocr_contains 1-list-pending "Cadenzor connected. Firmware version 5.2" ||
    fail "the window did not repaint while the list was pending; read: $(ocr_text 1-list-pending)"

step="click 'Close' while the list request hangs: the tool ends within ${close_limit_ms} ms"
click_close_and_wait
trap - EXIT
[ $rc -eq 0 ] || fail "the tool exited with code $rc (log: $out/simulator.log)"
[ $closed_ms -le $close_limit_ms ] || fail "the tool ended ${closed_ms} ms after 'Close', not within $close_limit_ms ms"
echo "the tool ended ${closed_ms} ms after 'Close' with the list request hanging"

step="start the simulator on a trickling service"
start_tool 2-main-window --service-stall=trickle

step="click 'Check for FW Updates' and see the list fail within 15 s"
click_check_for_updates
clicked=$(now_ms)
wait_for_window "Failed to download firmware list"
failed=$(($(now_ms) - clicked))
[ $failed -le 15000 ] || fail "the list failed ${failed} ms after the click, not within 15000 ms"
failure=$window
# Its lines wrap differently on each system.
wait_for_dialog "$failure" 3-list-failed "internet connection" Close
ocr_contains_joined 3-list-failed "please check your internet connection" ||
    fail "the failure does not ask to check the connection: $(ocr_text 3-list-failed)"
ocr_contains_joined 3-list-failed "Unable to download list from" ||
    fail "the failure does not name the list's address: $(ocr_text 3-list-failed)"
echo "the trickled list failed ${failed} ms after the click"

step="close the dialog and the tool"
close_dialog "$failure" 3-list-failed "Failed to download firmware list"
click_close_and_wait
trap - EXIT
[ $rc -eq 0 ] || fail "the tool exited with code $rc after 'Close' (log: $out/simulator.log)"
echo "journey passed"
