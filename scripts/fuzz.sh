#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 into ./build-fuzz (or $FUZZ_BUILD_DIR)
# and runs each for a bounded time, starting from its seed corpus in fuzz/corpus/.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: catalogue, package, sysex, tool_version, click (all by default).
# Environment:
#   FUZZ_TARGETS="sysex click"  the targets, when none are named on the command line
#   FUZZ_JOBS=N                 run N targets at a time (default 1), each under nice
#   FUZZ_BUILD_LOCK=FILE        take this flock only while building
# New interesting inputs collect in build-fuzz/corpus/<target>/, each run's output in
# build-fuzz/logs/<target>.log, and whatever a target finds (crash, time-out, memory
# limit, leak) in build-fuzz/findings/<target>-*. The script ends with one line per
# target (its runs and what it found) and fails when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || read -r -a targets <<<"${FUZZ_TARGETS:-catalogue package sysex tool_version click}"
jobs=${FUZZ_JOBS:-1}
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}

# Longest input per target: what the reader could be given for real, with room.
declare -A max_len=([catalogue]=140000 [package]=140000 [sysex]=4096 [tool_version]=4200 [click]=32768)
for target in "${targets[@]}"; do
    [ -n "${max_len[$target]:-}" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
done

build() {
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
          -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
          -DKORVANE_BUILD_FUZZERS=ON -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"
}
if [ -n "${FUZZ_BUILD_LOCK:-}" ]; then
    exec 9>"$FUZZ_BUILD_LOCK"
    flock 9
fi
build
exec 9>&- # the runs below take no lock

mkdir -p "$build_dir/logs" "$build_dir/findings"

# A decoder given a hostile header may loop or allocate without end: an input that
# takes over 10 s or 2 GB counts as a finding, like a crash.
run_target() {
    local target=$1
    mkdir -p "$build_dir/corpus/$target"
    nice -n 10 "$build_dir/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len="${max_len[$target]}" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build_dir/findings/$target-" \
        "$build_dir/corpus/$target" "fuzz/corpus/$target" >"$build_dir/logs/$target.log" 2>&1
}

summary() {
    local target=$1 status=$2 log="$build_dir/logs/$1.log" runs found
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ "$status" -eq 0 ]; then
        found="nothing"
    else
        found=$(grep -m1 -o -E 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer): [a-z-]+' "$log" || echo "exit status $status")
        found="$found, see $(sed -n 's/.*Test unit written to //p' "$log" | head -1)"
    fi
    printf '%-13s %12s runs  found: %s\n' "$target" "${runs:-?}" "$found"
}

rounds=$(( (${#targets[@]} + jobs - 1) / jobs ))
echo "fuzzing ${targets[*]} for ${seconds}s each, $jobs at a time (about $((rounds * seconds))s); logs in $build_dir/logs/"
declare -A pids status
running=0
for target in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$target" &
    pids[$target]=$!
    running=$((running + 1))
done

failed=0
for target in "${targets[@]}"; do
    status[$target]=0
    wait "${pids[$target]}" || status[$target]=$?
    [ "${status[$target]}" -eq 0 ] || failed=1
done

# The click target writes its inputs into a folder of its own process; one that
# stopped on a finding (or was stopped) leaves it behind.
for folder in /dev/shm/korvane-click-fuzz-* /tmp/korvane-click-fuzz-*; do
    [ -d "$folder" ] && ! kill -0 "${folder##*-}" 2>/dev/null && rm -rf "$folder"
done

for target in "${targets[@]}"; do
    summary "$target" "${status[$target]}"
done
exit "$failed"
