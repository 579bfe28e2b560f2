#!/usr/bin/env bash
# A user's whole firmware update, through the simulator edition's real window:
# check for updates, choose "Upgrade", watch the progress window, close the success
# dialog and read the new version in the status line. Drives the windows with X input
# events (xdotool), reads them with OCR (tesseract) and saves a screenshot of each stage.
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
source "$(dirname "$0")/journey-lib.sh"

start=$SECONDS
step="main window shows the connected Cadenzor with firmware 5.2"
start_tool 1-main-window

step="click 'Check for FW Updates' and see the 'New firmware available' dialog"
click_at "$main" $((515 + 200 / 2)) $((28 + 34 / 2))
wait_for_window "New firmware available"
offer=$window
wait_for_dialog "$offer" 2-new-firmware-available "New firmware available: FW 5.3" "Upgrade See Changelog Close"

step="click 'Upgrade' and see the 'Firmware update in progress' window"
click_word "$offer" 2-new-firmware-available Upgrade
wait_for_window "Firmware update in progress"
grab "$window" "$out/3-update-in-progress.png" || true # it may have closed already

step="see the 'Firmware update successful' dialog"
wait_for_window "Firmware update successful"
success=$window
wait_for_dialog "$success" 4-update-successful "Your Cadenzor has been successfully updated to FW 5.3." Close

step="click 'Close' and read firmware 5.3 in the main window's status line"
close_dialog "$success" 4-update-successful "Firmware update successful"
wait_for_status 5-main-window-updated 5.3

step="click the main window's 'Close': the tool ends"
close_tool --no-device-file

echo "Firmware update journey passed in $((SECONDS - start))s; screenshots in $out"
