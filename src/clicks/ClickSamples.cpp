/*
 * Reads back a stored click image for the preview: samples are decoded at the scale storeSamples
 * uses, and measureClick finds the last nonzero sample and the peak.
 */
#include "clicks/ClickSamples.h"

#include <cmath>
#include <cstdlib>

namespace Korvane
{
static_assert (sizeof (ClickImage) == ClickData::byteCount, "the preview reads the image the preparation writes");

juce::int16 clickSampleValue (const ClickImage& image, int index)
{
    const auto k = (size_t) (2 * index);
    // Bytes FF FF give 0xFFFF, which reads as -1.
    return (juce::int16) (juce::uint16) (image[k] | (image[k + 1] << 8));
}

ClickSamples decodeClick (const ClickImage& image)
{
    ClickSamples samples;

    for (int k = 0; k < ClickData::sampleCount; ++k)
        samples[(size_t) k] = (float) clickSampleValue (image, k) / 32767.0f;

    return samples;
}

ClickLevels measureClick (const ClickImage& image)
{
    int peak = 0, lastSounding = -1;

    for (int k = 0; k < ClickData::sampleCount; ++k)
    {
        const int magnitude = std::abs ((int) clickSampleValue (image, k));

        if (magnitude > 0)
            lastSounding = k;

        peak = std::max (peak, magnitude);
    }

    ClickLevels levels;
    levels.silent = lastSounding < 0;
    // A last nonzero sample at index 31 gives 32 samples, about 1.003 ms; a peak of 16384 gives
    // about -6.02 dBFS.
    levels.soundingMs = 1000.0 * (lastSounding + 1) / ClickData::deviceRate;

    if (! levels.silent)
        levels.peakDbfs = 20.0 * std::log10 (peak / 32767.0);

    return levels;
}
} // namespace Korvane
