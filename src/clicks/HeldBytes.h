#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** Reads `count` bytes of an audio file at `start`; false when the file ends before
    them (JUCE's readers would take the missing bytes as zeros, or not write them). */
inline bool readHeldBytes (juce::InputStream& file, juce::int64 start, int count, void* dest)
{
    return start >= 0 && file.setPosition (start) && file.read (dest, count) == count;
}

/** Copies what the file holds of `count` bytes at `start`, none past its end: a
    reader given the copy reads zeros beyond it, as it reads zeros past the file's end. */
inline void copyHeldBytes (juce::InputStream& file, juce::int64 start, juce::int64 count, juce::MemoryOutputStream& out)
{
    const auto held = std::min (count, file.getTotalLength() - start);

    if (start >= 0 && held > 0 && file.setPosition (start))
        out.writeFromInputStream (file, held);
}
} // namespace Korvane
