#!/usr/bin/env bash
# The soak: rounds of detect / load / save / firmware check through the tool's panel
# against the virtual device and the loopback firmware service, one round in every ten
# with a seeded random fault. Runs in the sanitizer build (build-asan/) with the leak
# checker on, and prints the soak's figures and what the leak checker found at exit.
#   scripts/soak.sh [rounds, default 10000] [seed, default 1]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10000}
seed=${2:-1}
bash scripts/setup.sh
BUILD_DIR=build-asan bash scripts/build.sh -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_BENCHMARKS=OFF
source tests/sanitizers/env.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
bash scripts/with-xvfb.sh build-asan/tests/soak/soak "$rounds" --seed="$seed" 2>&1 | tee "$log" || status=$?

# LeakSanitizer reports at exit, after the soak's own figures, and ends with a summary.
if grep -q "ERROR: LeakSanitizer" "$log"; then
    echo "leaks: $(grep -m1 '^SUMMARY: AddressSanitizer' "$log" | sed 's/^SUMMARY: AddressSanitizer: //')"
elif grep -q "^soak: [0-9]* rounds" "$log"; then
    echo "leaks: none (LeakSanitizer found nothing at exit)"
fi
exit "$status"
