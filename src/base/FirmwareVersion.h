#pragma once

#include <juce_core/juce_core.h>

namespace Korvane
{
/** The 16-bit firmware version number: bits 0-6 minor, bits 7-13 major,
    bits 14-15 channel (0 release, 1 beta, 2 alpha, 3 unnamed). */
constexpr juce::uint16 invalidFirmwareNumber = 0xFFFF;

/** Canonical text of a version number: "5.2", "5.2-beta", "5.2-alpha", or
    "Invalid firmware" for 0xFFFF. */
juce::String formatVersion (juce::uint16 number);

/** Number of a version text, 0xFFFF when it cannot be read. Lenient: use
    FirmwareVersion::setFromText to accept only canonical texts. */
juce::uint16 parseVersion (const juce::String& text);

/** Number of a canonical version text ("5.2", "5.3-beta"...), 0xFFFF for any other text. */
juce::uint16 canonicalVersionNumber (const juce::String& text);

/** +1 when a is newer than b, -1 when older, 0 when equal. Major, then minor,
    then channel (alpha older than beta older than release). */
int compareVersions (juce::uint16 a, juce::uint16 b);

/** A version number together with its canonical text; the two always agree. */
struct FirmwareVersion
{
    juce::uint16 number = invalidFirmwareNumber;
    juce::String text { "Invalid firmware" };
    bool isBeta = false;
    bool isAlpha = false;

    /** Takes the number if its text reads back to it; false leaves the record as it was. */
    bool setFromNumber (juce::uint16 newNumber);

    /** Takes a trimmed, lower-cased text if it is the canonical text of a number. */
    bool setFromText (const juce::String& newText);

    bool isValid() const { return number != invalidFirmwareNumber; }

private:
    void store (juce::uint16 newNumber, const juce::String& canonicalText);
};
} // namespace Korvane
