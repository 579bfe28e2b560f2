// Preparing a click from the start of an audio file, with every option on: a 1-second
// WAV and a 10-minute stereo FLAC must cost about the same, since only the start of a
// file is read; a 1-second stereo FLAC shows what the FLAC decoder itself adds. The
// files come from scripts/click-bench.sh (CLICK_SHORT, CLICK_SHORT_FLAC, CLICK_LONG).
#include "clicks/ClickData.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Korvane;

static void prepare (benchmark::State& state, const char* variable)
{
    const char* path = std::getenv (variable);

    if (path == nullptr)
    {
        state.SkipWithError ("set CLICK_SHORT and CLICK_LONG (scripts/click-bench.sh does)");
        return;
    }

    ClickData click;

    for (auto _ : state)
        if (! click.prepareClick (path, true, true, true, true))
            state.SkipWithError (click.error.toRawUTF8());
}

static void prepareOneSecondWav (benchmark::State& state) { prepare (state, "CLICK_SHORT"); }
static void prepareOneSecondStereoFlac (benchmark::State& state) { prepare (state, "CLICK_SHORT_FLAC"); }
static void prepareTenMinuteStereoFlac (benchmark::State& state) { prepare (state, "CLICK_LONG"); }
BENCHMARK (prepareOneSecondWav)->Unit (benchmark::kMillisecond);
BENCHMARK (prepareOneSecondStereoFlac)->Unit (benchmark::kMillisecond);
BENCHMARK (prepareTenMinuteStereoFlac)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
