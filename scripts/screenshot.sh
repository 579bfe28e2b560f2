#!/usr/bin/env bash
# Runs a program on the current display, waits for its window, saves a screenshot
# of it and stops the program. Usage: screenshot.sh <png> <program> [args...]
set -euo pipefail
shot=$1; shift
"$@" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name "Korvane Config Tool" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "The window did not appear" >&2; exit 1; }

sleep 1 # let the first paint finish
timeout 20 import -window "$window" "$shot" # a window gone by now would make it wait for a click
