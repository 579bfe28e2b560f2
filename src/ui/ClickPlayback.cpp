/*
 * Plays one decoded click once on an output of any rate. load copies the samples, prepare derives
 * the step and the frame count from the output rate, and render hands out frames until that count
 * is reached, then sets the finished flag.
 */
#include "ui/ClickPlayback.h"

#include <cmath>

namespace Korvane
{
void ClickPlayback::load (const ClickImage& image)
{
    samples = decodeClick (image);
    position = 0;
    finished = false;
}

int ClickPlayback::framesAt (double outputRate)
{
    // Rounded up so that a fractional last frame is still rendered.
    return (int) std::ceil (ClickData::sampleCount * outputRate / ClickData::deviceRate);
}

void ClickPlayback::prepare (double outputRate)
{
    // An output that claims no rate gets the click at the device's own.
    const auto rate = outputRate > 0.0 ? outputRate : ClickData::deviceRate;
    step = ClickData::deviceRate / rate;
    length = framesAt (rate);
    position = 0;
    finished = false;
}

int ClickPlayback::render (float* const* channels, int numChannels, int frames)
{
    // This is never more than the frames left, and zero once the click has ended, so later calls
    // write nothing.
    const int count = juce::jlimit (0, frames, length - position);

    for (int f = 0; f < count; ++f)
    {
        const auto time = (position + f) * step;
        const auto k = std::min ((int) time, ClickData::sampleCount - 1);
        const auto next = k + 1 < ClickData::sampleCount ? samples[(size_t) k + 1] : 0.0f;
        const auto value = samples[(size_t) k] + (float) (time - k) * (next - samples[(size_t) k]);

        for (int c = 0; c < numChannels; ++c)
            channels[c][f] = value;
    }

    position += count;

    if (position >= length)
        finished = true;

    return count;
}
} // namespace Korvane
