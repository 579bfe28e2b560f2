#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** True for a WAV or AIFF file with a metadata chunk that JUCE's readers would misread:
    one that claims more entries or bytes than the file holds, or (AIFF "cate") whose
    tags end mid-tag. No real file does; JUCE's readers trust these headers and read
    past the end, allocate the claimed size whole, or read past their own buffer. The
    file is walked chunk by chunk as the readers walk it; other files are left alone. */
bool claimsMoreThanItHolds (const juce::File& file);
} // namespace Korvane
