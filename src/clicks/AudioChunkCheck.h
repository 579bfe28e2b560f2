#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** True for a WAV or AIFF file with a metadata chunk that JUCE's readers would misread:
    one that claims more entries or bytes than the file holds, XML metadata that is not
    UTF-8, or (AIFF "cate") tags that end mid-tag. No real file has one; JUCE's readers
    trust these chunks and read past the file's end or their own buffer, or allocate the
    claimed size whole. The file is walked chunk by chunk as the readers walk it; other
    files are left alone. */
bool hasMisleadingChunk (const juce::File& file);
} // namespace Korvane
