#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Korvane
{
/** Opens an audio file for the click as `formats` would, by its extension. WAV and
    AIFF files are first rebuilt in memory from their format and sample chunks alone
    (see WavRebuild.h and AiffRebuild.h): their metadata is never parsed. Other
    formats go to their readers as they are. Null when no reader takes the file. */
std::unique_ptr<juce::AudioFormatReader> createClickReader (const juce::File& file, juce::AudioFormatManager& formats);
} // namespace Korvane
