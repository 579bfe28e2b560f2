#pragma once

#include "clicks/ClickImage.h"

namespace Korvane::Cli
{
/** Writes a click image as a mono 16-bit WAV at the device's rate: exactly the samples an
    upload sends, to listen to anywhere. The file appears whole or not at all; false
    leaves the reason in `error`. */
bool writeClickWav (const ClickImage& image, const juce::File& target, juce::String& error);
} // namespace Korvane::Cli
