// The click preview beside the upload button: its waveform rendered to an image, and
// its play button through an audio output that records what it is handed.
#include "AudioFixtures.h"
#include "RecordingPlatform.h"

#include "clicks/ClickData.h"
#include "ui/ClickPreview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Korvane;
using namespace Korvane::Test;

namespace
{
constexpr int stripHeight = 34, middleRow = 17;

/** An image whose sample k is value (k), stored as the device's little-endian words. */
ClickImage imageOf (std::function<int (int)> value)
{
    ClickImage image;
    for (int k = 0; k < ClickData::sampleCount; ++k)
    {
        const auto word = (juce::uint16) (juce::int16) value (k);
        image[(size_t) (2 * k)] = (juce::uint8) (word & 0xFF);
        image[(size_t) (2 * k + 1)] = (juce::uint8) (word >> 8);
    }
    return image;
}

int sampleAt (const ClickImage& image, int k)
{
    return (juce::int16) (image[(size_t) (2 * k)] | (image[(size_t) (2 * k + 1)] << 8));
}

/** The first and last row drawn in each pixel column, or {-1, -1} for a column with
    nothing drawn. */
struct Drawn
{
    juce::Image image;
    std::pair<int, int> column (int x) const
    {
        int first = -1, last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y) == ClickWaveform::waveColour)
                (first < 0 ? first : last) = y, last = y;
        return { first, last };
    }
};

Drawn render (ClickWaveform& waveform, int width)
{
    waveform.setSize (width, stripHeight);
    juce::Image image (juce::Image::ARGB, width, stripHeight, true);
    juce::Graphics g (image);
    waveform.paintEntireComponent (g, false);
    return { image };
}

Drawn render (const ClickImage& image, int width)
{
    ClickWaveform waveform;
    waveform.setClick (image);
    return render (waveform, width);
}

struct Preview : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    RecordingAudioOutput output;
    AudioFixtures files;

    juce::Button& play (ClickPreview& preview)
    {
        return dynamic_cast<juce::Button&> (*preview.findChildWithID ("playClickButton"));
    }
};
} // namespace

TEST_F (Preview, TheWaveformDrawsEachDecodedSampleWhereItsValuePutsIt)
{
    ClickData click;
    ASSERT_TRUE (click.prepareClick (files.sine ("tone.wav").getFullPathName(), true, true, true, true)) << click.error;

    // One column a sample: each column is that sample's row alone.
    const auto drawn = render (click.samples, ClickData::sampleCount);
    int peakSample = 0;

    for (int k = 0; k < ClickData::sampleCount; ++k)
    {
        const auto row = (int) std::floor (16.5 - sampleAt (click.samples, k) / 32767.0 * 16.5 + 0.5);
        ASSERT_EQ (drawn.column (k), std::make_pair (row, row)) << "sample " << k;
        if (std::abs (sampleAt (click.samples, k)) > std::abs (sampleAt (click.samples, peakSample)))
            peakSample = k;
    }

    // Normalised: the peak reaches the top or the bottom edge; sample 4095 is silence.
    const auto peakRow = drawn.column (peakSample).first;
    EXPECT_TRUE (peakRow == 0 || peakRow == stripHeight - 1) << peakRow;
    EXPECT_EQ (drawn.column (4095), std::make_pair (middleRow, middleRow));
}

TEST_F (Preview, ANarrowWaveformSpansEachColumnsSamplesAndShowsAnErasedSlotAsSilence)
{
    // 512 columns of 8 samples: a full-scale spike at 1000 and its negative at 3000.
    const auto spikes = render (imageOf ([] (int k) { return k == 1000 ? 32767 : k == 3000 ? -32767 : 0; }), 512);
    const auto silent = render (imageOf ([] (int) { return 0; }), 512);
    const auto erased = render (erasedClickImage(), 512);

    for (int x = 0; x < 512; ++x)
    {
        const auto expected = x == 125 ? std::make_pair (0, middleRow)
                            : x == 375 ? std::make_pair (middleRow, stripHeight - 1)
                                       : std::make_pair (middleRow, middleRow);
        ASSERT_EQ (spikes.column (x), expected) << "column " << x;
        ASSERT_EQ (erased.column (x), std::make_pair (middleRow, middleRow)) << "column " << x;
    }

    for (int y = 0; y < stripHeight; ++y)
        for (int x = 0; x < 512; ++x)
            ASSERT_EQ (erased.image.getPixelAt (x, y), silent.image.getPixelAt (x, y));
}

TEST_F (Preview, ACleanedPreviewDrawsNothing)
{
    ClickWaveform waveform;
    waveform.setClick (imageOf ([] (int k) { return k * 7; }));
    waveform.clear();
    const auto drawn = render (waveform, 100);

    for (int x = 0; x < 100; ++x)
        ASSERT_EQ (drawn.column (x), std::make_pair (-1, -1));
}

TEST_F (Preview, PlayHandsTheOutputTheClickAtItsRateAndPressedAgainStops)
{
    // A 1 kHz tone at half scale, as the device plays it: 4096 samples at its rate.
    const auto tone = imageOf ([] (int k)
    { return juce::roundToInt (16383.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * k / ClickData::deviceRate)); });

    // 4096 samples at 31914.89 Hz last 128.34 ms: 5659.8 frames at 44.1 kHz, 6160.4 at 48 kHz.
    for (const auto& [rate, frames] : { std::pair<double, int> { 44100.0, 5660 }, { 48000.0, 6161 } })
    {
        SCOPED_TRACE (rate);
        output.rate = rate;
        ClickPreview preview (output);
        preview.show (tone);
        ASSERT_TRUE (play (preview).isEnabled());
        play (preview).onClick();
        ASSERT_TRUE (output.playing());
        EXPECT_EQ (play (preview).getButtonText(), "Stop");

        output.pullAll (512);
        ASSERT_EQ (output.recorded.getNumSamples(), frames);

        // Frames after the click's last sample fade towards the silence that follows it.
        for (int f = 0; f * ClickData::deviceRate / rate <= ClickData::sampleCount - 1; ++f)
        {
            const auto expected = 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * f / rate);
            ASSERT_NEAR (output.recorded.getSample (0, f), expected, 0.005) << "frame " << f;
            ASSERT_EQ (output.recorded.getSample (1, f), output.recorded.getSample (0, f)) << "frame " << f;
        }

        const auto stops = output.stops;
        play (preview).onClick();
        EXPECT_FALSE (output.playing());
        EXPECT_EQ (output.stops, stops + 1);
        EXPECT_EQ (play (preview).getButtonText(), "Play");
    }
}

TEST_F (Preview, WithoutAnAudioOutputPlayIsOffAndSaysWhy)
{
    output.missing = "No audio output was found to play the click on";
    ClickPreview preview (output);
    preview.show (imageOf ([] (int k) { return k % 2 == 0 ? 1000 : -1000; }));

    EXPECT_FALSE (play (preview).isEnabled());
    EXPECT_EQ (play (preview).getTooltip(), "No audio output was found to play the click on");
    EXPECT_EQ (dynamic_cast<juce::Label&> (*preview.findChildWithID ("clickLevelsLabel")).getText(),
               "128.3 ms, peak -30.3 dBFS");
}
