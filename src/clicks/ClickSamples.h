#pragma once

#include "clicks/ClickData.h"
#include "clicks/ClickImage.h"

#include <array>

namespace Korvane
{
/** A click image's samples as the device plays them: each 16-bit little-endian value
    over 32767, the scale the preparation stores with, so a full-scale sample is 1.0.
    An erased slot (0xFFFF) decodes as -1 / 32767, silence for any ear. */
using ClickSamples = std::array<float, ClickData::sampleCount>;

/** The signed 16-bit value of sample `index` (0..4095) of the image. */
juce::int16 clickSampleValue (const ClickImage& image, int index);

ClickSamples decodeClick (const ClickImage& image);

/** What the preview tells about a click: how long it sounds (up to the end of its last
    sample that is not 0) and its loudest sample in dBFS (32767 is 0 dBFS). */
struct ClickLevels
{
    bool silent = true;          // every sample 0
    double soundingMs = 0.0;
    double peakDbfs = -100.0;    // meaningful only when not silent
};

ClickLevels measureClick (const ClickImage& image);
} // namespace Korvane
