/*
 * Reads an optional sign and the leading decimal digits after white space. Instead of overflowing,
 * the magnitude is clamped at the largest 64-bit value.
 */
#include "base/LeadingInteger.h"

#include <limits>

namespace Korvane
{
juce::int64 leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;

    for (; ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        // The test comes before the multiply: once value*10+digit would pass the limit, value
        // stays at the limit for every later digit. A minus sign then gives the negated maximum.
        value = (value > (limit - digit) / 10) ? limit : value * 10 + digit;
    }

    return negative ? -value : value;
}
} // namespace Korvane
