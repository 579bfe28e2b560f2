#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** Reads a number the way the C library's atol does: leading white space, an
    optional sign, then the leading decimal digits; 0 when there are none.
    Unlike atol it never overflows: the value saturates at the 64-bit limits. */
juce::int64 leadingInteger (const juce::String& text);
} // namespace Korvane
