#!/usr/bin/env bash
# The firmware update's fault sweep on the full 124-page package: every fault kind at
# every exchange, each run followed by a clean update. Runs in shards side by side
# (most of a run waits on the loopback service) and prints one line:
#   fault sweep: R runs, F false successes, U unrecoverable, W wrong messages
#   scripts/fault-sweep.sh [pages, default 124] [shards, default 32]
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:-124}
shards=${2:-32}
bash scripts/setup.sh
bash scripts/build.sh
export SWEEP="$(pwd)/${BUILD_DIR:-build}/tests/fault_sweep" PAGES=$pages SHARDS=$shards
export OUT=$(mktemp -d)
start=$(date +%s)

# Each shard's exit code is kept: a shard that crashed must not vanish from the totals.
bash scripts/with-xvfb.sh bash -c '
    for ((i = 0; i < SHARDS; i++)); do
        ( "$SWEEP" --pages=$PAGES --shard=$i/$SHARDS > "$OUT/shard-$i.txt" 2>&1; echo $? > "$OUT/rc-$i" ) &
    done
    wait'

grep -hv '^fault sweep:' "$OUT"/shard-*.txt || true
echo "wall time: $(( $(date +%s) - start )) s for $pages pages in $shards shards"
summaries=$(cat "$OUT"/shard-*.txt | grep -c '^fault sweep:' || true)
[ "$summaries" -eq "$shards" ] || { echo "only $summaries of $shards shards finished" >&2; exit 1; }
cat "$OUT"/shard-*.txt | awk '/^fault sweep:/ { r += $3; f += $5; u += $8; w += $10 }
    END { printf "fault sweep: %d runs, %d false successes, %d unrecoverable, %d wrong messages\n", r, f, u, w;
          exit (f + u + w > 0) }'
