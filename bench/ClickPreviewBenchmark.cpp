// One update of the click preview beside the upload button, as the panel makes it when
// a file is chosen or an option changes: the preparation of the click (the upload's
// own), its length and peak, and the drawing of the preview strip. It has a frame
// (16 ms) to stay smooth; the 10-minute 48 kHz stereo FLAC is the long file of
// scripts/click-bench.sh (CLICK_LONG), which also sets CLICK_SHORT.
#include "clicks/ClickData.h"
#include "ui/ClickPreview.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace Korvane;

namespace
{
// No sound card: the play button is drawn disabled, as on a machine without one.
class NoAudioOutput final : public AudioOutput
{
public:
    juce::String unavailableReason() override { return "No audio output"; }
    bool start (SoundSource&) override { return false; }
    void stop() override {}
};
} // namespace

static void preview (benchmark::State& state, const char* variable, bool drawOnly)
{
    const char* path = std::getenv (variable);

    if (path == nullptr)
    {
        state.SkipWithError ("set CLICK_SHORT and CLICK_LONG (scripts/click-bench.sh does)");
        return;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    NoAudioOutput output;
    ClickPreview strip (output);
    strip.setSize (485, 34); // the strip beside the upload button
    juce::Image frame (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    ClickData click;

    if (drawOnly && ! click.prepareClick (path, true, true, true, true))
        state.SkipWithError (click.error.toRawUTF8());

    for (auto _ : state)
    {
        if (! drawOnly && ! click.prepareClick (path, true, true, true, true))
            state.SkipWithError (click.error.toRawUTF8());

        strip.show (click.samples);
        juce::Graphics g (frame);
        strip.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (100, 17));
    }
}

static void previewUpdateOneSecondWav (benchmark::State& state) { preview (state, "CLICK_SHORT", false); }
static void previewUpdateTenMinuteStereoFlac (benchmark::State& state) { preview (state, "CLICK_LONG", false); }
static void previewDrawingOnly (benchmark::State& state) { preview (state, "CLICK_LONG", true); }
BENCHMARK (previewUpdateOneSecondWav)->Unit (benchmark::kMillisecond);
BENCHMARK (previewUpdateTenMinuteStereoFlac)->Unit (benchmark::kMillisecond);
BENCHMARK (previewDrawingOnly)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
