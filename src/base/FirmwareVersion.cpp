/*
 * Converts 16-bit firmware numbers to and from text, and orders them. formatVersion and
 * parseVersion are inverses only on canonical forms. FirmwareVersion therefore accepts a number or
 * a text only when the round trip through the other function gives it back, and then stores both
 * together with flags read from the text. canonicalVersionNumber runs that same check on a
 * throwaway record.
 */
#include "base/FirmwareVersion.h"

#include "base/LeadingInteger.h"

namespace Korvane
{
namespace
{
    int majorOf (juce::uint16 n) { return (n >> 7) & 0x7F; }
    int minorOf (juce::uint16 n) { return n & 0x7F; }
    // The top two bits hold the channel; 3 has no suffix, so it formats exactly as a release
    // would.
    int channelOf (juce::uint16 n) { return n >> 14; }

    int compareFields (int a, int b) { return a == b ? 0 : (a > b ? 1 : -1); }
} // namespace

juce::String formatVersion (juce::uint16 number)
{
    // Without this check, 0xFFFF would format as channel 3, major 127, minor 127, that is
    // "127.127".
    if (number == invalidFirmwareNumber)
        return "Invalid firmware";

    auto text = juce::String (majorOf (number)) + "." + juce::String (minorOf (number));

    switch (channelOf (number))
    {
        case 1:  return text + "-beta";
        case 2:  return text + "-alpha";
        default: return text;
    }
}

juce::uint16 parseVersion (const juce::String& text)
{
    if (! text.containsChar ('.'))
        return invalidFirmwareNumber;

    // leadingInteger reads "05" as 5 and "x" as 0, so this accepts texts that formatVersion never
    // writes.
    const auto major = leadingInteger (text.upToFirstOccurrenceOf (".", false, false));
    auto rest = text.fromFirstOccurrenceOf (".", false, false);
    int channel = 0;

    if (rest.containsChar ('-'))
    {
        // A suffix after '-' that is neither word gives channel 0, the same as having no suffix.
        channel = rest.contains ("beta") ? 1 : (rest.contains ("alpha") ? 2 : 0);
        rest = rest.upToFirstOccurrenceOf ("-", false, false);
    }

    const auto minor = leadingInteger (rest);

    // Negative values are out of range too, as they would be taken unsigned.
    if (major < 0 || major > 127 || minor < 0 || minor > 127)
        return invalidFirmwareNumber;

    // Example: "5.2-beta" gives (1 << 14) | (5 << 7) | 2 = 16384 + 640 + 2 = 17026.
    return (juce::uint16) ((channel << 14) | (int (major) << 7) | int (minor));
}

int compareVersions (juce::uint16 a, juce::uint16 b)
{
    if (a == b)
        return 0;

    if (const auto byMajor = compareFields (majorOf (a), majorOf (b)); byMajor != 0)
        return byMajor;

    if (const auto byMinor = compareFields (minorOf (a), minorOf (b)); byMinor != 0)
        return byMinor;

    // A higher channel is an earlier build: alpha before beta before release.
    return -compareFields (channelOf (a), channelOf (b));
}

bool FirmwareVersion::setFromNumber (juce::uint16 newNumber)
{
    // Example: a channel-3 number formats without a suffix and reads back as channel 0, so it is
    // refused. 0xFFFF formats to text with no dot, which parses back to 0xFFFF and is stored.
    const auto canonical = formatVersion (newNumber);

    if (parseVersion (canonical) != newNumber)
        return false;

    store (newNumber, canonical);
    return true;
}

bool FirmwareVersion::setFromText (const juce::String& newText)
{
    const auto candidate = newText.trim().toLowerCase();

    // Without a dot no text is taken, the lower-cased invalid marker included.
    if (! candidate.containsChar ('.'))
        return false;

    const auto parsed = parseVersion (candidate);

    // This refuses lenient spellings such as "05.2" or "5.2-foo", because their number formats to
    // a different text.
    if (formatVersion (parsed) != candidate)
        return false;

    store (parsed, candidate);
    return true;
}

void FirmwareVersion::store (juce::uint16 newNumber, const juce::String& canonicalText)
{
    number = newNumber;
    text = canonicalText;
    // The flags come from the stored canonical text, so they always match the number's channel.
    isBeta = canonicalText.contains ("-beta");
    isAlpha = canonicalText.contains ("-alpha");
}

juce::uint16 canonicalVersionNumber (const juce::String& text)
{
    FirmwareVersion version;
    return version.setFromText (text) ? version.number : invalidFirmwareNumber;
}
} // namespace Korvane
