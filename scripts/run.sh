#!/usr/bin/env bash
# One command to see the tool: installs what is missing, builds, and starts the
# simulator edition (the tool with a virtual metronome attached). Without a display
# it runs under Xvfb, saves a screenshot of the window and prints the file's path.
# Options are passed to the simulator: --model=1|16 --firmware=5.2 --bootloader
# --old-bootloader --devices=N
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
sim="${BUILD_DIR:-build}/sim/korvane-config-sim"

if [ -n "${DISPLAY:-}" ]; then
    exec "$sim" "$@"
fi

shot="$(pwd)/out/simulator-window.png"
mkdir -p out
bash scripts/with-xvfb.sh bash scripts/screenshot.sh "$shot" "$sim" "$@"
echo "Screenshot of the simulator edition's window: $shot"
