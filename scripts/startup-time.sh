#!/usr/bin/env bash
# Measures, on the current display, how long a program takes from its start until its
# window is visible. Usage: startup-time.sh <program> [runs]
set -euo pipefail
program=$1
runs=${2:-5}

for run in $(seq 1 "$runs"); do
    start=$(date +%s%N)
    "$program" &
    pid=$!
    until xdotool search --onlyvisible --name "Korvane Config Tool" >/dev/null 2>&1; do sleep 0.01; done
    end=$(date +%s%N)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "run $run: $(( (end - start) / 1000000 )) ms"
done
