#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** Rebuilds an AIFF or AIFC file as an AIFF file in memory with nothing but the common
    chunk (format and frame count) JUCE's AIFF reader would take from it and the sample
    bytes the click can read, so that none of its metadata chunks ever reaches JUCE's
    metadata parsers. The chunks are walked as that reader walks them, and the rebuilt
    file reads as the original does: same format, same count of frames up to what the
    click reads, same bytes. False for a file the reader would not open or the click
    cannot use. */
bool rebuildAiff (juce::InputStream& file, juce::MemoryBlock& rebuilt);
} // namespace Korvane
