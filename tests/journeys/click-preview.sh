#!/usr/bin/env bash
# A user's look at a click before it goes to the device, through the simulator edition's
# real window: type an audio file's path into the file box and see the click's waveform
# with its length and peak appear beside the upload button, then untick "Normalize" and
# see the waveform and the peak change; without a sound card "Play" is greyed out and its
# tooltip says why. Nothing is uploaded. Drives the window with X
# input events (xdotool), reads it with OCR (tesseract) and compares screenshots of the
# strip (ImageMagick). The audio file is a quiet tone made with sox, so that normalising
# it changes what is drawn.
# Needs a prepared display: bash scripts/with-xvfb.sh bash <this> <simulator> <out-dir>
set -euo pipefail
source "$(dirname "$0")/journey-lib.sh"
file_box=700x34+15+419 # the audio file box: a text box, then the browse button
strip=485x34+230+507   # beside the upload button: the result label and the preview
levels=170x34+489+507  # the preview's length and peak, between its waveform and its button
use_device_dir         # the file box wants a full path

step="make the audio file"
command -v sox >/dev/null || fail "sox is not installed"
sox -n -r 44100 -c 1 "$out/quiet.wav" synth 0.08 sine 700 vol 0.25 || fail "sox could not write $out/quiet.wav"

# Shoots the main window as stage $1 until the preview's levels read $2, and keeps the
# strip beside the upload button as $out/$1-strip.png.
wait_for_strip() {
    wait_for_text "$main" "$1" "$2" $levels
    convert "$out/$1.png" -crop $strip +repage "$out/$1-strip.png"
}

# The number of pixels in which the strips of stages $1 and $2 differ.
strip_difference() {
    compare -metric AE "$out/$1-strip.png" "$out/$2-strip.png" null: 2>&1 || true
}

start=$SECONDS
step="main window shows the connected Cadenzor with firmware 5.2"
start_tool 1-main-window --device-state="$out/device.json"
shoot "$main" 1-main-window $strip
convert "$out/1-main-window.png" -crop $strip +repage "$out/1-main-window-strip.png"

step="type the audio file's path into the file box and see the click's waveform"
click_at "$main" $((15 + 100)) $((419 + 34 / 2))
xdotool key ctrl+a
xdotool type --delay 20 "$out/quiet.wav"
xdotool key Return
wait_for_text "$main" 2-file-chosen "journeys/click-preview/quiet.wav" $file_box
# Normalised, the tone peaks at full scale; it sounds for its 80 ms (and the
# resampler's last 0.2 ms).
wait_for_strip 3-preview-shown "peak 0.0 dBFS"
ocr_contains 3-preview-shown "80.2 ms" || fail "the preview does not read the tone's 80.2 ms: $(ocr_text 3-preview-shown) (see $out/3-preview-shown.png)"
drawn=$(strip_difference 1-main-window 3-preview-shown)
[ "$drawn" -gt 2000 ] || fail "the strip changed in only $drawn pixels when the click was shown (see $out/3-preview-shown.png)"

step="untick 'Normalize' and see the waveform and the peak change"
click_at "$main" $((245 + 2 * 116 + 20)) $((463 + 34 / 2))
# A quarter of full scale is -12.0 dBFS.
wait_for_strip 4-not-normalised "peak -12.0 dBFS"
changed=$(strip_difference 3-preview-shown 4-not-normalised)
[ "$changed" -gt 1000 ] || fail "the waveform changed in only $changed pixels without normalising (see $out/4-not-normalised.png)"
check_alive

step="rest the pointer on the greyed-out 'Play': no sound card here, and its tooltip says so"
# The button is the strip's last 56 pixels. The tooltip is a window of its own, shown
# just above the pointer: the screen is read there, from 330 pixels left of the
# button to its right end.
xdotool mousemove --window "$main" $((230 + 485 - 28)) $((507 + 34 / 2))
sleep 0.2
xdotool mousemove --window "$main" $((230 + 485 - 27)) $((507 + 34 / 2))
eval "$(xdotool getwindowgeometry --shell "$main")" # sets X and Y, the window's place
wait_for_text root 5-play-tooltip "No audio output was found to play the click on" 400x40+$((X + 330))+$((Y + 485))

step="close the tool: nothing was sent to the device"
close_tool
python3 - "$out/device.json" <<'PY' || fail "the saved device holds a click (see $out/device.json)"
import json, sys
flash = json.load(open(sys.argv[1])).get("flash", [])
if flash:
    sys.exit(f"flash pages {[p['page'] for p in flash]} were programmed")
PY

echo "Click preview journey passed in $((SECONDS - start))s; screenshots in $out"
