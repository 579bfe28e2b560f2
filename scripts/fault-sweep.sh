#!/usr/bin/env bash
# The firmware update's fault sweep on the full 124-page package: every fault kind at
# every exchange, each run followed by a clean update. Runs in shards side by side
# (most of a run waits on the loopback service) and prints one line:
#   fault sweep: R runs, F false successes, U unrecoverable
#   scripts/fault-sweep.sh [pages, default 124] [shards, default 32]
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-124}
shards=${2:-32}
bash scripts/setup.sh
bash scripts/build.sh
sweep="$(pwd)/${BUILD_DIR:-build}/tests/fault_sweep"
out=$(mktemp -d)
start=$(date +%s)

bash scripts/with-xvfb.sh bash -c '
    for ((i = 0; i < '"$shards"'; i++)); do
        "'"$sweep"'" --pages='"$pages"' --shard=$i/'"$shards"' > "'"$out"'/shard-$i.txt" &
    done
    wait' || true

cat "$out"/shard-*.txt | grep -v '^fault sweep:' || true
cat "$out"/shard-*.txt | awk '/^fault sweep:/ { r += $3; f += $5; u += $8 }
    END { printf "fault sweep: %d runs, %d false successes, %d unrecoverable\n", r, f, u; exit (f + u > 0) }'
echo "wall time: $(( $(date +%s) - start )) s for $pages pages in $shards shards"
