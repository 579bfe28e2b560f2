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
source "$(dirname "$0")/journey-lib.sh"
file_box=700x34+15+419       # the audio file box: a text box, then the browse button
slot_box=200x34+15+463       # the slot combo box
upload_result=485x34+230+507 # the label beside the upload button
use_device_dir # the file box wants a full path

step="make the audio file"
command -v sox >/dev/null || fail "sox is not installed"
sox -n -r 44100 -c 1 "$out/click.wav" synth 0.05 sine 1000 || fail "sox could not write $out/click.wav"

start=$SECONDS
step="main window shows the connected Cadenzor with firmware 5.2"
start_tool 1-main-window --device-state="$out/device.json"

step="type the audio file's path into the file box"
# Into the text, clear of the box's arrow and of the browse button at its right end.
click_at "$main" $((15 + 100)) $((419 + 34 / 2))
xdotool key ctrl+a
xdotool type --delay 20 "$out/click.wav"
xdotool key Return
# The path's end only: the build folder's random name (mktemp) may hold letters OCR
# confuses, such as O and 0; the upload below reads the whole path anyway.
wait_for_text "$main" 2-file-chosen "journeys/click-upload/click.wav" $file_box

step="choose 'User Click U.3' in the slot box's menu"
click_at "$main" $((15 + 200 / 2)) $((463 + 34 / 2))
wait_for_window menu
menu=$window
wait_for_text "$menu" 3-slot-menu "User Click U.4" # the last item: the whole menu is painted
click_word "$menu" 3-slot-menu U.3
wait_until_gone menu
nudge_main
wait_for_text "$main" 4-slot-chosen "User Click U.3" $slot_box

step="click 'Upload click to device' and see the 'Click upload in progress' window"
click_at "$main" $((15 + 200 / 2)) $((507 + 34 / 2))
if ! wait_for_progress "Click upload in progress" "Custom click upload failed" "Custom click upload successful" upload-failed; then
    shoot "$main" upload-not-started $upload_result
    fail "no progress window within ${timeout}s; shown: $(shown_windows); beside the upload button: '$(ocr_text upload-not-started)' (see $out/upload-not-started.png)"
fi
capture_progress "$window" "Click upload in progress" 5-upload-in-progress

step="see the 'Custom click upload successful' dialog"
wait_for_result "Custom click upload successful" "Custom click upload failed" upload-failed
success=$window
wait_for_dialog "$success" 6-upload-successful "The custom click has been successfully uploaded to your device." Close
expect_heading 6-upload-successful "Custom click upload successful"

step="click 'Close' and read firmware 5.2 in the main window's status line again"
close_dialog "$success" 6-upload-successful "Custom click upload successful"
wait_for_status 7-main-window-after-upload 5.2
check_alive

step="click the main window's 'Close' and find the click in the saved device's slot U.3"
close_tool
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
