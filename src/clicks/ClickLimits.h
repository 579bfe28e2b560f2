#pragma once

#include "clicks/ClickData.h"

#include <algorithm>
#include <cmath>

namespace Korvane::ClickLimits
{
// A header may claim any rate; the resampler's buffers grow with the ratio.
constexpr double lowestRate = 1.0;
constexpr double highestRate = 768000.0;
// JUCE's WAV and AIFF readers read whole frames, at most 5760 bytes of them at a
// time: a header claiming thousands of channels, or samples of thousands of bits,
// makes that no frame at all, and reading never ends; one whose frame is less than
// a byte makes them divide by zero. Real files stay far within these limits.
constexpr unsigned int mostChannels = 64;
constexpr unsigned int mostBitsPerSample = 64;
constexpr juce::int64 fewestBitsPerFrame = 8;
constexpr juce::int64 largestFrameBytes = mostChannels * mostBitsPerSample / 8;

inline bool isUsableRate (double rate)
{
    return rate >= lowestRate && rate <= highestRate;
}

/** The most frames of a file at `rate` the click can read: 4096 without resampling;
    with it, what 4096 samples at the device rate span at the file's rate, plus the
    resampler's look-ahead (3 frames), with a whole click's length to spare. */
inline juce::int64 framesTheClickReads (double rate)
{
    const auto spanned = std::ceil (ClickData::sampleCount * std::max (1.0, std::min (rate, highestRate) / ClickData::deviceRate));
    return (juce::int64) spanned + ClickData::sampleCount;
}
} // namespace Korvane::ClickLimits
