#!/usr/bin/env bash
# Performance figures: the detection benchmark (no device attached), the firmware update
# benchmark, the time from starting the simulator edition to its window being shown,
# under Xvfb, and the click preparation and click preview (scripts/click-bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
build=${BUILD_DIR:-build}

echo "== Detection with no device attached"
bash scripts/with-xvfb.sh "$build/bench/detection_benchmark" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

echo "== Firmware update, 124 pages, 100 us per transfer (ratio = wall / floor)"
bash scripts/with-xvfb.sh "$build/bench/firmware_update_benchmark"

echo "== Simulator edition: start to shown window (10 runs)"
bash scripts/with-xvfb.sh bash scripts/startup-time.sh "$build/sim/korvane-config-sim" 10

echo "== Click preparation against sox, and one click preview update (a frame is 16 ms)"
bash scripts/click-bench.sh
