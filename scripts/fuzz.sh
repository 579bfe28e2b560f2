#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 into ./build-fuzz (or $FUZZ_BUILD_DIR)
# and runs each for a bounded time, starting from the seed corpus.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: catalogue, package. New interesting inputs collect in build-fuzz/corpus/;
# a crash is saved as build-fuzz/crash-* and stops the script with an error.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(catalogue package)
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DKORVANE_BUILD_FUZZERS=ON -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]/%/_fuzzer}"

for target in "${targets[@]}"; do
    corpus="$build_dir/corpus/$target"
    mkdir -p "$corpus"
    echo "== $target: ${seconds}s"
    "$build_dir/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=140000 \
        -artifact_prefix="$build_dir/crash-$target-" -print_final_stats=1 \
        "$corpus" "fuzz/corpus/$target"
done
