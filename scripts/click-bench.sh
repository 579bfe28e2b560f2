#!/usr/bin/env bash
# Click preparation against sox doing the same conversion on the same files: a 1-second
# 44.1 kHz WAV and a 10-minute 48 kHz stereo FLAC, made here by sox. First the
# preparation alone (Google Benchmark), then the command line's 'click prepare' as a
# whole process beside sox, 'devices' on a machine without a metronome, and one update
# of the window's click preview (preparation and drawing), which has a frame (16 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CLICK_SHORT=$work/short.wav CLICK_SHORT_FLAC=$work/short.flac CLICK_LONG=$work/long.flac
sox -n -r 48000 -c 2 -b 16 "$CLICK_SHORT_FLAC" synth 1 sine 1000 sine 440 vol 0.5
sox -n -r 44100 -c 1 -b 16 "$CLICK_SHORT" synth 1 sine 1000 vol 0.5
sox -n -r 48000 -c 2 -b 16 "$CLICK_LONG" synth 600 sine 1000 sine 440 vol 0.5

"$build/bench/click_preparation_benchmark" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=console | tee "$work/bench.txt"

# The same conversion by sox, 20 runs each, mean in milliseconds (a sox run includes
# starting the process).
mean_ms() { # runs "$@" 20 times
    local start end
    start=$(date +%s%N)
    for _ in $(seq 20); do "$@" >/dev/null 2>&1; done
    end=$(date +%s%N)
    echo "scale=3; ($end - $start) / 20 / 1000000" | bc
}
sox_convert() { sox -q "$1" -b 16 -e signed -c 1 "$work/out.raw" remix 1 rate 31914.89361702 trim 0 4096s; }

for pair in "prepareOneSecondWav $CLICK_SHORT" "prepareOneSecondStereoFlac $CLICK_SHORT_FLAC" \
            "prepareTenMinuteStereoFlac $CLICK_LONG"; do
    read -r name file <<<"$pair"
    tool=$(awk -v n="${name}_mean" '$1 == n { print $2 }' "$work/bench.txt")
    sox=$(mean_ms sox_convert "$file")
    echo "$name: tool $tool ms, sox $sox ms, tool / sox = $(echo "scale=3; $tool / $sox" | bc)"
done

# The command line as a whole process, start included, beside sox on the same files,
# taking turns so that both meet the same load; and 'devices' with nothing attached.
tool_bin=$build/src/app/korvane-config-tool
unset DISPLAY # the command line needs none, and takes the same path without one
echo
echo "Whole processes, mean of 20 runs, 5 rounds taking turns (ms):"
for pair in "one-second-WAV $CLICK_SHORT" "ten-minute-stereo-FLAC $CLICK_LONG"; do
    read -r name file <<<"$pair"
    for round in 1 2 3 4 5; do
        tool=$(mean_ms "$tool_bin" click prepare "$file" -o "$work/click.wav" -q)
        sox=$(mean_ms sox_convert "$file")
        echo "$name round $round: korvane-config-tool click prepare $tool, sox $sox, tool / sox = $(echo "scale=3; $tool / $sox" | bc)"
    done
done
for round in 1 2 3; do
    echo "devices with nothing attached, round $round: $(mean_ms "$tool_bin" devices) ms"
done

echo "== Click preview: one update (preparation, length and peak, drawing the strip); a frame is 16 ms"
bash scripts/with-xvfb.sh "$build/bench/click_preview_benchmark" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
