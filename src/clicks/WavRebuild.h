#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
enum class WavRebuild
{
    refused,   // not a WAV file JUCE's reader would open, or one the click cannot use
    rebuilt,   // `rebuilt` holds the file to read
    oggVorbis, // the format says the file is an Ogg Vorbis stream: JUCE reads it as such
};

/** Rebuilds a WAV file (RIFF or RF64) as a RIFF file in memory with nothing but the
    format JUCE's WAV reader would take from it and the sample bytes the click can read,
    so that none of its metadata chunks ever reaches JUCE's metadata parsers. The chunks
    are walked as that reader walks them, and the rebuilt file reads as the original
    does: same format, same count of frames up to what the click reads, same bytes. */
WavRebuild rebuildWav (juce::InputStream& file, juce::MemoryBlock& rebuilt);
} // namespace Korvane
