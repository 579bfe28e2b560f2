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
source "$(dirname "$0")/journey-lib.sh"
use_device_dir

start=$SECONDS
step="save a fresh device: start the simulator on a new device file and close it"
start_tool 0-fresh-device --device-state="$out/device.json"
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
start_tool 1-main-window --device-state="$out/device.json"
! grep -qF "Ignoring device state" "$out/simulator.log" ||
    fail "the simulator refused the edited device file (log: $out/simulator.log)"

step="click 'Factory reset device' and see the 'Factory Reset Confirmation' dialog"
click_at "$main" $((515 + 200 / 2)) $((599 + 34 / 2))
wait_for_window "Factory Reset Confirmation"
confirmation=$window
wait_for_dialog "$confirmation" 2-confirmation "This action cannot be undone." "Yes Cancel"
expect_heading 2-confirmation "Factory Reset Confirmation"

step="click 'Yes' and see the 'Deleting custom audio clicks in progress' window"
click_word "$confirmation" 2-confirmation Yes
wait_for_progress "Deleting custom audio clicks in progress" "Factory reset failed" "Factory reset successful" reset-failed ||
    fail "no progress window within ${timeout}s of 'Yes'; shown: $(shown_windows)"
# The bold heading wraps after "in".
capture_progress "$window" "Deleting custom audio clicks in progress" 3-reset-in-progress

step="see the 'Factory reset successful' dialog"
wait_for_result "Factory reset successful" "Factory reset failed" reset-failed
success=$window
wait_for_dialog "$success" 4-reset-successful "The device has been successfully reset to factory settings." Close
expect_heading 4-reset-successful "Factory reset successful"

step="click 'Close' and read firmware 5.2 in the main window's status line again"
close_dialog "$success" 4-reset-successful "Factory reset successful"
wait_for_status 5-main-window-after-reset 5.2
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
